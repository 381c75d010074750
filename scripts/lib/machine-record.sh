# The record of what the scripts change on this machine outside the
# checkout, for scripts/undo: one root-owned file, a change a line, oldest
# first, each written before the change is made (so that one that fails
# half-way is still there to undo), with what the machine had before where
# that is needed to put it back. Sourced by all.sh.
#
# A change is KIND, tab, what, and for some kinds, tab, what was before
# (each line behind its checksum, scripts/libexec/machine-record):
#   packages        the metapackages installed in one apt run, and every
#                   package installed before it, with its version
#                   ("name=version" or "name:arch=version"; records of
#                   older scripts name it alone)
#   upgraded        (records of older scripts) a package the machine had
#                   that the next apt run upgraded, and its versions before
#                   and after ("OLD NEW"); the scripts now read what an
#                   install upgraded from its packages change
#                   (upgrades_since, in packages.sh)
#   architecture    i386, added to dpkg's architectures
#   locale          zh_CN.UTF-8, and how /etc/locale.gen had its line:
#                   absent, commented or enabled
#   apt-source      the file added under /etc/apt/sources.list.d/
#   mount           binfmt_misc, mounted at /proc/sys/fs/binfmt_misc
#   binfmt-handler  the binfmt_misc handler registered (quillon-i386)
#   bare-base       the bare Debian kept for a release (bare-bases.sh)

machine_record=${QUILLON_RECORD:-/var/lib/quillon/record}
record_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")/../libexec" && pwd -P)/machine-record

# The changes recorded, a line each, oldest first (none where there is no
# record); fails, saying why, where the record is not as the scripts wrote
# it (cut short, or a line changed: scripts/libexec/machine-record).
recorded_changes() {
  bash "$record_tool" check "$machine_record"
}

# How many changes the record holds (none where it cannot be read).
recorded_count() {
  { recorded_changes 2>/dev/null || true; } | wc -l
}

# Appends a change (KIND WHAT [BEFORE]) to the record, as root, before it is
# made.
record_change() {
  local line
  line=$(printf '%s\t' "$@")
  as_root bash "$record_tool" append "$machine_record" "${line%$'\t'}"
}

# Takes the newest change of KIND WHAT off the record, where the script that
# made it has taken it back itself.
forget_change() {
  as_root bash "$record_tool" forget "$machine_record" "$1" "$2"
}

# Takes change NUMBER (oldest first, from 1) off the record; removes the
# record, and its folder where empty, once no change is left in it.
drop_record_change() {
  as_root bash "$record_tool" drop "$machine_record" "$1"
}

# A change in a reader's words (the fields of one line of the record).
describe_change() {
  case $1 in
    packages) echo "the packages $2 with what they pulled in" ;;
    upgraded) echo "$2 upgraded${3:+ from ${3% *} to ${3#* }}" ;;
    architecture) echo "the $2 architecture" ;;
    locale) echo "the $2 locale" ;;
    apt-source) echo "the apt source $2" ;;
    mount) echo "binfmt_misc mounted at $2" ;;
    binfmt-handler) echo "the binfmt_misc handler $2" ;;
    bare-base) echo "the bare Debian kept in $2" ;;
    *) echo "$1 $2" ;;
  esac
}

# Where this run changed the machine (the record holds more changes than
# the number given, its count at the start): a short line naming each
# change and scripts/undo. What its installs upgraded is read from what
# each found there (its packages change) against what is there now: named
# where there are a few, counted where there are more (an apt run that
# brings 32-bit libraries upgrades their 64-bit twins to the same versions,
# often a hundred), and scripts/undo --dry-run names each.
named_upgrades=3
say_machine_changes() {
  local kind what before said=() upgrades=() name old new
  local -A named=()
  while IFS=$'\t' read -r kind what before; do
    if [ "$kind" = packages ]; then
      while read -r name old new; do
        [ -z "${named[$name]:-}" ] || continue
        named[$name]=1
        upgrades+=("$(describe_change upgraded "$name" "$old $new")")
      done < <(upgrades_since "$before")
    fi
    said+=("$(describe_change "$kind" "$what" "$before")")
  done < <(recorded_changes | tail -n +"$(($1 + 1))")
  if [ ${#upgrades[@]} -gt "$named_upgrades" ]; then
    said=("${#upgrades[@]} packages upgraded to the archive's versions (32-bit libraries must match them; scripts/undo --dry-run lists them)" "${said[@]}")
  else
    said=("${upgrades[@]}" "${said[@]}")
  fi
  [ ${#said[@]} -gt 0 ] || return 0
  echo "this run changed the machine (scripts/undo reverses it; the record: $machine_record):"
  printf '  %s\n' "${said[@]}"
}

# The record's count when this script started, for say_machine_changes.
changes_at_start=$(recorded_count)
