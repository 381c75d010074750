#!/usr/bin/env bash
# scripts/sign, with a key on a SoftHSM token reached through PKCS#11 and
# with a PKCS#12 file: the signed release and twin verify against the
# test's CA, pass every image test, and fail verification after any one
# byte they cover is changed; the unsigned files stay as they were; the PIN
# is in no process's command line and in no output; out/signed/ holds only
# what the last run signed, and nothing after a failed run.
#   signing_test.sh REPO WORK IMAGE_TESTS
set -euo pipefail
repo=$1 work=$2 image_tests=$3
source "$(dirname "$0")/signing_fixture.sh" "$work/fixture"
trap stop_pki_server EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

before=$(sha256sum "$repo/out/win32/Quillon.exe" "$repo/out/win64/Quillon.exe")

# Signed through the token. osslsigncode is reached through a stand-in
# first in PATH that writes down its command line and whether it holds a
# descriptor 3 (where the secret is handed over), then runs it.
mkdir -p "$work/bin"
seen=$work/command-lines
: >"$seen"
printf '#!/bin/sh\nfd3=no; [ ! -e /proc/$$/fd/3 ] || fd3=yes\nprintf "%%s fd3=%%s\\n" "$0 $*" "$fd3" >>%q\nexec %q "$@"\n' \
  "$seen" "$(command -v osslsigncode)" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
# Descriptor 3 closed first: whatever runs this test may hold one.
PATH=$work/bin:$PATH QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --certs "$certs" \
  --pkcs11-module "$module" --key "$key_uri" --ca "$ca" --twin >"$work/sign.out" 2>&1 3<&- ||
  fail "scripts/sign (PKCS#11) exited $?: $(cat "$work/sign.out")"
pin=$(cat "$pin_file")
grep -q 'osslsigncode sign .*-readpass.* fd3=yes$' "$seen" || fail "no signing seen: the watch proves nothing"
! grep -v ' sign ' "$seen" | grep -q 'fd3=yes$' || fail "a descriptor holding the secret reached: $(grep -v ' sign ' "$seen" | grep 'fd3=yes$')"
! grep -qF "$pin" "$seen" || fail "the PIN was on a command line"
! grep -qF "$pin" "$work/sign.out" || fail "the PIN was in the output"
grep -q '^signed: *out/signed/win32/Quillon.exe, sha256 [0-9a-f]\{64\}$' "$work/sign.out" ||
  fail "no signed hash printed: $(cat "$work/sign.out")"
[ "$(sha256sum "$repo/out/win32/Quillon.exe" "$repo/out/win64/Quillon.exe")" = "$before" ] ||
  fail "an unsigned file changed"
# Beside each signed file, its signature as a maker publishes it: that build
# with that signature attached is the signed file, byte for byte.
for build in win32 win64; do
  PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B - "$repo/out/$build/Quillon.exe" \
    "$repo/out/signed/$build/Quillon.p7s" "$repo/out/signed/$build/Quillon.exe" <<'PY' ||
import sys
from quillon_release import envelope, published
build, signature, signed = (open(path, "rb").read() for path in sys.argv[1:])
sys.exit(envelope.attach(build, published.read_signature(sys.argv[2])) != signed)
PY
    fail "$build: out/signed/$build/Quillon.p7s and the build do not make the signed file"
done

for build in win32 win64; do
  signed=$repo/out/signed/$build/Quillon.exe
  osslsigncode verify -CAfile "$ca" -in "$signed" >/dev/null 2>&1 || fail "$build: does not verify"
done
QUILLON_IMAGE_RELEASE=$repo/out/signed/win32/Quillon.exe QUILLON_IMAGE_TWIN=$repo/out/signed/win64/Quillon.exe \
  "$image_tests" >"$work/image.out" 2>&1 || fail "image tests on the signed files: $(grep -A3 Failure "$work/image.out")"

# One byte changed in each part the signature covers: every one must fail.
signed=$repo/out/signed/win32/Quillon.exe
read -r table_offset table_size < <(PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B -c '
import sys
from quillon_release.envelope import Image
image = Image(open(sys.argv[1], "rb").read())
print(image.cert_offset, image.cert_size)' "$signed")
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

# A chain without its root is not what verify-release accepts: refused, and
# nothing is left in out/signed/, not even the earlier run's files.
[ -f "$repo/out/signed/win32/Quillon.exe" ] || fail "no earlier run's file: the next case proves nothing"
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --certs "$work/fixture/signer.pem" --pkcs11-module "$module" \
  --key "$key_uri" --ca "$ca" >"$work/rootless.out" 2>&1 && fail "a chain without its root was signed with"
grep -q "SignedData.certificates: it stops at /CN=Quillon Test Signer/O=Mirolet, short of its root" \
  "$work/rootless.out" || fail "a chain without its root: $(cat "$work/rootless.out")"
[ ! -e "$repo/out/signed" ] || fail "a refused signing left out/signed/"

# The password typed once at a terminal serves both builds.
rm -rf "$repo/out/signed"
/usr/bin/python3 -B - "$repo/scripts/sign" "$p12" "$ca" "$pin_file" "$work/terminal.out" <<'PY' ||
import os, pty, select, sys, time
sign, p12, ca, pin_file, out = sys.argv[1:]
secret = open(pin_file).read().strip()
pid, terminal = pty.fork()
if pid == 0:
    os.environ.pop("QUILLON_SIGN_PIN_FILE", None)
    os.execv(sign, [sign, "--pkcs12", p12, "--ca", ca, "--twin"])
said, typed, ends = b"", False, time.monotonic() + 600
while time.monotonic() < ends:
    ready, _, _ = select.select([terminal], [], [], 1)
    if ready:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        said += chunk
    if not typed and b"PIN" in said:
        os.write(terminal, secret.encode() + b"\n")
        typed = True
_, status = os.waitpid(pid, 0)
open(out, "wb").write(said)
sys.exit(os.waitstatus_to_exitcode(status))
PY
  fail "scripts/sign --twin at a terminal failed: $(tail -n 3 "$work/terminal.out")"
for build in win32 win64; do
  osslsigncode verify -CAfile "$ca" -in "$repo/out/signed/$build/Quillon.exe" >/dev/null 2>&1 ||
    fail "typed at a terminal: $build not signed"
done
! grep -qF "$pin" "$work/terminal.out" || fail "the typed password was echoed"

# An authority that answers with a token for other bytes: osslsigncode signs
# and even verifies with status 0, but its verdict on the time-stamp is
# "failed": refused, and nothing is left signed. Answering as it should, the
# same authority's time-stamp is taken.
[ -f "$repo/out/signed/win32/Quillon.exe" ] || fail "no earlier run's file: the next case proves nothing"
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" --tsa-ca "$tsa_ca" \
  --timestamp "$pki_url/other-bytes" >"$work/other-bytes.out" 2>&1 && fail "signed with a time-stamp of other bytes"
grep -q "^its time-stamp does not verify$" "$work/other-bytes.out" ||
  fail "a time-stamp of other bytes: $(cat "$work/other-bytes.out")"
[ ! -e "$repo/out/signed" ] || fail "a time-stamp of other bytes left out/signed/"
# A time-stamp that does not verify against the roots given for it (here
# the code-signing CA's): refused the same way, where osslsigncode exits 0.
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" --tsa-ca "$ca" \
  --timestamp "$pki_url" >"$work/other-roots.out" 2>&1 && fail "signed with a time-stamp its roots do not verify"
grep -q "^its time-stamp does not verify$" "$work/other-roots.out" ||
  fail "a time-stamp its roots do not verify: $(cat "$work/other-roots.out")"
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" --tsa-ca "$tsa_ca" \
  --timestamp "$pki_url" >"$work/stamped.out" 2>&1 || fail "signing with a time-stamp: $(cat "$work/stamped.out")"

# A run that signs the release alone leaves no twin of an earlier run.
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" >/dev/null 2>&1 ||
  fail "signing the release alone"
[ -f "$repo/out/signed/win32/Quillon.exe" ] || fail "the release alone: not signed"
[ ! -e "$repo/out/signed/win64" ] || fail "signing the release alone left an earlier run's twin"

# A run that fails on the twin leaves nothing signed: neither its own
# release nor the earlier run's.
[ -f "$repo/out/signed/win32/Quillon.exe" ] || fail "no earlier run's file: the next case proves nothing"
printf '#!/bin/sh\ncase "$*" in *win64*) [ "$1" != sign ] || exit 1 ;; esac\nexec %q "$@"\n' \
  "$(command -v osslsigncode)" >"$work/bin/osslsigncode"
! PATH=$work/bin:$PATH QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" --twin \
  >"$work/failed.out" 2>&1 || fail "signing went on where the twin's signing failed"
[ ! -e "$repo/out/signed" ] || fail "a failed run left $(find "$repo/out/signed" -type f | tr '\n' ' ')"
# The signed files the Windows suites start, again.
QUILLON_SIGN_PIN_FILE=$pin_file "$repo/scripts/sign" --pkcs12 "$p12" --ca "$ca" --twin >/dev/null 2>&1 ||
  fail "signing both again"

[ "$failures" = 0 ] || exit 1
echo "ok: signed through PKCS#11 and PKCS#12, verified, every changed byte caught, the PIN never shown and held by osslsigncode's signing alone; typed once, it signs both builds; a time-stamp of other bytes refused; a failed run leaves nothing signed"
