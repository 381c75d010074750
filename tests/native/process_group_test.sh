#!/usr/bin/env bash
# scripts/lib/process-group.sh: the command's status comes back, also where
# it waits for all its children; Ctrl-C (SIGINT to the script's process
# group, as a terminal sends it) ends the script at once with the group,
# whole; a script killed outright leaves nothing of the group behind. The
# command writes its process ids, so that only this test's processes are
# looked at.
#   process_group_test.sh PROCESS_GROUP_SH
set -euo pipefail
group=$1
work=$(mktemp -d)
trap 'while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done <"$work/pids"; rm -rf "$work"' EXIT
# The scripts' temporary files (mktemp) go in this test's folder, which
# must be empty at the end.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
touch "$work/pids"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The script under test: a command that waits for minutes, with a child
# that does too.
cat >"$work/script.sh" <<EOF
source "$group"
trap 'exit 130' INT
trap end_group EXIT
sleeper() { sleep 300 & echo \$! >>"$work/pids"; echo \$BASHPID >>"$work/pids"; echo started >"$work/started"; wait; }
run_as_group sleeper
EOF

# The processes the command started that still run.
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
  for _ in $(seq 100); do [ -f "$work/started" ] && [ "$(wc -l <"$work/pids")" -ge 2 ] && break; sleep 0.1; done
  [ "$(wc -l <"$work/pids")" -ge 2 ] || fail "the command did not start"
  [ -n "$(left)" ] || fail "nothing of the command runs: this test would see nothing left"
}
# Waits up to ten seconds for the command's processes to be gone.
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

# The command's output and status.
said=$(bash -c 'source "$1"; run_as_group bash -c "echo from the command; exit 3"; echo "status $?"' _ "$group")
[ "$said" = $'from the command\nstatus 3' ] || fail "the command's output and status: $said"

# A command that waits for all its children (a bare wait) ends with them,
# not with the group's own watch.
said=$(timeout 20 bash -c 'source "$1"; waits() { sleep 1 & wait; echo waited; }
  run_as_group waits; echo "status $?"' _ "$group") || true
[ "$said" = $'waited\nstatus 0' ] || fail "a command that runs a bare wait did not end within 20 s: $said"

# Nothing left in the temporary folder, however the script ended.
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"

[ "$failures" = 0 ] || exit 1
echo "ok: the command's status and output come back, a bare wait in it too; Ctrl-C ends the script and the group at once; a killed script's group ends itself; nothing left in the temporary folder"
