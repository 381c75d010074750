# The environment every Wine run here uses, the prefixes it runs in and the
# template they are copied from. Sourced by all.sh.

# The loaders, named explicitly: the plain "wine" wrapper runs the 32-bit
# one whenever wine32 is installed, which fails where 32-bit code cannot run.
wine64_loader=/usr/lib/wine/wine64
wine32_loader=/usr/lib/wine/wine

# Wine's temporary folder for a prefix, beside it: Debian's Wine keeps its
# server's socket and lock in a wine-XXXXXX folder under TMPDIR and never
# removes it, so it goes with the prefix's folder, never into /tmp. Every
# Wine process of the prefix, wineserver -k too, is given the same, or it
# would not find the prefix's server.
wine_temporary_folder() { echo "$1.tmp"; }

# Exports the environment every Wine run here uses, for the prefix given:
# no debug output, no Mono or Gecko prompts, no menu builder (it writes
# menus, desktop entries and MIME types into the user's home), the users'
# code page 936, and the prefix's own temporary folder.
# QUILLON_WINE_DLL_OVERRIDES adds to the DLL overrides (Wine reads them from
# the Linux environment a process starts with, which its children inherit).
wine_environment() {
  export WINEPREFIX=$1 WINEDEBUG=-all TMPDIR
  TMPDIR=$(wine_temporary_folder "$1")
  mkdir -p "$TMPDIR"
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=${QUILLON_WINE_DLL_OVERRIDES:+;$QUILLON_WINE_DLL_OVERRIDES}"
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
}

# Makes the prefix that wine_environment named, unless it is there already
# from a machine that ran 32-bit programs as this one does (a prefix made
# without 32-bit Wine has no 32-bit system DLLs), and waits until it is ready.
# The prefix's .ready file records what it was made for; a prefix that was
# not made in time is removed, never marked ready. At most the seconds given
# (prefix_making_seconds unless told), so that it fits inside a CTest
# entry's ten minutes with the test still to run; it takes under a minute
# here. With no-window-manager, for programs on a virtual screen of ours,
# where none runs: Wine is told so (its X11 driver's Managed), or it waits
# two seconds for one at every window a program hides or closes.
prefix_making_seconds=300
wine_x11_settings='HKCU\Software\Wine\X11 Driver'
ensure_wine_prefix() {
  local kind="wow64=$(can_run_32_bit)" seconds=${1:-$prefix_making_seconds} screen=${2:-}
  [ -z "$screen" ] || kind+=" $screen"
  [ "$(cat "$WINEPREFIX/.ready" 2>/dev/null)" != "$kind" ] || return 0
  rm -rf "$WINEPREFIX"
  # A fifth of the time for the wineserver to end: a minute of five.
  local status=0 failure="" booting=$((seconds - seconds / 5)) stopping=$((seconds / 5))
  timeout "$booting" sh -c '"$1" wineboot -i && { [ -z "$2" ] || "$1" reg add "$3" /v Managed /d N /f; }' \
    _ "$wine64_loader" "$screen" "$wine_x11_settings" >/dev/null 2>&1 || status=$?
  case $status in
    0) stop_wineserver "$stopping" || failure="its wineserver did not stop within $stopping seconds" ;;
    124) failure="wineboot did not finish within $booting seconds" ;;
    *) failure="wineboot failed (exit $status)" ;;
  esac
  if [ -n "$failure" ]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX" "$(wine_temporary_folder "$WINEPREFIX")"
    echo "the Wine prefix $WINEPREFIX was not made: $failure" >&2
    return 1
  fi
  echo "$kind" >"$WINEPREFIX/.ready"
}

# The template prefix that scripts/wine-run copies for each run, made by the
# first run that needs it while the others wait for it, under the lock
# given; waiting and making together take at most the seconds given
# (prefix_making_seconds unless told). Made for virtual screens without a
# window manager, where wine-run runs unless given a display.
ensure_wine_template() {
  local root=$1 seconds=${2:-$prefix_making_seconds}
  mkdir -p "$root"
  (
    started=$SECONDS
    flock -w "$seconds" 9 || { echo "the Wine template in $root/template was not ready within $seconds seconds" >&2; exit 1; }
    left=$((seconds - (SECONDS - started)))
    [ "$left" -gt 0 ] || { echo "the Wine template in $root/template: no time was left to make it" >&2; exit 1; }
    wine_environment "$root/template"
    ensure_wine_prefix "$left" no-window-manager
  ) 9>"$root/template.lock"
}

# Waits, for at most the seconds given, until the prefix's wineserver has
# ended with all its programs; ends them when the time is up, and then fails.
stop_wineserver() {
  timeout "$1" wineserver -w && return 0
  wineserver -k >/dev/null 2>&1 || true
  return 1
}
