# The Debian packages the project needs, and installing what is missing of
# them (as root, or through sudo that asks for no password; without either,
# nothing is changed and what is missing is named). The packages are
# declared once, in packages.control beside this file: a metapackage for
# each purpose, named here by its purpose (build, run, signing, test, bare,
# emulator). Sourced by all.sh.

packages_control=$repo/scripts/lib/packages.control
# What `scripts/test` installs, and `scripts/run` and `scripts/bench`.
test_purposes=(build run signing test)
run_purposes=(build run)

# A field of a purpose's stanza (PURPOSE FIELD): its first line, then its
# continuation lines, as written.
control_field() {
  awk -v wanted="quillon-$1-deps" -v field="$2:" '
    /^#/ { next }
    /^$/ { package = name = ""; next }
    /^[^ \t]/ { name = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
    name == "package:" { package = $0; next }
    package == wanted && name == tolower(field) { print }' "$packages_control"
}

# The Depends of a purpose's metapackage, a package a line as written
# ("qemu-user (>= 1:10)", "wine32:i386").
depends_of() {
  control_field "$1" Depends | tr ',' '\n' | sed 's/^[ \t]*//; s/[ \t]*$//' | grep -v '^$'
}

# True where the zh_CN.UTF-8 locale is generated.
zh_cn_generated() {
  locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'
}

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

# The packages installed now, one "name" or "name:arch" a line as apt names
# them (no architecture for this machine's own or for "all"), sorted.
installed_packages() {
  installed_versions | sed 's/=.*//' | sort -u
}

# The packages installed now, each with a field of dpkg's (FORMAT, as
# dpkg-query -f writes it, with no spaces), "name VALUE" a line (named as
# installed_packages names them).
installed_with() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} '"$1"'\n' 2>/dev/null |
    awk -v native="$(dpkg --print-architecture)" '$1 ~ /^.i/ { name = $2; sub(":(" native "|all)$", "", name); print name, $3 }'
}

# The packages installed now with their versions, "name=version" a line
# (named as installed_packages names them), sorted.
installed_versions() {
  installed_with '${Version}' | tr ' ' '=' | sort -u
}

# What an apt simulation (apt-get -s install) would take away of what the
# machine has: the packages' names, a line each.
packages_removed() {
  awk '$1 == "Remv" { print $2 }'
}

# How the packages of a list of what was there ("name=version" each, as a
# packages change records it; "name" alone in records of older scripts)
# differ from what is there now, "KIND NAME [OLD [NEW]]" a line each:
# missing, later (what the install that followed the list upgraded, and any
# upgrade since) or earlier.
changes_since() {
  local -A now=()
  local name version entry
  while IFS='=' read -r name version; do now[$name]=$version; done < <(installed_versions)
  for entry in $1; do
    name=${entry%%=*} version=${entry#*=}
    [ "$entry" != "$name" ] || version=""
    if [ -z "${now[$name]:-}" ]; then
      echo "missing $name $version"
    elif [ -n "$version" ] && [ "${now[$name]}" != "$version" ]; then
      if dpkg --compare-versions "${now[$name]}" gt "$version"; then
        echo "later $name $version ${now[$name]}"
      else
        echo "earlier $name $version ${now[$name]}"
      fi
    fi
  done
}

# What changes_since names later, "NAME OLD NEW" a line each.
upgrades_since() {
  changes_since "$1" | awk '$1 == "later" { print $2, $3, $4 }'
}

# Where packages of the purposes named are missing, builds their
# metapackages (in a folder of its own, removed after) and installs them in
# one apt run (APT_ARGUMENT
# ... -- PURPOSE ...; without "--", all arguments are purposes). What the
# machine had before is written to its record first (machine-record.sh), so
# that scripts/undo can take away exactly what came of it.
install_purposes() {
  local apt_arguments=() purposes=() purpose folder depends debs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do apt_arguments+=("$1"); shift; done
  if [ $# -gt 0 ]; then shift; purposes=("$@"); else purposes=("${apt_arguments[@]}") apt_arguments=(); fi
  folder=$(mktemp -d)
  for purpose in "${purposes[@]}"; do
    depends=$(depends_of "$purpose")
    mkdir -p "$folder/$purpose/DEBIAN"
    {
      echo "Package: quillon-$purpose-deps"
      # The version follows the Depends, so that a changed list reinstalls it.
      echo "Version: 0.$(cksum <<<"$depends" | cut -d' ' -f1)"
      echo "Architecture: all"
      echo "Maintainer: Quillon's scripts <root@localhost>"
      echo "Depends: $(paste -sd, <<<"$depends" | sed 's/,/, /g')"
      echo "Description: $(control_field "$purpose" Description | head -n 1)"
      echo " Installed by Quillon's scripts; scripts/undo purges it with what it pulled in."
    } >"$folder/$purpose/DEBIAN/control"
    dpkg-deb --root-owner-group --build "$folder/$purpose" "$folder/quillon-$purpose-deps.deb" >/dev/null || {
      rm -rf "$folder"
      return 1
    }
    debs+=("$folder/quillon-$purpose-deps.deb")
  done
  chmod -R a+rX "$folder"
  local status=0 before plan removed
  # Without Recommends: they bring in what no purpose needs (a service
  # manager, D-Bus, sound, video and OpenGL for Wine), and what one needs of
  # them is in its Depends.
  local apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -y -qq --allow-downgrades --no-install-recommends
    -o DPkg::Lock::Timeout=300 "${apt_arguments[@]}")
  # Without the list of what was there, nothing could be undone exactly.
  before=$(installed_versions | paste -sd' ')
  if [ -z "$before" ]; then
    echo "dpkg lists no installed package: nothing is installed" >&2
    status=1
  fi
  # What apt would do, first: it must take nothing away that the machine
  # has. What it upgrades needs no line of its own: the record's list of
  # what was there, with each version, names it against what is there now
  # (upgrades_since; scripts/undo keeps them: a downgrade would take back
  # fixes).
  if [ "$status" = 0 ] && ! plan=$(as_root "${apt_get[@]}" -s install "${debs[@]}" 2>&1); then
    echo "apt cannot install them; nothing was installed. It said: $(tail -n 5 <<<"$plan")" >&2
    status=1
  fi
  if [ "$status" = 0 ]; then
    removed=$(packages_removed <<<"$plan" | paste -sd' ')
    if [ -n "$removed" ]; then
      echo "installing them would remove packages this machine has: $removed (each conflicts with, or breaks, a package they need: apt-get -s install says which); nothing was installed" >&2
      status=1
    fi
  fi
  [ "$status" != 0 ] || record_change packages "$(printf 'quillon-%s-deps ' "${purposes[@]}" | sed 's/ $//')" \
    "$before" || status=$?
  # --no-remove: whatever happened since the simulation, nothing goes.
  [ "$status" != 0 ] || as_root "${apt_get[@]}" --no-remove install "${debs[@]}" >/dev/null || status=$?
  rm -rf "$folder"
  return $status
}

# Installs what is missing of the purposes named (build, run, signing, test,
# bare; build and run when none is), and the i386 architecture and the
# zh_CN locale where Wine is among them, each recorded as it is made. Without
# root nothing is changed: it says what is missing and fails, as nothing can
# be built without it.
ensure_packages() {
  local purposes=("$@") missing=() wanted=() need_i386="" need_locale="" purpose entry
  [ ${#purposes[@]} -gt 0 ] || purposes=("${run_purposes[@]}")
  local -A installed=() missing_purposes=() named=()
  while read -r entry; do installed[$entry]=1; done < <(installed_packages)
  for purpose in "${purposes[@]}"; do
    while read -r entry; do
      # "qemu-user (>= 1:10)" names qemu-user.
      entry=${entry%% (*}
      wanted+=("$entry")
      [ -z "${installed[$entry]:-}" ] || continue
      missing_purposes[$purpose]=1
      # Named once, where two purposes need it.
      [ -n "${named[$entry]:-}" ] || missing+=("$entry")
      named[$entry]=1
    done < <(depends_of "$purpose")
  done
  if [[ " ${wanted[*]} " == *:i386\ * ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=yes
    missing+=("(the i386 architecture)")
  fi
  # Wine takes its ANSI code page from the locale: 936 needs zh_CN.
  if [[ " ${wanted[*]} " == *" wine "* ]] && ! zh_cn_generated; then
    need_locale=yes
    missing+=("(the zh_CN.UTF-8 locale)")
  fi
  [ ${#missing[@]} -gt 0 ] || return 0
  if ! can_be_root; then
    echo "missing: ${missing[*]}; run scripts/test once as root (or with sudo) to install them" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  if [ -n "$need_i386" ]; then
    record_change architecture i386 && as_root dpkg --add-architecture i386 || return
  fi
  if [ ${#missing_purposes[@]} -gt 0 ]; then
    as_root apt-get update -qq || return
    install_purposes "${!missing_purposes[@]}" || return
  fi
  [ -z "$need_locale" ] || ensure_zh_cn_locale
}

# Generates zh_CN.UTF-8 beside the locales the machine has, enabling it in
# /etc/locale.gen, where that line was commented out or missing (the record
# says which, for scripts/undo).
ensure_zh_cn_locale() {
  local line='zh_CN.UTF-8 UTF-8' before=absent
  if grep -q "^$line\$" /etc/locale.gen; then
    before=enabled
  elif grep -q "^# *$line\$" /etc/locale.gen; then
    before=commented
  fi
  record_change locale zh_CN.UTF-8 "$before" || return
  case $before in
    commented) as_root sed -i "s/^# *$line\$/$line/" /etc/locale.gen ;;
    absent) echo "$line" | as_root tee -a /etc/locale.gen >/dev/null ;;
  esac
  # Plain locale-gen deletes the archive first, and with it every locale
  # that /etc/locale.gen does not list (one made with localedef, say).
  as_root locale-gen --keep-existing >/dev/null
}
