#!/usr/bin/env bash
# scripts/verify-release's real rebuild in a bare Debian of the other
# release, no stand-in: debootstrap, the packages scripts/build installs,
# this checkout's last commit built there.
#   - A copy that claims, by its linker, to be the other Debian's build but
#     is not (this Debian's build with that linker version in its header):
#     rebuilt there, and "differs", naming the rebuild;
#   - the program that rebuild made, signed as a maker signs it: identical,
#     built in a bare Debian of that release (kept from the first check).
# It runs in a clone of the checkout, whose out/ it fills.
#   verify_other_debian_test.sh REPO WORK
set -euo pipefail
repo=$1 work=$2
# Where no bare Debian can be made, skipped with the reason.
(source "$repo/scripts/lib/all.sh" && skip_without_bare_debian) || exit
source "$(dirname "$0")/other_debian_fixture.sh"
claiming_the_other_debian "$work/claims.exe"
# signed FILE OUT: FILE signed as a maker signs it.
signed() {
  rm -f "$2"
  osslsigncode sign -pkcs12 "$p12" -readpass "$pin_file" -h sha256 -in "$1" -out "$2" >/dev/null
}
# What verify-release says of a copy: its status, then its words.
verify() {
  local status=0 said
  said=$("$clone/scripts/verify-release" "$1" --ca "$ca" --signer "$signer_sha256" 2>&1) || status=$?
  printf '%s\n%s\n' "$status" "$said"
}

signed "$work/claims.exe" "$work/claims-signed.exe"
started=$SECONDS
said=$(verify "$work/claims-signed.exe")
echo "the rebuild in a bare Debian $other and the check: $((SECONDS - started)) s"
# What the rebuild installed there, which scripts/test counts.
grep -o 'packages installed into this bare Debian: [0-9]*$' <<<"$said" || true
expect 1 "rebuild: its toolchain is Debian $other's; this is Debian" "$said"
expect 1 "s  scripts/build win32 in a bare Debian $other_codename exited 0" "$said"
expect 1 "differs: its unsigned part (sha256 " "$said"
expect 1 "is not this checkout's build in Debian $other either" "$said"
rebuilt=$clone/out/rebuilt/$other_codename/win32
[ -f "$rebuilt/Quillon.exe" ] || fail "no rebuild kept in out/rebuilt/$other_codename/win32"
grep -q "^X-Debian-Release: $other " "$rebuilt/Quillon.buildinfo" ||
  fail "the rebuild's record is not Debian $other's: $(grep X-Debian-Release "$rebuilt/Quillon.buildinfo")"

signed "$rebuilt/Quillon.exe" "$work/other-signed.exe"
said=$(verify "$work/other-signed.exe")
expect 0 "identical: this signed exe is this source" "$said"
expect 0 "rebuild: kept from an earlier check: out/rebuilt/$other_codename/win32" "$said"
expect 0 "built in: a bare Debian $other (out/rebuilt/$other_codename/win32)" "$said"

[ "$failures" = 0 ] || exit 1
echo "ok: a copy claiming to be Debian $other's build rebuilt in a real bare Debian $other and found to differ; that rebuild, signed, identical"
