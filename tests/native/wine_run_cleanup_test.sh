#!/usr/bin/env bash
# scripts/wine-run leaves nothing behind, and sweeps what a run killed
# outright left: here every run fails at once, its template's lock being a
# folder. The processes looked at are this test's own: wine-run runs in a
# session of its own, and the "killed run's" virtual screen is started here.
# A mark still empty is no killed run's; an old run's unmarked prefix.*
# folder goes once it is an hour old; a run's own bound covers its wait for
# the template. Each user sweeps only their own runs, root too: as root, a
# killed run of another user's, and that user's old prefix.* folder, stay
# for that user; a mark another user wrote naming root is left alone, and a
# process of root's that a mark names is never ended. Without arguments it
# prints its usage.
#   wine_run_cleanup_test.sh WINE_RUN
set -euo pipefail
wine_run=$1
if ! command -v Xvfb >/dev/null; then
  echo "skipped: no Xvfb here (scripts/test installs it)"
  exit 77
fi
root=$(mktemp -d)
screen_pid="" holder=""
victim=""
trap 'for pid in $screen_pid $holder $victim; do kill "$pid" 2>/dev/null || true; done; rm -rf "$root"' EXIT
mkdir "$root/template.lock"
# Not a 32-bit image (no header at all), so it would run with 64-bit Wine.
head -c 512 /dev/zero >"$root/program.exe"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
source "$(dirname "$wine_run")/lib/run-marks.sh"
me=$(id -u)

# Without a program it says how it is used.
status=0
said=$("$wine_run" 2>&1) || status=$?
[ "$status" = 2 ] && [[ $said == *"scripts/wine-run PROGRAM.exe"* ]] || fail "with no arguments it exited $status: $said"

# A run killed with its screen still up: its owner is gone.
Xvfb -displayfd 1 -screen 0 320x200x24 -nolisten tcp >/dev/null 2>&1 &
screen_pid=$!
sleep 0 &
dead=$!
wait "$dead"
mkdir -p "$root/run.killed/prefix" "$root/run.unmarked" "$root/run.alive" "$root/run.marking" \
  "$root/prefix.old" "$root/prefix.recent"
printf 'user %s\nowner %s 1\nscreen %s %s\n' "$me" "$dead" "$screen_pid" "$(start_time_of "$screen_pid")" \
  >"$root/run.killed/owner"
printf 'user %s\nowner %s %s\n' "$me" "$$" "$(start_time_of $$)" >"$root/run.alive/owner"
# Marks written by another user, naming a process of this one's.
forged=""
if [ "$me" -eq 0 ] && id nobody >/dev/null 2>&1; then
  sleep 300 &
  victim=$!
  nobody=$(id -u nobody)
  mkdir -p "$root/run.forged" "$root/run.other" "$root/prefix.others"
  printf 'user 0\nowner %s 1\nscreen %s %s\n' "$dead" "$victim" "$(start_time_of "$victim")" >"$root/run.forged/owner"
  printf 'user %s\nowner %s 1\nscreen %s %s\n' "$nobody" "$dead" "$victim" "$(start_time_of "$victim")" \
    >"$root/run.other/owner"
  chown -R nobody "$root/run.forged" "$root/run.other" "$root/prefix.others"
  touch -d '2 hours ago' "$root/prefix.others"
  forged="run.forged|yes run.other|yes prefix.others|yes"
fi
: >"$root/run.marking/owner"
touch -d '2 hours ago' "$root/prefix.old"

QUILLON_WINE_ROOT=$root DISPLAY= setsid "$wine_run" "$root/program.exe" >/dev/null 2>&1 </dev/null &
session=$!
status=0
wait "$session" || status=$?
[ "$status" != 0 ] || fail "wine-run succeeded without a template"
left=$(pgrep -s "$session" || true)
[ -z "$left" ] || { fail "wine-run (session $session) left processes of its session: $(ps -o pid=,ppid=,sid=,stat=,args= -p $left | tr '\n' ' ')"; kill $left; }
ls -d "$root"/run.* | grep -qv 'run\.\(killed\|unmarked\|alive\|marking\|forged\|other\)$' &&
  fail "wine-run left its own folder"

# table: folder | whether it must stay
for case in "run.killed|no" "run.unmarked|yes" "run.alive|yes" "run.marking|yes" "prefix.old|no" \
  "prefix.recent|yes" $forged; do
  IFS='|' read -r folder stays <<<"$case"
  now=no
  [ ! -e "$root/$folder" ] || now=yes
  [ "$now" = "$stays" ] || fail "$folder: there afterwards: $now, not $stays"
done
for _ in $(seq 50); do kill -0 "$screen_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$screen_pid" 2>/dev/null; then fail "the killed run's virtual screen still runs"; else screen_pid=""; fi
if [ -n "$victim" ]; then
  kill -0 "$victim" 2>/dev/null || fail "a mark another user wrote had root end a process of root's"
  kill "$victim" 2>/dev/null || true
  victim=""
  rm -rf "$root/run.forged" "$root/run.other" "$root/prefix.others"
elif [ "$me" -eq 0 ]; then
  echo "(marks another user wrote: not tried, as there is no user nobody)"
fi

# Its bound counts from its start: with the template's lock held by another
# run, a run of five seconds ends within them, where the template's own
# wait would be minutes.
rmdir "$root/template.lock"
flock --no-fork "$root/template.lock" sleep 120 >/dev/null 2>&1 &
holder=$!
# wine-run starts once the lock is held, never before.
for _ in $(seq 100); do flock -n "$root/template.lock" true || break; sleep 0.1; done
! flock -n "$root/template.lock" true || fail "the template's lock was not held within 10 s"
started=$SECONDS
said=$(QUILLON_WINE_ROOT=$root QUILLON_RUN_SECONDS=5 DISPLAY=:0 timeout 40 "$wine_run" "$root/program.exe" 2>&1) &&
  fail "wine-run ran with the template's lock held"
took=$((SECONDS - started))
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""
[ "$took" -le 30 ] || fail "a run of five seconds took $took seconds waiting for the template: $said"
[[ $said == *"not ready within"* ]] || fail "the held template: $said"
rm -f "$root/template.lock"
mkdir "$root/template.lock"

# Root's killed run, seen by another user: left alone, root's to sweep, and
# the run goes on to the template.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  mkdir -p "$root/run.root/prefix"
  printf 'user 0\nowner %s 1\n' "$dead" >"$root/run.root/owner"
  chmod 1777 "$root"
  # A copy that user can read, wherever this checkout is.
  cp -r "$(dirname "$wine_run")" "$root/scripts"
  chmod -R a+rX "$root/scripts"
  said=$(QUILLON_WINE_ROOT=$root DISPLAY=:0 runuser -u nobody -- "$root/scripts/wine-run" "$root/program.exe" 2>&1) &&
    fail "wine-run as another user succeeded without a template"
  [ -d "$root/run.root" ] || fail "another user removed root's folder"
  [[ $said != *"run.root"* ]] || fail "another user tried root's folder: $said"
  [[ $said == *template.lock* ]] || fail "the run stopped at the folder it could not remove: $said"
  rm -rf "$root/run.root"
else
  echo "(another user's folder: not tried, as only root can run as another user)"
fi

[ "$failures" = 0 ] || exit 1
echo "ok: nothing left of this run; a killed run's folder and screen swept, no other's, nor one being marked; an old unmarked prefix swept; another user's runs left to that user; another user's mark never has root end root's process; the run's bound covers the template's wait"
