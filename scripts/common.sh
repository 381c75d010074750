# Shared by the scripts: installs what the project needs on Debian 12, sets up
# the environment Wine runs in and starts virtual screens. Sourced, not run.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Every Debian package the project uses, compilers and test tools included.
# wine32 comes from the i386 architecture; whether this machine's kernel can
# run it is found out afterwards (can_run_32_bit).
quillon_packages=(
  cmake make g++ googletest valgrind
  gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 xvfb xauth x11-utils fonts-wqy-microhei locales imagemagick
)

# The loaders, named explicitly: the plain "wine" wrapper runs the 32-bit
# one whenever wine32 is installed, which fails where 32-bit code cannot run.
wine64_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine

# The window's caption, as CMakeLists.txt sets it.
quillon_caption() {
  sed -n 's/^set(QUILLON_CAPTION "\(.*\)")$/\1/p' "$repo/CMakeLists.txt"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=() updated=""
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  for package in "${quillon_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  # Wine takes its ANSI code page from the locale: 936 needs zh_CN.
  if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    as_root sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen >/dev/null
  fi
}

build_all() {
  local presets=("$@")
  [ ${#presets[@]} -gt 0 ] || presets=(win32 win64 native)
  for preset in "${presets[@]}"; do
    (cd "$repo" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$(nproc)")
  done
}

# Exports the environment every Wine run here uses, for the prefix given:
# no debug output, no Mono or Gecko prompts, and the users' code page 936.
# QUILLON_WINE_DLL_OVERRIDES adds to the DLL overrides (Wine reads them from
# the Linux environment a process starts with, which its children inherit).
wine_environment() {
  export WINEPREFIX=$1 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=${QUILLON_WINE_DLL_OVERRIDES:+;$QUILLON_WINE_DLL_OVERRIDES}"
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
}

# Makes the prefix that wine_environment named, unless it is there already
# from a machine that ran 32-bit programs as this one does (a prefix made
# without 32-bit Wine has no 32-bit system DLLs), and waits until it is ready.
# The prefix's .ready file records what it was made for.
ensure_wine_prefix() {
  local kind="wow64=$(can_run_32_bit)"
  [ "$(cat "$WINEPREFIX/.ready" 2>/dev/null)" != "$kind" ] || return 0
  rm -rf "$WINEPREFIX"
  "$wine64_loader" wineboot -i >/dev/null 2>&1
  wineserver -w
  echo "$kind" >"$WINEPREFIX/.ready"
}

# How this machine runs 32-bit Windows programs (32-bit Wine), found out once
# by running the 32-bit loader and remembered under out/:
#   native     the kernel runs 32-bit code itself
#   emulated   the kernel refuses it, and a binfmt_misc handler for i386 files
#              (QEMU's user-mode emulator) runs it
#   no: why    neither
# An "emulated" answer is checked again each time: a restart loses handlers.
how_32_bit_runs() {
  local answer=$repo/out/wine/runs-32-bit
  if [ -f "$answer" ] && { [ "$(cat "$answer")" != emulated ] || i386_handler >/dev/null; }; then
    cat "$answer"
    return
  fi
  mkdir -p "$(dirname "$answer")"
  if ! "$wine32_loader" --version >/dev/null 2>&1; then
    if [ -x "$wine32_loader" ]; then
      echo "no: this machine's kernel refuses 32-bit code and no emulator is registered for it"
    else
      echo "no: 32-bit Wine is not installed"
    fi
  elif i386_handler >/dev/null; then
    echo emulated
  else
    echo native
  fi >"$answer"
  cat "$answer"
}

# How 32-bit programs run here, in the words the scripts print: "native" or
# "emulated i386"; empty when they cannot run.
describe_32_bit() {
  case "$(how_32_bit_runs)" in native) echo native ;; emulated) echo "emulated i386" ;; esac
}

# "yes" when 32-bit programs run here, natively or emulated, else "no".
can_run_32_bit() {
  case "$(how_32_bit_runs)" in native | emulated) echo yes ;; *) echo no ;; esac
}

binfmt_dir=/proc/sys/fs/binfmt_misc
quillon_handler=quillon-i386
# The ELF header of an i386 executable or shared object, and which of its
# bits matter: the usual match for i386 binaries.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# Prints the name of an enabled binfmt_misc handler that takes i386 ELF files
# (ours or one the machine had), and fails when there is none.
i386_handler() {
  local entry
  for entry in "$binfmt_dir"/*; do
    [ -f "$entry" ] || continue
    case "${entry##*/}" in register | status) continue ;; esac
    grep -qx enabled "$entry" 2>/dev/null || continue
    # The magic as the kernel keeps it, masked: ELF, 32-bit, and e_machine 3.
    grep -qE '^magic 7f454c4601[0-9a-f]{26}0300$' "$entry" 2>/dev/null || continue
    echo "${entry##*/}"
    return 0
  done
  return 1
}

# Remembers, and says, why 32-bit programs cannot run here.
refuse_32_bit() {
  echo "32-bit programs: the kernel refuses them, and $1"
  echo "no: this machine's kernel refuses 32-bit code, and $1" >"$repo/out/wine/runs-32-bit"
}

# Where the kernel refuses 32-bit code, installs QEMU's i386 user-mode
# emulator and registers it for i386 files, unless a handler is there
# already. QEMU 10 comes from bookworm-backports (only that package): Debian
# 12's own 7.2 takes about a minute to start each process. Says in one line
# what it did; where it cannot, how_32_bit_runs tells why.
ensure_32_bit_programs() {
  rm -f "$repo/out/wine/runs-32-bit"
  case "$(how_32_bit_runs)" in native | emulated) return 0 ;; "no: 32-bit Wine"*) return 0 ;; esac
  if [ ! -e "$binfmt_dir/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null || true
  fi
  if [ ! -e "$binfmt_dir/register" ]; then
    refuse_32_bit "binfmt_misc is not available to register an emulator"
    return 0
  fi
  local emulator=/usr/bin/qemu-i386
  if ! "$emulator" --version 2>/dev/null | grep -qE 'version (9|[1-9][0-9])\.'; then
    local backports=/etc/apt/sources.list.d/quillon-bookworm-backports.sources
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d; then
      printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        as_root tee "$backports" >/dev/null
    fi
    echo "installing QEMU's i386 emulator from bookworm-backports"
    as_root apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports qemu-user >/dev/null 2>&1 || true
  fi
  # F: the kernel opens the emulator now, so it works in any mount namespace.
  if ! printf ':%s:M::%s:%s:%s:F' "$quillon_handler" "$i386_magic" "$i386_mask" "$emulator" |
    as_root tee "$binfmt_dir/register" >/dev/null 2>&1; then
    refuse_32_bit "binfmt_misc refused the emulator's handler (not root?)"
    return 0
  fi
  rm -f "$repo/out/wine/runs-32-bit"
  if [ "$(how_32_bit_runs)" = emulated ]; then
    echo "32-bit programs: the kernel refuses them; QEMU's i386 emulator runs them (binfmt_misc handler $(i386_handler))"
  else
    echo "32-bit programs: $(how_32_bit_runs)"
  fi
}

# Starts a virtual screen (1280x1024x24 unless a size is given) for this
# script's life and exports DISPLAY; stop_virtual_display ends it.
start_virtual_display() {
  local screen=${1:-1280x1024x24} number=99
  exec 8>/tmp/.quillon-display.lock
  flock 8
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
  flock -u 8
  export DISPLAY=":$number"
}

stop_virtual_display() {
  [ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true
}
