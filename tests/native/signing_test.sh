#!/usr/bin/env bash
# scripts/sign, with a key on a SoftHSM token reached through PKCS#11 and
# with a PKCS#12 file: the signed release and twin verify against the
# test's CA, pass every image test, and fail verification after any one
# byte they cover is changed; the unsigned files stay as they were; the PIN
# is in no process's command line and in no output.
#   signing_test.sh REPO WORK IMAGE_TESTS
set -euo pipefail
repo=$1 work=$2 image_tests=$3
source "$(dirname "$0")/signing_fixture.sh" "$work/fixture"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
envelope() { python3 "$repo/scripts/pe_envelope.py" "$@"; }

before=$(sha256sum "$repo/out/win32/Quillon.exe" "$repo/out/win64/Quillon.exe")

# Signed through the token. osslsigncode is reached through a stand-in
# first in PATH that writes down its command line, then runs it.
mkdir -p "$work/bin"
seen=$work/command-lines
: >"$seen"
printf '#!/bin/sh\nprintf "%%s\\n" "$0 $*" >>%q\nexec %q "$@"\n' "$seen" "$(command -v osslsigncode)" \
  >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
PATH=$work/bin:$PATH QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --certs "$certs" \
  --pkcs11-module "$module" --key "$key_uri" --ca "$ca" --twin >"$work/sign.out" 2>&1 ||
  fail "scripts/sign (PKCS#11) exited $?: $(cat "$work/sign.out")"
pin=$(cat "$pin_file")
grep -q 'osslsigncode sign .*-readpass' "$seen" || fail "no signing seen: the watch proves nothing"
! grep -qF "$pin" "$seen" || fail "the PIN was on a command line"
! grep -qF "$pin" "$work/sign.out" || fail "the PIN was in the output"
grep -q '^signed: *out/signed/win32/Quillon.exe, sha256 [0-9a-f]\{64\}$' "$work/sign.out" ||
  fail "no signed hash printed: $(cat "$work/sign.out")"
[ "$(sha256sum "$repo/out/win32/Quillon.exe" "$repo/out/win64/Quillon.exe")" = "$before" ] ||
  fail "an unsigned file changed"

for build in win32 win64; do
  signed=$repo/out/signed/$build/Quillon.exe
  osslsigncode verify -CAfile "$ca" -in "$signed" >/dev/null 2>&1 || fail "$build: does not verify"
done
QUILLON_IMAGE_RELEASE=$repo/out/signed/win32/Quillon.exe QUILLON_IMAGE_TWIN=$repo/out/signed/win64/Quillon.exe \
  "$image_tests" >"$work/image.out" 2>&1 || fail "image tests on the signed files: $(grep -A3 Failure "$work/image.out")"

# One byte changed in each part the signature covers: every one must fail.
signed=$repo/out/signed/win32/Quillon.exe
IFS=+ read -r table_offset table_size < <(envelope info "$signed" | sed 's/.*certificates=//')
size=$(stat -c %s "$signed")
for place in "headers $((0x40))" "code $((0x600))" "last byte before the signature $((table_offset - 1))" \
  "the signature $((table_offset + table_size / 2))"; do
  offset=${place##* } name=${place% *}
  cp "$signed" "$work/changed.exe"
  byte=$(od -An -tu1 -j"$offset" -N1 "$work/changed.exe" | tr -d ' ')
  printf "\\$(printf %o $(((byte + 1) % 256)))" |
    dd of="$work/changed.exe" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$work/changed.exe" "$signed" && fail "$name: the byte did not change"
  ! osslsigncode verify -CAfile "$ca" -in "$work/changed.exe" >/dev/null 2>&1 ||
    fail "$name (byte $offset of $size): still verifies"
done

# A key in a PKCS#12 file, for testing.
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" >"$work/sign12.out" 2>&1 ||
  fail "scripts/sign (PKCS#12): $(cat "$work/sign12.out")"
osslsigncode verify -CAfile "$ca" -in "$signed" >/dev/null 2>&1 || fail "PKCS#12: does not verify"

[ "$failures" = 0 ] || exit 1
echo "ok: signed through PKCS#11 and PKCS#12, verified, every changed byte caught, the PIN never shown"
