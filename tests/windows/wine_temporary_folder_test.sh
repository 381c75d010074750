#!/usr/bin/env bash
# Wine leaves nothing in the TMPDIR a run of scripts/wine-run is given:
# Debian's Wine keeps its server's folder (wine-XXXXXX) under TMPDIR, and
# wine-run gives each prefix a temporary folder of its own inside the run's
# folder. Whole, a run takes it with its folder; killed outright (KILL, as
# CTest kills), the next run's sweep ends the killed run's wineserver and
# takes it. The control: Wine run by hand with that TMPDIR leaves one there.
#   wine_temporary_folder_test.sh WINE_RUN QUICK.exe IDLE.exe
# QUICK.exe ends by itself when given "guard"; IDLE.exe runs until ended.
set -euo pipefail
wine_run=$1 quick=$2 idle=$3
repo=$(cd "$(dirname "$0")/../.." && pwd -P)
source "$repo/scripts/lib/all.sh"
root=${QUILLON_WINE_ROOT:-$repo/out/wine}
mkdir -p "$root"
work=$(mktemp -d "$root/temporary-folder-test.XXXXXX")
killed=""
cleanup() {
  [ -z "$killed" ] || kill -KILL "$killed" 2>/dev/null || true
  [ ! -d "$work/prefix" ] || WINEPREFIX=$work/prefix TMPDIR=$work/given timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
export TMPDIR=$work/given
mkdir -p "$TMPDIR"
left_in_given() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'wine-*' -printf '%f '; }

# A whole run.
DISPLAY= "$wine_run" "$quick" guard >/dev/null 2>&1 || true
[ -z "$(left_in_given)" ] || fail "a whole run left $(left_in_given)in its TMPDIR"

# A run killed outright once its program runs, then the next run. The
# program is a copy of its own name, to be found among the processes.
idle_copy=$work/idle-$$.exe
cp "$idle" "$idle_copy"
DISPLAY= "$wine_run" "$idle_copy" >/dev/null 2>&1 &
killed=$!
run_dir=""
for _ in $(seq 1200); do
  run_dir=$(grep -l "^owner $killed " "$root"/run.*/owner 2>/dev/null | head -n 1 || true)
  run_dir=${run_dir%/owner}
  [ -z "$run_dir" ] || ! compgen -G "$run_dir/prefix.tmp/wine-*" >/dev/null || break
  sleep 0.1
done
[ -n "$run_dir" ] && compgen -G "$run_dir/prefix.tmp/wine-*" >/dev/null ||
  fail "the run to be killed did not start Wine in its own temporary folder within two minutes"
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
killed=""
DISPLAY= "$wine_run" "$quick" guard >/dev/null 2>&1 || true
[ -z "$run_dir" ] || [ ! -e "$run_dir" ] || fail "the next run did not sweep the killed run's $run_dir"
! pgrep -f "idle-$$\.exe" >/dev/null || fail "the killed run's program still runs"
[ -z "$(left_in_given)" ] || fail "a killed run and the next left $(left_in_given)in their TMPDIR"

# The control: Wine by hand, in a copy of the template, with that TMPDIR
# (and a home of the test's own: Wine by hand runs its menu builder, which
# writes into the home).
cp -a "$root/template/." "$work/prefix/"
mkdir -p "$work/home"
HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all timeout 120 "$wine64_loader" "$quick" guard >/dev/null 2>&1 || true
WINEPREFIX=$work/prefix timeout 30 wineserver -k 2>/dev/null || true
[ -n "$(left_in_given)" ] || fail "the control: Wine by hand left nothing in TMPDIR, so this test cannot see it"

[ "$failures" = 0 ] || exit 1
echo "ok: no wine-* folder in TMPDIR after a whole run, nor after a killed run and the next; Wine by hand leaves $(left_in_given)"
