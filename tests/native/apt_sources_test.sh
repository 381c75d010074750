#!/usr/bin/env bash
# Which apt sources scripts/lib/emulator.sh counts as serving a suite: only
# those apt itself reads (*.sources and *.list files, "deb" entries, neither
# commented nor disabled), as apt itself says. A backports entry that apt
# ignores must not stop the scripts from adding the one they need, and the
# one they add goes again when the install fails; the machine's record holds
# it while it is there.
set -euo pipefail
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
export QUILLON_RECORD=$repo/record/changes
source "$(dirname "$1")/machine-record.sh"
source "$1"
apt_sources=$repo/apt
mkdir -p "$apt_sources/sources.list.d"

# Entries that apt ignores, each of which once counted.
cat >"$apt_sources/sources.list.d/off.sources" <<'SOURCES'
Types: deb
URIs: http://archive.example/debian
Suites: bookworm-backports
Components: main
Enabled: no

Types: deb-src
URIs: http://archive.example/debian
Suites: bookworm-backports
Components: main
SOURCES
cat >"$apt_sources/sources.list" <<'LIST'
# deb http://archive.example/debian bookworm-backports main
deb-src http://archive.example/debian bookworm-backports main
deb [signed-by=/k.gpg] http://archive.example/debian bookworm main
LIST
echo 'deb http://archive.example/debian bookworm-backports main' >"$apt_sources/sources.list.d/old.list.save"
echo 'deb http://archive.example/debian bookworm-backports main' >"$apt_sources/sources.list.d/old.list.distUpgrade"

failures=0
expect() {
  local suite=$1 wanted=$2 got
  got=$(apt_source_for "$suite" || true)
  if [ "$got" = "$wanted" ]; then
    echo "ok: $suite: ${got:-none}"
  else
    echo "FAILED: $suite: got '${got:-none}', expected '${wanted:-none}'"
    failures=$((failures + 1))
  fi
}
expect bookworm-backports ""
expect bookworm "http://archive.example/debian $debian_keyring"

# So the scripts add bookworm-backports, from bookworm's archive and key.
as_root() { "$@"; }
backports_source=$apt_sources/sources.list.d/quillon-bookworm-backports.sources
said=$(ensure_backports_source 2>/dev/null)
expect bookworm-backports "http://archive.example/debian $debian_keyring"
[ "$said" = added ] || { echo "FAILED: ensure_backports_source said '$said'"; failures=$((failures + 1)); }
[ "$(recorded_changes)" = "apt-source	$backports_source" ] ||
  { echo "FAILED: the record holds '$(recorded_changes)'"; failures=$((failures + 1)); }
said=$(ensure_backports_source 2>/dev/null)
[ -z "$said" ] || { echo "FAILED: added bookworm-backports twice"; failures=$((failures + 1)); }
rm -rf "$backports_source" "$repo/record"

# A failed install takes the source it added away again.
debian_codename() { echo bookworm; }
as_root() { case $1 in tee | rm | install | sh | rmdir | bash) "$@" ;; *) return 100 ;; esac; }  # apt fails
refuse_32_bit() { echo "refused: $1"; }
said=$(install_qemu 2>&1) && { echo "FAILED: install_qemu succeeded without apt"; failures=$((failures + 1)); }
if [ -e "$backports_source" ]; then
  echo "FAILED: the backports source stayed after a failed install ($said)"
  failures=$((failures + 1))
elif [ -n "$(recorded_changes)" ] || ! grep -q "took .* away again" <<<"$said"; then
  echo "FAILED: after a failed install, the record holds '$(recorded_changes)' ($said)"
  failures=$((failures + 1))
else
  echo "ok: the backports source went with the failed install, and off the record"
fi

# An enabled deb822 entry, among others, serving the suite (apt does not say
# which keyring an entry names: the archive's own signs its suites).
cat >"$apt_sources/sources.list.d/on.sources" <<'SOURCES'
Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/mirror.gpg
SOURCES
expect bookworm-backports "http://mirror.example/debian $debian_keyring"
expect trixie ""
[ "$failures" -eq 0 ]
