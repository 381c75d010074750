# Parts of a run side by side: a lane is a command run in the background,
# in a process group of its own, with its output kept until it is waited
# for. Ending the script by any signal it can trap ends every lane still
# running, whole (its trap must call end_lanes); a lane whose script is
# killed outright ends itself within two seconds. A script that runs all
# its long commands in lanes, run_in_lane for those it waits for at once,
# answers Ctrl-C at once: the signal reaches the script alone, whose wait
# it interrupts, and never a command that would ignore it and go on.
# Sourced by all.sh.

lane_folder=""
declare -gA lane_pids=()

# Starts NAME running COMMAND [ARGUMENT ...] in the background; with
# --shown first, its output goes out as it comes instead of being kept.
start_lane() {
  local output=kept
  [ "$1" != --shown ] || { output=shown; shift; }
  local name=$1
  shift
  if [ -z "$lane_folder" ]; then
    lane_folder=$(mktemp -d)
    mkfifo "$lane_folder/.never"
  fi
  if [ "$output" = shown ]; then
    exec {lane_output}>&1 {lane_errors}>&2
  else
    exec {lane_output}>"$lane_folder/$name" {lane_errors}>&"$lane_output"
  fi
  # Job control for this one fork: the lane gets a process group of its
  # own, which end_lanes can end whole, and keeps Ctrl-C's default.
  set -m
  {
    exec {lane_output}>&- {lane_errors}>&-
    # The script's own id ($$ in a subshell): once it is gone, so is the
    # lane, its whole group. The watch waits in the shell's own read, on a
    # pipe nobody writes, so that it has no child to leave behind.
    (
      exec 3<>"$lane_folder/.never"
      while kill -0 $$ 2>/dev/null; do read -r -t 2 -u 3 || true; done
      kill -TERM 0
    ) &
    lane_watch=$!
    # In a subshell of its own, so that a bare wait in the command waits for
    # the command's own children, never for the watch.
    lane_status=0
    ("$@") || lane_status=$?
    kill "$lane_watch" 2>/dev/null || true
    exit $lane_status
  } </dev/null >&"$lane_output" 2>&"$lane_errors" &
  lane_pids[$name]=$!
  set +m
  exec {lane_output}>&- {lane_errors}>&-
}

# Runs COMMAND [ARGUMENT ...] as a lane whose output goes out as it comes,
# and waits for it: its status.
run_in_lane() {
  start_lane --shown "$@"
  wait_lane "$1"
}

# Waits for the lane NAME, prints what it said and returns its status.
wait_lane() {
  local name=$1 status=0
  wait "${lane_pids[$name]}" || status=$?
  unset "lane_pids[$name]"
  [ ! -f "$lane_folder/$name" ] || cat "$lane_folder/$name"
  return $status
}

# Ends every lane still running, its whole group: a TERM, which the Wine
# runs clean up after, then a KILL to what is left after half a minute.
end_lanes() {
  local pid running
  for pid in "${lane_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  # Half a minute for them all, not for each.
  for _ in $(seq 60); do
    running=""
    for pid in "${lane_pids[@]}"; do kill -0 -- "-$pid" 2>/dev/null && running=yes; done
    [ -n "$running" ] || break
    sleep 0.5
  done
  for pid in "${lane_pids[@]}"; do
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  lane_pids=()
  [ -z "$lane_folder" ] || rm -rf "$lane_folder"
}
