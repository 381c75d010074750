# A long command run in a process group of its own, which ends whole with
# the script that runs it. CTest, ended by a signal, leaves the tests it
# started running (they are in its process group, and it passes the signal
# on to none), so scripts/test runs it this way: Ctrl-C reaches the script
# alone, whose wait it interrupts, and the script's trap ends the group
# (end_group); a script killed outright has its group ended within two
# seconds by the group's own watch. Sourced by all.sh.

group_pid=""

# Runs COMMAND [ARGUMENT ...] in a process group of its own, its output
# going out as it comes, and waits for it: its status.
run_as_group() {
  # A pipe nobody writes, for the watch to wait on in the shell's own read,
  # so that it has no child to leave behind: opened here, and its name gone
  # at once, so that nothing is left of it however the script ends.
  local never status=0
  never=$(mktemp -u)
  mkfifo "$never"
  exec {never_fd}<>"$never"
  rm -f "$never"
  # Job control for this one fork: the group is its own, and keeps Ctrl-C's
  # default.
  set -m
  {
    # The script's own id ($$ in a subshell): once it is gone, so is the
    # group, whole.
    (
      while kill -0 $$ 2>/dev/null; do read -r -t 2 -u "$never_fd" || true; done
      kill -TERM 0
    ) &
    group_watch=$!
    exec {never_fd}>&-
    # In a subshell of its own, so that a bare wait in the command waits for
    # the command's own children, never for the watch.
    group_status=0
    ("$@") || group_status=$?
    kill "$group_watch" 2>/dev/null || true
    exit $group_status
  } </dev/null &
  group_pid=$!
  set +m
  exec {never_fd}>&-
  wait "$group_pid" || status=$?
  group_pid=""
  return $status
}

# Ends the group still running, if any: a TERM, which the Wine runs clean up
# after, then a KILL to what is left after half a minute.
end_group() {
  [ -n "$group_pid" ] || return 0
  kill -TERM -- "-$group_pid" 2>/dev/null || true
  for _ in $(seq 60); do
    kill -0 -- "-$group_pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -KILL -- "-$group_pid" 2>/dev/null || true
  wait "$group_pid" 2>/dev/null || true
  group_pid=""
}
