#!/usr/bin/env bash
# scripts/verify-release: "identical" for the release signed from this
# checkout; a failure, saying where, for a signed build of another commit, a
# signature taken from another file, bytes after the signature and an
# unsigned file.
#   verify_release_test.sh REPO WORK
set -euo pipefail
repo=$1 work=$2
source "$(dirname "$0")/signing_fixture.sh" "$work/fixture"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
sign() { QUILLON_SIGN_PIN_FILE=$pin_file "$1/scripts/sign" --pkcs12 "$p12" --ca "$ca" "${@:2}" >/dev/null; }

sign "$repo" --twin
signed=$repo/out/signed/win32/Quillon.exe

# Another commit: the caption changed, built and signed in a clone of its own.
other=$work/other
rm -rf "$other"
git -c safe.directory='*' clone -q --no-hardlinks "$repo" "$other"
sed -i 's/^set(QUILLON_CAPTION "\(.*\)")$/set(QUILLON_CAPTION "\1 (other)")/' "$other/CMakeLists.txt"
git -C "$other" -c user.name=test -c user.email=test@invalid commit -qam "another caption"
sign "$other"

# This release's signature carried over onto the twin, which it does not sign.
python3 - "$repo/scripts" "$signed" "$repo/out/signed/win64/Quillon.exe" "$work/grafted.exe" <<'PY'
import struct, sys
sys.dont_write_bytecode = True  # nothing written into scripts/
sys.path.insert(0, sys.argv[1])
from pe_envelope import Pe
release, twin = (Pe(open(path, "rb").read()) for path in sys.argv[2:4])
table = release.data[release.cert_offset:release.cert_offset + release.cert_size]
grafted = bytearray(twin.data[:twin.cert_offset]) + table
struct.pack_into("<II", grafted, twin.security_at, twin.cert_offset, release.cert_size)
open(sys.argv[4], "wb").write(grafted)
PY
cp "$signed" "$work/trailing.exe"
printf 'appended' >>"$work/trailing.exe"

# file | exit status | what it must say
cases=(
  "$signed|0|identical: this signed exe is this source"
  "$other/out/signed/win32/Quillon.exe|1|is not this checkout's build: byte 0x"
  "$work/grafted.exe|1|its signature does not verify"
  "$work/trailing.exe|1|8 bytes after the signature"
  "$repo/out/win32/Quillon.exe|1|carries no signature"
)
for case in "${cases[@]}"; do
  IFS='|' read -r file expected_status expected_text <<<"$case"
  status=0
  said=$("$repo/scripts/verify-release" "$file" --ca "$ca" 2>&1) || status=$?
  [ "$status" = "$expected_status" ] || fail "$file: exited $status, not $expected_status: $said"
  grep -qF "$expected_text" <<<"$said" || fail "$file: does not say \"$expected_text\": $said"
done
grep -q '^signed by: /CN=Quillon Test Signer' <<<"$("$repo/scripts/verify-release" "$signed" --ca "$ca")" ||
  fail "the signer is not named"

rm -rf "$other"
[ "$failures" = 0 ] || exit 1
echo "ok: identical for this source; another commit, another file's signature, trailing bytes and no signature all refused"
