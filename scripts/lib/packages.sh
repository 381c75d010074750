# The Debian packages the project needs, and installing what is missing of
# them (as root, or through sudo that asks for no password; without either,
# nothing is changed and what is missing is named). Sourced by all.sh.

# Every Debian package the project uses, compilers and test tools included.
# wine32 comes from the i386 architecture; whether this machine's kernel can
# run it is found out afterwards (can_run_32_bit, in emulator.sh).
# git names the commit in each build's record.
quillon_build_packages=(
  cmake make g++ python3 git
  gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
)
quillon_packages=(
  "${quillon_build_packages[@]}" googletest libgtest-dev valgrind
  wine wine64 wine32:i386 xvfb xauth x11-utils xdotool fonts-wqy-microhei locales imagemagick
)
# Signing a release (scripts/sign, scripts/verify-release); python3-pefile
# reads the envelope (pe_envelope.py), python3-asn1crypto the signature and
# revocation lists (signature_shape.py, revocation.py); ca-certificates are
# the roots a check trusts where none are given.
quillon_signing_packages=(osslsigncode openssl libengine-pkcs11-openssl python3-pefile python3-asn1crypto
  ca-certificates)
# What scripts/test needs beyond those: a software token (SoftHSM) for the
# signing tests, procps for the tests that look at processes.
quillon_test_packages=("${quillon_signing_packages[@]}" softhsm2 procps)

# True where this script may change the machine: as root, or through sudo
# that asks for no password (a test run has no one to type it).
can_be_root() {
  [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif can_be_root; then
    sudo -n "$@"
  else
    echo "needs root or sudo without a password: $*" >&2
    return 1
  fi
}

# Installs the packages named (all of quillon_packages when none is) that
# are missing, and the i386 architecture and the zh_CN locale where Wine is
# among them. Without root nothing is changed: it says what is missing and
# fails, as nothing can be built without it.
ensure_packages() {
  local wanted=("$@") packages=() missing=() need_i386="" need_locale=""
  [ ${#wanted[@]} -gt 0 ] || wanted=("${quillon_packages[@]}")
  # One query for them all. dpkg names a package that can be installed for
  # several architectures with this machine's (":amd64"), which a wanted
  # name without one means.
  local -A installed=()
  local name native_architecture
  native_architecture=$(dpkg --print-architecture)
  while read -r name; do
    installed[$name]=1
    installed[${name%:"$native_architecture"}]=1
  done < <(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null |
    awk '$2 == "ii" { print $1 }' || true)
  for package in "${wanted[@]}"; do
    [ -n "${installed[$package]:-}" ] || packages+=("$package")
  done
  missing=("${packages[@]}")
  if [[ " ${wanted[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=yes
    missing+=("(the i386 architecture)")
  fi
  # Wine takes its ANSI code page from the locale: 936 needs zh_CN.
  if [[ " ${wanted[*]} " == *" wine "* ]] && ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    need_locale=yes
    missing+=("(the zh_CN.UTF-8 locale)")
  fi
  [ ${#missing[@]} -gt 0 ] || return 0
  if ! can_be_root; then
    echo "missing: ${missing[*]}; run scripts/test once as root (or with sudo) to install them" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  [ -z "$need_i386" ] || as_root dpkg --add-architecture i386
  if [ ${#packages[@]} -gt 0 ]; then
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
  fi
  if [ -n "$need_locale" ]; then
    as_root sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
  fi
}
