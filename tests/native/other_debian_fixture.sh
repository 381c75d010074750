# What the checks of a copy of the other Debian's build share. Sourced with
# REPO and WORK set (repo, work): skips (77) without root, which a rebuild
# in a bare Debian needs; starts the signing fixture (signing_fixture.sh);
# commits the checkout as it stands in a clone of its own ($clone, removed
# on exit) and builds the release there. Sets other, other_codename and
# other_linker (the other Debian's release, code name and binutils' minor
# version), build (the clone's release) and commit; defines fail, and
# expect STATUS TEXT SAID (SAID: a status line, then the words).
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a rebuild in a bare Debian needs root"
  exit 77
fi
source "$(dirname "${BASH_SOURCE[0]}")/signing_fixture.sh" "$work/fixture"
clone=$work/clone
trap 'stop_pki_server; rm -rf "$clone"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect() {
  local status=${3%%$'\n'*} said=${3#*$'\n'}
  [ "$status" = "$1" ] || fail "exited $status, not $1: $said"
  grep -qF -- "$2" <<<"$said" || fail "does not say \"$2\": $said"
}
if grep -q '^VERSION_ID="13"' /etc/os-release; then
  other=12 other_codename=bookworm other_linker=40
else
  other=13 other_codename=trixie other_linker=44
fi

rm -rf "$clone"
git -c safe.directory='*' clone -q --no-hardlinks "$repo" "$clone"
tar -C "$repo" --exclude=./out --exclude=./.git -cf - . | tar -C "$clone" -xf -
git -C "$clone" add -A
git -C "$clone" -c user.name=test -c user.email=test@invalid commit -qm "the checkout as it stands" --allow-empty
(cd "$clone" && scripts/build win32 >/dev/null)
build=$clone/out/win32/Quillon.exe
commit=$(git -C "$clone" rev-parse HEAD)

# "The other Debian's build" where a copy claims to be it: BUILD with that
# Debian's linker version in its header, the checksum set again, as OUT.
claiming_the_other_debian() {
  PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B - "$build" "$1" "$other_linker" <<'PY'
import sys
from quillon_release.envelope import Image, with_checksum
image = Image(open(sys.argv[1], "rb").read())
data = bytearray(image.data)
data[image.pe.OPTIONAL_HEADER.get_field_absolute_offset("MinorLinkerVersion")] = int(sys.argv[3])
open(sys.argv[2], "wb").write(with_checksum(bytes(data)))
PY
}
