#!/usr/bin/env bash
# One round trip of the set-up as an entry of scripts/test's run:
# scripts/bare-debian RELEASE --round-trip [--fewest], its whole output kept
# in LOG.
# What it proved (its "ok:" lines) and the packages it installed are said;
# on a failure, its last lines. Skipped, with the reason, where no bare
# Debian can be made (scripts/test's one probe decides, and the same probe
# where CTest is run by hand) or where the emulator is not to be registered.
#   round_trip_entry.sh REPO RELEASE LOG [--fewest]
set -euo pipefail
repo=$1 release=$2 log=$3
shift 3
# Where no bare Debian can be made, skipped with the reason.
(source "$repo/scripts/lib/all.sh" && skip_without_bare_debian) || exit
if [ -n "${QUILLON_NO_EMULATOR:-}" ]; then
  echo "skipped: QUILLON_NO_EMULATOR is set, and a round trip registers the emulator"
  exit 77
fi
mkdir -p "$(dirname "$log")"
status=0
"$repo/scripts/bare-debian" "$release" --round-trip "$@" >"$log" 2>&1 || status=$?
if [ "$status" = 0 ]; then
  grep '^ok: \|^packages installed into this bare Debian: ' "$log" || true
else
  tail -n 60 "$log"
  echo "scripts/bare-debian $release --round-trip${*:+ $*} exited $status; its whole output: $log"
fi
exit $status
