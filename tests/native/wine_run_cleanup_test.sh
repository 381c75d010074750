#!/usr/bin/env bash
# scripts/wine-run leaves nothing behind, and sweeps what a run killed
# outright left: here every run fails at once, its template's lock being a
# folder. The processes looked at are this test's own: wine-run runs in a
# session of its own, and the "killed run's" virtual screen is started here.
#   wine_run_cleanup_test.sh WINE_RUN
set -euo pipefail
wine_run=$1
if ! command -v Xvfb >/dev/null; then
  echo "skipped: no Xvfb here (scripts/test installs it)"
  exit 77
fi
root=$(mktemp -d)
screen_pid=""
trap '[ -z "$screen_pid" ] || kill "$screen_pid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir "$root/template.lock"
# Not a 32-bit image (no header at all), so it would run with 64-bit Wine.
head -c 512 /dev/zero >"$root/program.exe"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
start_time() { local s; s=$(cat "/proc/$1/stat"); s=${s##*) }; awk '{ print $20 }' <<<"$s"; }

# A run killed with its screen still up: its owner is gone.
Xvfb -displayfd 1 -screen 0 320x200x24 -nolisten tcp >/dev/null 2>&1 &
screen_pid=$!
sleep 0 &
dead=$!
wait "$dead"
mkdir -p "$root/run.killed/prefix" "$root/run.unmarked" "$root/run.alive"
printf 'owner %s 1\nscreen %s %s\n' "$dead" "$screen_pid" "$(start_time "$screen_pid")" >"$root/run.killed/owner"
printf 'owner %s %s\n' "$$" "$(start_time $$)" >"$root/run.alive/owner"

QUILLON_WINE_ROOT=$root DISPLAY= setsid "$wine_run" "$root/program.exe" >/dev/null 2>&1 </dev/null &
session=$!
status=0
wait "$session" || status=$?
[ "$status" != 0 ] || fail "wine-run succeeded without a template"
left=$(pgrep -s "$session" || true)
[ -z "$left" ] || { fail "wine-run left processes of its session: $(ps -o pid=,comm= -p $left | tr '\n' ' ')"; kill $left; }
ls -d "$root"/run.* | grep -qv 'run\.\(killed\|unmarked\|alive\)$' && fail "wine-run left its own folder"

# table: folder | whether it must stay
for case in "run.killed|no" "run.unmarked|yes" "run.alive|yes"; do
  IFS='|' read -r folder stays <<<"$case"
  now=no
  [ ! -e "$root/$folder" ] || now=yes
  [ "$now" = "$stays" ] || fail "$folder: there afterwards: $now, not $stays"
done
for _ in $(seq 50); do kill -0 "$screen_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$screen_pid" 2>/dev/null; then fail "the killed run's virtual screen still runs"; else screen_pid=""; fi

[ "$failures" = 0 ] || exit 1
echo "ok: nothing left of this run; a killed run's folder and screen swept, no other's"
