#!/usr/bin/env bash
# Where binfmt_misc is not mounted, scripts/lib/emulator.sh mounts it before it
# decides (where it is a module, /proc/filesystems does not list it until
# then), installs nothing where it cannot be mounted, and unmounts it again
# where no emulator comes of it; the machine's record holds what stays,
# and nothing it took back. The mount, the install and the kernel's answers
# are stand-ins.
set -euo pipefail
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
export QUILLON_RECORD=$repo/record/changes
source "$(dirname "$1")/machine-record.sh"
source "$1"
binfmt_dir=$repo/binfmt_misc
mkdir -p "$binfmt_dir"
log=$repo/log

can_be_root() { true; }
how_32_bit_runs() {
  if grep -qs ":$quillon_handler:" "$binfmt_dir/register"; then echo emulated; else echo "$kernel_refuses"; fi
}
i386_handler() { echo "$quillon_handler"; }
refuse_32_bit() { echo "refused: $1" >>"$log"; }
as_root() {
  case $1 in
    mount) echo mount >>"$log"; [ "$mount_works" = no ] || touch "$binfmt_dir/register"; [ "$mount_works" = yes ] ;;
    umount) echo umount >>"$log"; rm -f "$binfmt_dir/register" ;;
    *) "$@" ;;
  esac
}
usable_qemu() { [ "$qemu" = usable ]; }
install_qemu() { echo install >>"$log"; refuse_32_bit "install failed"; return 1; }

failures=0
# mount works | qemu | what happens, in order | registered | recorded
cases=(
  "yes|usable|mount|yes|mount binfmt-handler"
  "yes|missing|mount install refused umount|no|"
  "no|missing|mount refused|no|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r mount_works qemu expected registered recorded <<<"$case"
  rm -rf "$binfmt_dir/register" "$log" "$repo/record"
  touch "$log"
  ensure_32_bit_programs >/dev/null
  got=$(awk '{ print $1 == "refused:" ? "refused" : $1 }' "$log" | tr '\n' ' ' | sed 's/ $//')
  now=no
  grep -qs ":$quillon_handler:" "$binfmt_dir/register" && now=yes
  kinds=$(recorded_changes | cut -f1 | paste -sd' ')
  if [ "$got" != "$expected" ] || [ "$now" != "$registered" ] || [ "$kinds" != "$recorded" ]; then
    echo "FAILED: mount works: $mount_works, qemu $qemu: $got (registered: $now; recorded: $kinds)," \
      "not $expected (registered: $registered; recorded: $recorded)"
    failures=$((failures + 1))
  else
    echo "ok: mount works: $mount_works, qemu $qemu: $got"
  fi
done
[ "$failures" = 0 ]
