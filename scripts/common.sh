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
wine_environment() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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

# "yes" when this machine runs 32-bit Windows programs (32-bit Wine, on a
# kernel that runs 32-bit code), else "no". Found out once, by running the
# 32-bit loader, and remembered under out/.
can_run_32_bit() {
  local answer=$repo/out/wine/runs-32-bit
  if [ ! -f "$answer" ]; then
    mkdir -p "$(dirname "$answer")"
    if "$wine32_loader" --version >/dev/null 2>&1; then echo yes; else echo no; fi >"$answer"
  fi
  cat "$answer"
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
