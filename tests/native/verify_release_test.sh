#!/usr/bin/env bash
# scripts/verify-release against copies made as signing makes them and as an
# attacker would (signing_fixture.sh's signers, time-stamp authority and
# revocation lists, served on the loopback address):
#   - "identical" for the release and the twin signed from this checkout,
#     and for a release time-stamped by the test's authority (its time
#     printed), with the signer pinned by --signer;
#   - a refusal naming the field for each place a signature can carry bytes
#     no signature covers (signature_copies.py), for each field whose
#     bytes anyone could change without a key (an issuer name rewritten to
#     read the same, in the signature and in its token; the chain reversed
#     or without its root; a digest algorithm without its NULL; the token's
#     signature algorithm named otherwise; its chain reversed; a fresh
#     time-stamp with a nonce or an imprint signing does not ask for), for a
#     nested signature, an unauthenticated blob, BER, a changed time-stamp,
#     a signature taken from another file, bytes after the signature or
#     inside its entry, a changed checksum, no signature at all, another
#     commit's build and a build with an overlay;
#   - "the published release" for the copy a published signature makes,
#     and each other copy of the build named for how it differs from it (a
#     time-stamp asked for again, none, a signature made anew);
#   - another trusted signer refused unless --signer names it too, and
#     refused where a publication names the maker's, naming both; a
#     revoked signer refused with the reason, and the roots of the signer
#     and of the time-stamp authority not taken for each other;
#   - a --record of another build: wrong use, naming both hashes; the
#     verdict naming the hash of the bytes it judged; openssl without a
#     provider: unproven;
#   - the genuine bytes put in place of a forged copy while the check
#     builds (after its one read of the copy): still "differs";
#   - "unproven", naming the list, once the lists cannot be fetched, and
#     the verdict again with --crl, offline; wrong use for a --crl that is
#     no revocation list.
# A time-stamped signature still verifies after its certificate expires;
# one without does not.
#   verify_release_test.sh REPO WORK
set -euo pipefail
repo=$1 work=$2
source "$(dirname "$0")/signing_fixture.sh" "$work/fixture"
# The release tooling's Python, for the copies made by hand.
python_here() { PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B - "$@"; }
trap stop_pki_server EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
sign() { QUILLON_SIGN_PIN_FILE=$pin_file "$1/scripts/sign" --ca "$ca" --tsa-ca "$tsa_ca" "${@:2}" >/dev/null; }
# A copy osslsigncode signs itself (scripts/sign refuses a revoked signer):
# OUT, the PKCS#12 file, then osslsigncode's options.
signed_by() {
  rm -f "$1"
  osslsigncode sign -pkcs12 "$2" -readpass "$pin_file" -h sha256 "${@:3}" -out "$1" >/dev/null
}
release=$repo/out/win32/Quillon.exe
rm -f "$work"/*.exe  # osslsigncode writes no file over another

sign "$repo" --pkcs12 "$p12" --timestamp "$pki_url"
cp "$repo/out/signed/win32/Quillon.exe" "$work/stamped.exe"
# Last, the signed release and twin that the Windows suites start. Signed in
# a later second than stamped.exe: the signature's signing time is to the
# second and RSA's signature deterministic, and two signings of one second
# would be one signature, not one signed anew.
stamped_second=$(date +%s)
while [ "$(date +%s)" = "$stamped_second" ]; do sleep 0.1; done
sign "$repo" --pkcs12 "$p12" --twin
cp "$repo/out/signed/win32/Quillon.exe" "$work/signed.exe"
cp "$repo/out/signed/win64/Quillon.exe" "$work/twin.exe"

# Another commit: the caption changed, built and signed in a clone of its own.
other=$work/other
rm -rf "$other"
git -c safe.directory='*' clone -q --no-hardlinks "$repo" "$other"
sed -i 's/^set(QUILLON_CAPTION "\(.*\)")$/set(QUILLON_CAPTION "\1 (other)")/' "$other/CMakeLists.txt"
git -C "$other" -c user.name=test -c user.email=test@invalid commit -qam "another caption"
sign "$other" --pkcs12 "$p12"
cp "$other/out/signed/win32/Quillon.exe" "$work/other-commit.exe"
rm -rf "$other"

# By hand, each with the checksum set again as an attacker would: the
# release's signature carried over onto the twin, which it does not sign;
# its checksum changed; 136 zeros inside its certificate entry, the entry's
# and the directory's lengths grown.
python_here "$work" <<'PY'
import struct, sys
from quillon_release.envelope import Image, with_checksum
work = sys.argv[1]
release, twin = (Image(open(f"{work}/{name}.exe", "rb").read()) for name in ("signed", "twin"))
table = release.data[release.cert_offset:release.cert_offset + release.cert_size]
grafted = bytearray(twin.data[:twin.cert_offset]) + table
struct.pack_into("<II", grafted, twin.directory_at, twin.cert_offset, release.cert_size)
open(f"{work}/grafted.exe", "wb").write(with_checksum(bytes(grafted)))
changed = bytearray(release.data)
struct.pack_into("<I", changed, release.checksum_at, release.pe.OPTIONAL_HEADER.CheckSum ^ 1)
open(f"{work}/checksum.exe", "wb").write(changed)
padded = bytearray(release.data) + bytes(136)
length, = struct.unpack_from("<I", padded, release.cert_offset)
struct.pack_into("<I", padded, release.cert_offset, length + 136)
struct.pack_into("<II", padded, release.directory_at, release.cert_offset, release.cert_size + 136)
open(f"{work}/padded.exe", "wb").write(with_checksum(bytes(padded)))
PY
cp "$release" "$work/unsigned.exe"
cp "$work/signed.exe" "$work/trailing.exe"
printf 'appended' >>"$work/trailing.exe"
osslsigncode add -addUnauthenticatedBlob -in "$work/signed.exe" -out "$work/blob.exe" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/intruder.key" -out "$work/intruder.pem" -days 2 \
  -subj "/CN=Intruder" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
osslsigncode sign -nest -certs "$work/intruder.pem" -key "$work/intruder.key" -h sha256 \
  -in "$work/signed.exe" -out "$work/nested.exe" >/dev/null
# 2,048 bytes where no signature covers them, and BER (signature_copies.py).
/usr/bin/python3 -B "$(dirname "$0")/signature_copies.py" "$work/signed.exe" "$release" "$work" "$pki_url"
/usr/bin/python3 -B "$(dirname "$0")/signature_copies.py" "$work/stamped.exe" "$release" "$work"
# The time-stamp's own signature is the signature's last bytes: one changed.
python_here "$work/stamped.exe" "$work/stamp-changed.exe" <<'PY'
import sys
from quillon_release.envelope import Image, element_length, with_checksum
data = bytearray(open(sys.argv[1], "rb").read())
entry = Image(bytes(data)).cert_offset + 8
data[entry + element_length(bytes(data[entry:])) - 1] ^= 1
open(sys.argv[2], "wb").write(with_checksum(bytes(data)))
PY
# The published signature of the copy time-stamped anew, as a maker
# publishes one (releases/NAME.p7s).
python_here "$work/restamped.exe" "$work/restamped.p7s" <<'PY'
import sys
from quillon_release import envelope, published
_, signature = envelope.envelope_problems(envelope.Image(open(sys.argv[1], "rb").read()))
open(sys.argv[2], "wb").write(published.armored(signature))
PY
# The build with 8 bytes after its last section, signed as it stands.
cp "$release" "$work/overlay-build.exe"
printf 'overlay!' >>"$work/overlay-build.exe"
signed_by "$work/overlay.exe" "$p12" -in "$work/overlay-build.exe"
# Another certificate of the same CA, and one the CA has revoked.
signed_by "$work/other-signer.exe" "$other_p12" -in "$release"
# An ECDSA signer; its signature with s turned into n - s, which still
# verifies: no rule of the shape can tell the two apart, a publication can.
signed_by "$work/ecdsa.exe" "$ecdsa_p12" -in "$release"
python_here "$work/ecdsa.exe" "$release" "$work/ecdsa-flipped.exe" "$work/ecdsa.p7s" <<'PY'
import sys
from asn1crypto import algos, cms
from quillon_release import envelope, published
_, signature = envelope.envelope_problems(envelope.Image(open(sys.argv[1], "rb").read()))
open(sys.argv[4], "wb").write(published.armored(signature))
P256_ORDER = 0xFFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551
info = cms.ContentInfo.load(signature)
signer_info = info["content"]["signer_infos"][0]
value = algos.DSASignature.load(signer_info["signature"].native)
flipped = algos.DSASignature({"r": value["r"].native, "s": P256_ORDER - value["s"].native})
signer_info["signature"] = flipped.dump()
open(sys.argv[3], "wb").write(envelope.attach(open(sys.argv[2], "rb").read(), info.dump()))
PY
signed_by "$work/revoked.exe" "$revoked_p12" -in "$release"
revoked_sha256=$(openssl x509 -in "$work/fixture/revoked.pem" -noout -fingerprint -sha256 | sed 's/.*=//')

# What verify-release says of FILE, with the test's roots and signer unless
# options are given: its status, then its words.
verdict() {
  local file=$1 status=0 said
  shift
  [ $# -gt 0 ] || set -- --ca "$ca" --tsa-ca "$tsa_ca" --signer "$signer_sha256"
  said=$("$repo/scripts/verify-release" "$work/$file" "$@" 2>&1) || status=$?
  printf '%s\n%s\n' "$status" "$said"
}
# The record of the other Debian's release: another build than this one's.
other_record=$repo/releases/1.0.2-debian13.buildinfo
! grep -q '^VERSION_ID="13"' /etc/os-release || other_record=$repo/releases/1.0.2-debian12.buildinfo
# file | exit status | what it must say | options (default: the test's roots and signer)
cases=(
  "signed.exe|0|identical: this signed exe is this source|"
  "signed.exe|0|signer: pinned (sha256 $signer_sha256)|"
  "twin.exe|0|build: its twin (64-bit)|"
  "stamped.exe|0|time-stamped: 20|"
  "stamped.exe|0|revocation: checked /CN=Quillon Test Time-Stamps: not revoked ($pki_url/tsa-ca.crl)|"
  "other-commit.exe|1|is not this checkout's build: headers, .text, |"
  "grafted.exe|1|differs: the image was changed after it was signed: |"
  "grafted.exe|1|SignedData.encapContentInfo.content.messageDigest.digest: not the hash of this image|"
  "trailing.exe|1|8 bytes after the signature|"
  "unsigned.exe|1|carries no signature|"
  "blob.exe|1|SignerInfo.unsignedAttrs: an attribute (1.3.6.1.4.1.42921.1.2.1)|"
  "nested.exe|1|SignerInfo.unsignedAttrs: a nested signature (1.3.6.1.4.1.311.2.4.1)|"
  "checksum.exe|1|a checksum that is not the file's|"
  "padded.exe|1|bytes inside its certificate entry after the signature|"
  "stamp-changed.exe|1|its time-stamp does not verify|"
  "extra-certificate.exe|1|SignedData.certificates: a certificate that is not on the signer's chain: /CN=Payload|"
  "extra-digest.exe|1|SignedData.digestAlgorithms: 2 algorithms, where signing writes one|"
  "time-stamp-blob.exe|1|time-stamp: not the structure signing writes|"
  "counter-signature-blob.exe|1|SignerInfo.unsignedAttrs: a counter-signature (1.2.840.113549.1.9.6)|"
  "token-unsigned.exe|1|time-stamp.SignerInfo.unsignedAttrs: a counter-signature|"
  "token-certificate.exe|1|time-stamp.SignedData.certificates: a certificate that is not on the signer's chain: /CN=Payload|"
  "not-der.exe|1|ContentInfo: not DER|"
  "overlay.exe|1|is not this checkout's build: the bytes after .reloc; |"
  "other-signer.exe|1|its signer is not the maker: /CN=Quillon Other Signer/O=Mirolet, sha256 $other_sha256|"
  "other-signer.exe|0|identical|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --signer $other_sha256"
  "other-signer.exe|1|differs: it is signed by another certificate than the published release (|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --signer $other_sha256 --published $work/restamped.p7s"
  "other-signer.exe|1|  this copy's: /CN=Quillon Other Signer/O=Mirolet, sha256 $other_sha256|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --signer $other_sha256 --published $work/restamped.p7s"
  "other-signer.exe|1|  the published: /CN=Quillon Test Signer/O=Mirolet, sha256 $signer_sha256|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --signer $other_sha256 --published $work/restamped.p7s"
  "revoked.exe|1|/CN=Quillon Revoked Signer/O=Mirolet (serial |--ca $ca --signer $revoked_sha256"
  "revoked.exe|1|: key compromise, since 20|--ca $ca --signer $revoked_sha256"
  "stamped.exe|1|its signer's chain breaks the rules of a chain for code signing|--ca $tsa_ca --tsa-ca $ca --signer $signer_sha256"
  "stamped.exe|1|/CN=Quillon Test CA: its chain does not reach a root given|--ca $tsa_ca --tsa-ca $ca --signer $signer_sha256"
  "issuer-rewritten.exe|1|SignedData.certificates: no certificates with the signer's issuer and serial number, byte for byte|"
  "chain-reversed.exe|1|SignedData.certificates: not in the order signing writes|"
  "chain-rootless.exe|1|SignedData.certificates: it stops at /CN=Quillon Test Signer/O=Mirolet, short of its root|"
  "digest-without-null.exe|1|SignedData.digestAlgorithms: 300b0609608648016503040201, where signing writes sha256|"
  "restamped.exe|0|identical: this signed exe is this source|"
  "restamped-nonce.exe|1|time-stamp.TSTInfo.nonce: |"
  "restamped-sha512.exe|1|time-stamp.TSTInfo.messageImprint.hashAlgorithm: |"
  "token-issuer-rewritten.exe|1|time-stamp.SignedData.certificates: no certificates with the signer's issuer|"
  "token-signature-algorithm.exe|1|time-stamp.SignerInfo.signatureAlgorithm: 300d06092a864886f70d01010b0500|"
  "token-digest-without-null.exe|1|time-stamp.SignedData.digestAlgorithms: 300b|"
  "token-chain-reversed.exe|1|time-stamp.SignedData.certificates: not in the order signing writes|"
  "restamped.exe|0|identical: this signed exe is the published release (|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --published $work/restamped.p7s"
  "restamped-again.exe|0|identical: this signed exe is this source, signed by the maker, but not the published file: its time-stamp differs|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --published $work/restamped.p7s"
  "signed.exe|0|but not the published file: it carries no time-stamp, where the published file carries one|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --published $work/restamped.p7s"
  "stamped.exe|0|but not the published file: it was signed anew|--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --published $work/restamped.p7s"
  "ecdsa.exe|0|changeable without a key, as no publication pins it: its ECDSA signature's s|--ca $ca --tsa-ca $tsa_ca --signer $ecdsa_sha256"
  "ecdsa-flipped.exe|0|identical: this signed exe is this source|--ca $ca --tsa-ca $tsa_ca --signer $ecdsa_sha256"
  "ecdsa.exe|0|identical: this signed exe is the published release|--ca $ca --tsa-ca $tsa_ca --signer $ecdsa_sha256 --published $work/ecdsa.p7s"
  "ecdsa-flipped.exe|0|but not the published file: it was signed anew|--ca $ca --tsa-ca $tsa_ca --signer $ecdsa_sha256 --published $work/ecdsa.p7s"
  "signed.exe|2|--ca takes a file that is there, not ''|--ca"
  "signed.exe|2|--tsa-ca takes a file that is there, not '$work/no-such.pem'|--ca $ca --tsa-ca $work/no-such.pem"
  "signed.exe|2|--record: $work/no-release.buildinfo has no X-Debian-Release|--ca $ca --signer $signer_sha256 --record $work/no-release.buildinfo"
  "signed.exe|2|--published: $work/unsigned.exe is not PEM|--ca $ca --signer $signer_sha256 --published $work/unsigned.exe"
  "signed.exe|2|--record: $other_record records the build with sha256 |--ca $ca --tsa-ca $tsa_ca --signer $signer_sha256 --record $other_record"
  "signed.exe|0|judged: the copy's bytes, sha256 $(sha256sum <"$work/signed.exe" | cut -d' ' -f1)|"
)
printf 'Format: 1.0\nSource: quillon\n' >"$work/no-release.buildinfo"
# Each file and options of the cases given checked once, against every
# case that names them.
judge() {
  local case file expected_status expected_text options said status
  local -A verdicts=()
  for case in "$@"; do
    IFS='|' read -r file expected_status expected_text options <<<"$case"
    # shellcheck disable=SC2086 # the options are words
    [ -n "${verdicts["$file|$options"]:-}" ] || verdicts["$file|$options"]=$(verdict "$file" $options)
    said=${verdicts["$file|$options"]}
    status=${said%%$'\n'*} said=${said#*$'\n'}
    [ "$status" = "$expected_status" ] || fail "$file ${options}: exited $status, not $expected_status: $said"
    grep -qF -- "$expected_text" <<<"$said" || fail "$file ${options}: does not say \"$expected_text\": $said"
  done
}
judge "${cases[@]}"

# The unsigned release named for what its bytes are: the published build
# the README lists, or none.
release_sha256=$(sha256sum <"$release" | cut -d' ' -f1)
published_words="are no published build"
grep -q "$release_sha256" "$repo/README.md" && published_words="are the published unsigned build of version"
judge "unsigned.exe|1|its bytes (sha256 $release_sha256) $published_words|"

# The caller's environment changes nothing: a Python that would stay for
# input at the end, and a package of the same name first on its path.
mkdir -p "$work/elsewhere/quillon_release"
echo 'print("identical: from elsewhere"); raise SystemExit(0)' >"$work/elsewhere/quillon_release/__init__.py"
# An identical verdict, exit 0, said once.
identical_once() {
  [[ ${1%%$'\n'*} == 0 ]] && grep -qx 'identical: this signed exe is this source' <<<"$1" &&
    [ "$(grep -c '^identical\|^unproven\|^differs' <<<"$1")" = 1 ]
}
said=$(PYTHONINSPECT=1 verdict signed.exe </dev/null)
identical_once "$said" || fail "with PYTHONINSPECT=1: $said"
said=$(PYTHONPATH=$work/elsewhere verdict signed.exe)
identical_once "$said" || fail "with PYTHONPATH elsewhere: $said"

# openssl that gives no verdict of its own (its configuration loads a
# provider that is not there) leaves the check unproven, never "differs".
printf 'openssl_conf = start\n[start]\nproviders = providers\n[providers]\nnone = none\n[none]\nactivate = 1\n' \
  >"$work/no-provider.cnf"
said=$(OPENSSL_CONF=$work/no-provider.cnf verdict signed.exe)
[[ $said == 3$'\n'"unproven: openssl dgst -verify gave no verdict "* ]] || fail "openssl without a provider: $said"

# The copy is read once. Its signature's value with one bit changed, and the
# genuine bytes put in its place while this checkout builds, after the check
# has read the copy and before any tool has: the verdict is on the bytes
# first read.
python_here "$work/signed.exe" "$release" "$work/forged.exe" <<'PY'
import sys
from asn1crypto import cms
from quillon_release import envelope
_, signature = envelope.envelope_problems(envelope.Image(open(sys.argv[1], "rb").read()))
info = cms.ContentInfo.load(signature)
signer_info = info["content"]["signer_infos"][0]
value = bytearray(signer_info["signature"].native)
value[len(value) // 2] ^= 1
signer_info["signature"] = bytes(value)
open(sys.argv[3], "wb").write(envelope.attach(open(sys.argv[2], "rb").read(), info.dump()))
PY
judge "forged.exe|1|differs: its signature does not verify|"
cp "$work/forged.exe" "$work/swapped.exe"
status=0
python_here "$work/swapped.exe" "$work/signed.exe" "$ca" "$tsa_ca" "$signer_sha256" >"$work/swapped.said" 2>&1 <<'PY' ||
import shutil, sys
from quillon_release import rebuild, verify
copy, genuine, ca, tsa_ca, signer = sys.argv[1:]
build_here = rebuild.build_here


def build_and_swap(preset):
    built = build_here(preset)
    shutil.copyfile(genuine, copy)
    return built


rebuild.build_here = build_and_swap
sys.exit(verify.main(["verify-release", copy, "--ca", ca, "--tsa-ca", tsa_ca, "--signer", signer]))
PY
  status=$?
said=$(cat "$work/swapped.said")
cmp -s "$work/swapped.exe" "$work/signed.exe" || fail "the swap was not made: the case proves nothing"
[[ $status == 1 && $said == "differs: its signature does not verify"* ]] ||
  fail "the genuine bytes put in place during the check: exited $status: $said"

# The parts named where two signed files differ: a byte of the overlay
# between the last section and the certificate table, the checksum set.
where=$(python_here "$work/overlay.exe" "$work/overlay-changed.exe" <<'PY'
import sys
from quillon_release.envelope import Image, difference, with_checksum
data = bytearray(open(sys.argv[1], "rb").read())
data[Image(bytes(data)).cert_offset - 1] ^= 1
open(sys.argv[2], "wb").write(with_checksum(bytes(data)))
print(difference(open(sys.argv[1], "rb").read(), bytes(data)))
PY
)
[[ $where == "the bytes between .reloc and the certificate table; "* ]] || fail "a changed overlay: $where"

# Without --signer, the maker's published certificate decides.
published=$(python_here "$repo/releases/signer.sha256" <<'PY'
import sys
from quillon_release import pins
print(" ".join(pins.read(sys.argv[1])))
PY
)
if [ -z "$published" ]; then
  judge "signed.exe|0|signer: not pinned: |--ca $ca --tsa-ca $tsa_ca"
else
  judge "signed.exe|1|its signer is not the maker|--ca $ca --tsa-ca $tsa_ca"
fi

# Offline: the lists cannot be fetched, and are named; given by hand they
# serve again.
stop_pki_server
judge "signed.exe|3|unproven: this signed exe is this source, but revocation could not be checked:|" \
  "stamped.exe|3|/CN=Quillon Test Time-Stamps: its list could not be fetched: $pki_url/tsa-ca.crl|" \
  "signed.exe|0|identical|--ca $ca --signer $signer_sha256 --crl $work/fixture/ca.crl.pem" \
  "revoked.exe|1|: key compromise|--ca $ca --signer $revoked_sha256 --crl $work/fixture/pki/ca.crl" \
  "signed.exe|2|--crl: $work/unsigned.exe is no revocation list|--ca $ca --signer $signer_sha256 --crl $work/unsigned.exe"
# A list whose name is Latin-1, not UTF-8, under the users' locale: one
# verdict, said once, the name escaped.
latin1_list=$work/$'list-\xe4.crl'
cp "$work/fixture/ca.crl.pem" "$latin1_list"
said=$(LC_ALL=zh_CN.UTF-8 verdict signed.exe --ca "$ca" --signer "$signer_sha256" --crl "$latin1_list")
identical_once "$said" && [[ $said == *'list-\xe4.crl'* ]] || fail "a list of a Latin-1 name: $said"

# Judged after the signing certificate has expired (it lasts two days): the
# time-stamped copy still verifies, the other does not.
later=$(($(date +%s) + 3 * 86400))
offline=()
python_here <<<'from quillon_release import second_opinion; exit(not second_opinion.fetches_lists())' &&
  offline=(-ignore-crl)
osslsigncode verify "${offline[@]}" -CAfile "$ca" -TSA-CAfile "$tsa_ca" -time "$later" -in "$work/stamped.exe" \
  >/dev/null 2>&1 || fail "the time-stamped copy does not verify once its certificate has expired"
! osslsigncode verify "${offline[@]}" -CAfile "$ca" -time "$later" -in "$work/signed.exe" >/dev/null 2>&1 ||
  fail "the copy without a time-stamp verifies after its certificate has expired: the check proves nothing"

[ "$failures" = 0 ] || exit 1
echo "ok: identical for this source (release, twin, time-stamped) and its pinned signer; the published release named, and copies signed or stamped otherwise named for it; every place a signature can carry bytes, every field anyone could rewrite, BER, a nested signature, a changed time-stamp, another file's signature, trailing bytes, padding, a changed checksum, no signature, another commit and an overlay refused, naming the field; another signer, a revoked one and swapped roots refused; lists that cannot be fetched named, and given by hand; a time-stamp outlives its certificate"
