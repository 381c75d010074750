# The record of what the scripts change on this machine outside the
# checkout, for scripts/undo: one root-owned file, a change a line, oldest
# first, each written before the change is made (so that one that fails
# half-way is still there to undo), with what the machine had before where
# that is needed to put it back. Sourced by all.sh.
#
# A line is KIND, tab, what, and for two kinds, tab, what was before:
#   packages        the metapackages installed in one apt run, and every
#                   package installed before it ("name" or "name:arch")
#   architecture    i386, added to dpkg's architectures
#   locale          zh_CN.UTF-8, and how /etc/locale.gen had its line:
#                   absent, commented or enabled
#   apt-source      the file added under /etc/apt/sources.list.d/
#   mount           binfmt_misc, mounted at /proc/sys/fs/binfmt_misc
#   binfmt-handler  the binfmt_misc handler registered (quillon-i386)

machine_record=${QUILLON_RECORD:-/var/lib/quillon/record}

# The changes recorded, a line each, oldest first (none where there is no
# record).
recorded_changes() {
  [ ! -f "$machine_record" ] || grep -v '^#' "$machine_record" | grep -v '^$' || true
}

# How many changes the record holds.
recorded_count() {
  recorded_changes | wc -l
}

# Appends a change (KIND WHAT [BEFORE]) to the record, as root, before it is
# made.
record_change() {
  local line
  line=$(printf '%s\t' "$@")
  line=${line%$'\t'}
  if [ ! -f "$machine_record" ]; then
    as_root install -d -m 755 "$(dirname "$machine_record")" || return
    printf '%s\n' "# What Quillon's scripts changed on this machine, oldest first." \
      "# scripts/undo reverses it, newest first; scripts/undo --dry-run lists how." |
      as_root tee "$machine_record" >/dev/null || return
  fi
  printf '%s\n' "$line" | as_root tee -a "$machine_record" >/dev/null
}

# Takes the newest change of KIND WHAT off the record, where the script that
# made it has taken it back itself.
forget_change() {
  local kind=$1 what=$2 number
  [ -f "$machine_record" ] || return 0
  number=$(awk -F'\t' -v kind="$kind" -v what="$what" '$1 == kind && $2 == what { n = NR } END { print n + 0 }' \
    "$machine_record")
  [ "$number" -gt 0 ] || return 0
  drop_record_line "$number"
}

# Removes line NUMBER of the record, writing it anew and renaming it into
# place; removes the record, and its folder where empty, once no change is
# left in it.
drop_record_line() {
  local folder
  folder=$(dirname "$machine_record")
  as_root sh -c 'sed "$1d" "$2" >"$2.new" && chmod 644 "$2.new" && mv -f "$2.new" "$2"' _ "$1" "$machine_record" ||
    return
  if [ "$(recorded_count)" -eq 0 ]; then
    as_root rm -f "$machine_record"
    as_root rmdir "$folder" 2>/dev/null || true
  fi
}

# A change in a reader's words (the fields of one line of the record).
describe_change() {
  case $1 in
    packages) echo "the packages $2 with what they pulled in" ;;
    architecture) echo "the $2 architecture" ;;
    locale) echo "the $2 locale" ;;
    apt-source) echo "the apt source $2" ;;
    mount) echo "binfmt_misc mounted at $2" ;;
    binfmt-handler) echo "the binfmt_misc handler $2" ;;
    *) echo "$1 $2" ;;
  esac
}

# Where this run changed the machine (the record holds more changes than
# the number given, its count at the start), one line naming each change
# and scripts/undo.
say_machine_changes() {
  local kind what _ said=()
  while IFS=$'\t' read -r kind what _; do
    said+=("$(describe_change "$kind" "$what")")
  done < <(recorded_changes | tail -n +"$(($1 + 1))")
  [ ${#said[@]} -gt 0 ] || return 0
  local joined
  joined=$(printf '%s; ' "${said[@]}")
  echo "this run changed the machine: ${joined%; }; scripts/undo reverses it (the record: $machine_record)"
}

# The record's count when this script started, for say_machine_changes.
changes_at_start=$(recorded_count)
