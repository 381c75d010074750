#!/usr/bin/env bash
# scripts/undo takes only the record the scripts write, and changes nothing
# where it must not: with no record it says there is nothing to undo; a
# line the scripts never write, a record that is not root's alone, cut
# short, or with a line changed or taken away, is refused before anything
# is done, naming the first bad line; a record of scripts older than its
# checksums is still taken, and an upgrade older records name is kept at
# its version, a package of two architectures too; --dry-run, and a user
# without root (a stand-in id and sudo), list what would be done and leave
# the record as it was. The record is one of the test's own (QUILLON_RECORD); what undo does
# for real is proven in a bare Debian (undo_round_trip.sh). docs/building.md
# describes each kind of change it takes. Root only: the record must be
# root's.
#   undo_test.sh REPO
set -euo pipefail
repo=$1
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the record scripts/undo takes is root's"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
export QUILLON_RECORD=$work/record/changes

mkdir -p "$work/user"
printf '#!/bin/sh\n[ "$1" != -u ] || { echo 1000; exit 0; }\nexec %q "$@"\n' "$(command -v id)" >"$work/user/id"
printf '#!/bin/sh\nexit 1\n' >"$work/user/sudo"
chmod +x "$work/user"/*

# A record of the changes given (each "KIND|WHAT|BEFORE"), root's alone,
# as the scripts write it; with --older, as scripts before the checksums
# wrote it.
write_record() {
  rm -rf "$work/record"
  mkdir -p "$work/record"
  local line
  if [ "$1" = --older ]; then
    shift
    echo "# a record" >"$QUILLON_RECORD"
    for line in "$@"; do tr '|' '\t' <<<"${line%|}" >>"$QUILLON_RECORD"; done
    return
  fi
  for line in "$@"; do
    line=$(tr '|' '\t' <<<"${line%|}")
    bash "$repo/scripts/libexec/machine-record" append "$QUILLON_RECORD" "$line"
  done
}

backports=/etc/apt/sources.list.d/quillon-bookworm-backports.sources
valid=("packages|quillon-build-deps|$(dpkg-query -W -f='${Package} ' | sed 's/ $//')" "locale|zh_CN.UTF-8|commented"
  "apt-source|$backports|" "binfmt-handler|quillon-i386|")
# An upgrade that older records name, of a package installed in two
# architectures where there is one (Multi-Arch: same, both at one version;
# dpkg-query gives a version for each): the undo keeps it at that version.
twin=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | sed -n 's/^ii  *//p' | sort | uniq -d | head -n 1)
twin=${twin:-dpkg}
twin_version=$(dpkg-query -W -f='${Version}\n' "$twin" | head -n 1)
# record | who | argument | exit | what it says | record afterwards
cases=(
  "an upgrade|root|--dry-run|0|^  keeping $twin at [^ ]+ \\(it was 0\\.1\\)|kept"
  "none|root||0|^nothing to undo|gone"
  "valid|root|--dry-run|0|^the zh_CN.UTF-8 locale:$|kept"
  "valid|user||1|needs root|kept"
  "foreign line|root||2|none the scripts make|kept"
  "foreign line|root|--dry-run|2|none the scripts make|kept"
  "another's|root||2|not root's alone|kept"
  "older|root|--dry-run|0|^the zh_CN.UTF-8 locale:$|kept"
  "cut short|root||2|line 7 is cut short|kept"
  "without its last line|root||2|before its last line: it was cut short|kept"
  "a line changed|root||2|line 5 is not as written|kept"
  "a change taken away|root||2|line 4 is not as written|kept"
)
cases_end_at=$((SECONDS + 540))
for case in "${cases[@]}"; do
  IFS='|' read -r record who argument expected_status said after <<<"$case"
  case $record in
    none) rm -rf "$work/record" ;;
    valid) write_record "${valid[@]}" ;;
    "foreign line") write_record "binfmt-handler|quillon-i386|" "apt-source|/etc/passwd|" ;;
    "another's") write_record "${valid[@]}"; chown nobody "$QUILLON_RECORD" ;;
    older) write_record --older "${valid[@]}" ;;
    "an upgrade") write_record "${valid[@]}" "upgraded|$twin|0.1 $twin_version" ;;
    "cut short") write_record "${valid[@]}"; truncate -s -30 "$QUILLON_RECORD" ;;
    "without its last line") write_record "${valid[@]}"; sed -i '$d' "$QUILLON_RECORD" ;;
    "a line changed") write_record "${valid[@]}"; sed -i '5s/commented/absent/' "$QUILLON_RECORD" ;;
    "a change taken away") write_record "${valid[@]}"; sed -i '4d' "$QUILLON_RECORD" ;;
  esac
  before=$(cat "$QUILLON_RECORD" 2>/dev/null || true)
  path=$PATH
  [ "$who" = root ] || path=$work/user:$PATH
  status=0
  # The cases share one bound, inside CTest's, so that the test ends.
  left=$((cases_end_at - SECONDS))
  [ "$left" -gt 0 ] || left=1
  output=$(PATH=$path timeout "$left" "$repo/scripts/undo" $argument 2>&1) || status=$?
  now=gone
  [ ! -f "$QUILLON_RECORD" ] || now=kept
  [ "$now" != kept ] || [ "$(cat "$QUILLON_RECORD")" = "$before" ] || now=changed
  if [ "$status" != "$expected_status" ] || ! grep -qE "$said" <<<"$output" || [ "$now" != "$after" ]; then
    fail "$record, $who, ${argument:-no argument}: exit $status, record $now, not $expected_status and $after; said: ${output:0:600}"
  else
    echo "ok: $record, $who, ${argument:-no argument}: exit $status, record $now"
  fi
done
# Writers at once lose no change: each holds the record's lock.
rm -rf "$work/record"
for i in $(seq 1 16); do
  bash "$repo/scripts/libexec/machine-record" append "$QUILLON_RECORD" "apt-source	/etc/apt/sources.list.d/$i" &
done
wait
written=$(bash "$repo/scripts/libexec/machine-record" check "$QUILLON_RECORD" | wc -l) || written="none (not as written)"
[ "$written" = 16 ] || fail "16 writers at once left $written changes"

# docs/building.md describes the record by its kinds: the kinds scripts/undo
# takes, no more and no fewer.
documented=$(awk '/^\| kind \|/ { on = 1; next } on && /^\|---/ { next }
  on && /^\| `/ { split($0, f, "`"); print f[2]; next } { on = 0 }' "$repo/docs/building.md" | sort | paste -sd' ')
taken=$(sed -n '/^valid_change()/,/^}/p' "$repo/scripts/undo" | grep -oE '^    [a-z-]+\)' | tr -d ' )' | sort |
  paste -sd' ')
[ -n "$taken" ] && [ "$documented" = "$taken" ] ||
  fail "docs/building.md's record has the kinds '$documented', scripts/undo takes '$taken'"

# The stand-ins work: that user has no root.
[ "$(PATH=$work/user:$PATH id -u)" = 1000 ] || fail "the stand-in id is not used: the user's case proves nothing"

[ "$failures" = 0 ]
