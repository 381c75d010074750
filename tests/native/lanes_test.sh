#!/usr/bin/env bash
# scripts/lib/lanes.sh: a lane's status and kept output come back when it is
# waited for, also where its command waits for all its children; Ctrl-C
# (SIGINT to the script's process group, as a terminal sends it) ends the
# script at once with every lane, whole; a script killed outright leaves no
# lane behind. The lanes' commands write their process ids, so that only
# this test's processes are looked at.
#   lanes_test.sh LANES_SH
set -euo pipefail
lanes=$1
work=$(mktemp -d)
trap 'while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$work/pids"; rm -rf "$work"' EXIT
# The scripts' lane folders (mktemp) go in this test's folder: the one whose
# script is killed outright cannot remove its own.
export TMPDIR=$work
touch "$work/pids"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The script under test: two lanes whose commands (and a child of one) wait
# for minutes, one kept and one shown, then waits for the kept one.
cat >"$work/script.sh" <<EOF
source "$lanes"
trap 'exit 130' INT
trap end_lanes EXIT
sleeper() { sleep 300 & echo \$! >>"$work/pids"; echo \$BASHPID >>"$work/pids"; wait; }
start_lane kept sleeper
start_lane --shown shown sleeper
echo started >"$work/started"
wait_lane kept
EOF

# The processes the lanes started that still run.
left() {
  local pid running=""
  while read -r pid; do kill -0 "$pid" 2>/dev/null && running+=" $pid"; done <"$work/pids"
  echo "$running"
}
# Starts the script in a session of its own, with SIGINT's default (a
# background job of a script ignores it, and a shell cannot undo that).
start_script() {
  rm -f "$work/pids" "$work/started"
  touch "$work/pids"
  setsid env --default-signal=INT bash "$work/script.sh" >/dev/null 2>&1 &
  script=$!
  for _ in $(seq 100); do [ -f "$work/started" ] && [ "$(wc -l <"$work/pids")" -ge 4 ] && break; sleep 0.1; done
  [ "$(wc -l <"$work/pids")" -ge 4 ] || fail "the lanes did not start"
  [ -n "$(left)" ] || fail "nothing of the lanes runs: this test would see nothing left"
}
# Waits up to ten seconds for the lanes' processes to be gone.
all_gone_within_ten_seconds() {
  for _ in $(seq 100); do [ -z "$(left)" ] && return 0; sleep 0.1; done
  return 1
}

# Ctrl-C.
start_script
kill -INT -- "-$script"
status=0
timeout 10 tail --pid="$script" -f /dev/null || fail "the script still runs 10 s after Ctrl-C"
{ wait "$script"; } 2>/dev/null || status=$?
[ "$status" = 130 ] || fail "after Ctrl-C the script exited $status, not 130"
all_gone_within_ten_seconds || fail "after Ctrl-C, still running:$(left)"

# Killed outright.
start_script
exec {stderr}>&2 2>/dev/null  # not bash's own line on the job it killed
kill -KILL "$script"
wait "$script" || true
exec 2>&"$stderr" {stderr}>&-
all_gone_within_ten_seconds || fail "10 s after the script was killed, still running:$(left)"

# A lane's status and its kept output.
said=$(bash -c 'source "$1"; start_lane a bash -c "echo from the lane; exit 3"; wait_lane a; echo "status $?"' _ "$lanes")
[ "$said" = $'from the lane\nstatus 3' ] || fail "a lane's output and status: $said"

# A command that waits for all its children (a bare wait) ends with them,
# not with the lane's own watch.
said=$(timeout 20 bash -c 'source "$1"; waits() { sleep 1 & wait; echo waited; }
  start_lane w waits; wait_lane w; echo "status $?"' _ "$lanes") || true
[ "$said" = $'waited\nstatus 0' ] || fail "a lane whose command runs a bare wait did not end within 20 s: $said"

[ "$failures" = 0 ] || exit 1
echo "ok: a lane's status and output come back, a bare wait in it too; Ctrl-C ends the script and every lane at once; a killed script's lanes end themselves"
