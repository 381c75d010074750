# The marks a run of scripts/wine-run leaves on its folder, and the sweep of
# what runs that were killed outright left. Sourced by all.sh.

# A process's start time, in clock ticks since boot: with its id, it names
# one process, never a later one that reuses the id. Empty once it is gone.
start_time_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  awk '{ print $20 }' <<<"$stat"
}

# Adds "ROLE PID START" to a run's mark, which names the user it belongs to
# on its first line ("user UID"). The mark is written anew under another
# name and renamed into place, so that a sweep never reads it half written.
mark_process() {
  {
    cat "$1" 2>/dev/null || echo "user $(id -u)"
    echo "$2 $3 $(start_time_of "$3")"
  } >"$1.new"
  mv -f "$1.new" "$1"
}

# The user id a process runs as; empty once it is gone.
user_of_process() {
  stat -c %u "/proc/$1" 2>/dev/null || true
}

# True while the process a mark line names still runs.
still_running() {
  [ -n "$2" ] && [ "$(start_time_of "$1")" = "$2" ]
}

# No run lasts this long (CTest's longest limit is twenty minutes): a
# prefix.* folder, which runs made before they marked their folders, that
# has not changed for longer is left from a run long gone.
unmarked_prefix_minutes=60

# Removes what this user's runs of scripts/wine-run that were killed
# outright left under the root: each run.* folder whose mark names an owner
# that is gone, after ending the virtual screen the mark names and the
# programs of its prefix; and this user's prefix.* folders of older runs
# that have not changed for an hour. A folder without a whole mark is not
# one of these runs' own, or is being made. The root may be shared: a mark
# is believed only where it names this user, who owns both it and its
# folder, and a process it names is ended only where it runs as this user.
# Each user sweeps their own runs alone, root too: another user's are left
# for that user's next run, as root cannot know that they are done with
# them. A folder it cannot remove is left, with a line saying so: it never
# stops the run.
sweep_killed_runs() {
  local dir role pid start user owner_known owner_alive screen
  for dir in "$1"/run.*; do
    [ ! -L "$dir" ] && [ ! -L "$dir/owner" ] && [ -s "$dir/owner" ] || continue
    user="" owner_known="" owner_alive="" screen=""
    while read -r role pid start; do
      case $role in
        user) [ -n "$user" ] || user=$pid ;;
        owner) owner_known=yes; ! still_running "$pid" "$start" || owner_alive=yes ;;
        screen) ! still_running "$pid" "$start" || screen=$pid ;;
      esac
    done <"$dir/owner"
    [ "$user" = "$(id -u)" ] && [ "$(stat -c %u "$dir/owner")" = "$user" ] && [ "$(stat -c %u "$dir")" = "$user" ] ||
      continue
    [ -n "$owner_known" ] && [ -z "$owner_alive" ] || continue
    [ -z "$screen" ] || [ "$(user_of_process "$screen")" != "$user" ] || kill "$screen" 2>/dev/null || true
    if [ -d "$dir/prefix" ]; then
      WINEPREFIX=$dir/prefix TMPDIR=$(wine_temporary_folder "$dir/prefix") timeout 30 wineserver -k \
        >/dev/null 2>&1 || true
    fi
    remove_or_say "$dir"
  done
  while IFS= read -r -d '' dir; do
    remove_or_say "$dir"
  done < <(find "$1" -mindepth 1 -maxdepth 1 -type d -name 'prefix.*' -user "$(id -u)" \
    -mmin +"$unmarked_prefix_minutes" -print0)
}

remove_or_say() {
  rm -rf "$1" 2>/dev/null ||
    echo "wine-run: left $1, which a killed run left and this user cannot remove (owner: $(stat -c %U "$1" 2>/dev/null || echo unknown))" >&2
}
