#!/usr/bin/env bash
# scripts/verify-release on a signed copy of the other Debian's build: it
# asks a bare Debian of the release the copy's record (or linker) names to
# build this checkout, says each step with its time, compares with what
# that build gives and keeps it for the next check; where the bytes differ
# it names each package whose version is not the record's, and --here
# rebuilds nothing. The bare Debian is a stand-in (QUILLON_BARE_DEBIAN) that
# writes down how it was asked and hands back the program and record it is
# given; "the other Debian's build" is this build with that Debian's linker
# version in its header (2.44 for 13 on Debian 12, 2.40 for 12 on 13). It
# runs in a clone of the checkout, whose out/ it may fill.
#   verify_rebuild_test.sh REPO WORK
set -euo pipefail
repo=$1 work=$2
source "$(dirname "$0")/other_debian_fixture.sh"
build_record() { /usr/bin/python3 -I -B "$repo/scripts/libexec/build_record.py" "$@"; }

# "The other Debian's build"; and a build of this Debian with one byte of
# its code changed.
claiming_the_other_debian "$work/other.exe"
PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B - "$build" "$work/changed.exe" <<'PY'
import sys
from quillon_release.envelope import Image, with_checksum
image = Image(open(sys.argv[1], "rb").read())
data = bytearray(image.data)
data[image.pe.sections[0].PointerToRawData + 16] ^= 1
open(sys.argv[2], "wb").write(with_checksum(bytes(data)))
PY
for name in other changed; do
  rm -f "$work/$name-signed.exe"
  osslsigncode sign -pkcs12 "$p12" -readpass "$pin_file" -h sha256 -in "$work/$name.exe" \
    -out "$work/$name-signed.exe" >/dev/null
done
# Its record, as the other Debian's scripts/build would write it; one whose
# compiler is another version; and one of this Debian's for the changed
# build, with that compiler version too.
compiler=g++-mingw-w64-i686-win32
build_record write win32 "$work/other.exe" "$work/other.buildinfo" "$commit"
sed -i "s/^X-Debian-Release: .*/X-Debian-Release: $other ($other_codename)/" "$work/other.buildinfo"
sed "s/^ $compiler (= [^)]*)/ $compiler (= 99.0-stand-in)/" "$work/other.buildinfo" >"$work/moved.buildinfo"
build_record write win32 "$work/changed.exe" "$work/changed.buildinfo" "$commit"
sed -i "s/^ $compiler (= [^)]*)/ $compiler (= 99.0-stand-in)/" "$work/changed.buildinfo"
ours=$(sed -n "s/^ $compiler (= \\([^)]*\\)).*/\\1/p" "$work/other.buildinfo")
grep -q "^ $compiler (= 99.0-stand-in)" "$work/moved.buildinfo" || fail "the moved record names no other compiler"

# The stand-in bare Debian: hands back STAND_IN_EXE and STAND_IN_RECORD.
cat >"$work/bare-debian" <<EOF
#!/bin/sh
echo "\$*" >>"$work/calls"
echo "== making a bare Debian (stand-in)"
echo "== scripts/build \$3 in the stand-in"
kept="$clone/out/rebuilt/$other_codename/\$3"
mkdir -p "\$kept"
cp "\$STAND_IN_EXE" "\$kept/Quillon.exe"
cp "\$STAND_IN_RECORD" "\$kept/Quillon.buildinfo"
EOF
chmod +x "$work/bare-debian"
: >"$work/calls"
# What verify-release says of a copy, with the stand-in handing back EXE
# and RECORD: its status, then its words.
verify() {
  local exe=$1 record=$2 status=0 said
  shift 2
  said=$(QUILLON_BARE_DEBIAN=$work/bare-debian STAND_IN_EXE=$exe STAND_IN_RECORD=$record \
    "$clone/scripts/verify-release" "$@" --ca "$ca" --signer "$signer_sha256" 2>&1) || status=$?
  printf '%s\n%s\n' "$status" "$said"
}

# A copy of the other Debian's build, its record in releases/ by its hash:
# rebuilt there, identical; kept for the next check.
mkdir -p "$clone/releases"
cp "$work/other.buildinfo" "$clone/releases/test-other.buildinfo"
said=$(verify "$work/other.exe" "$work/other.buildinfo" "$work/other-signed.exe")
expect 0 "identical: this signed exe is this source" "$said"
expect 0 "built in: a bare Debian $other (out/rebuilt/$other_codename/win32)" "$said"
grep -Eq '^rebuild: +[0-9]+ s  making a bare Debian \(stand-in\)$' <<<"$said" || fail "no step said with its time: $said"
[ "$(cat "$work/calls")" = "$other --build win32" ] || fail "the bare Debian was asked: $(cat "$work/calls")"
said=$(verify "$work/other.exe" "$work/other.buildinfo" "$work/other-signed.exe")
expect 0 "rebuild: kept from an earlier check: out/rebuilt/$other_codename/win32" "$said"
[ "$(wc -l <"$work/calls")" = 1 ] || fail "the second check rebuilt again: $(cat "$work/calls")"
rm "$clone/releases/test-other.buildinfo"

# A tree with a change not committed: a bare Debian would build its commit
# alone, so nothing is rebuilt, and the verdict says why.
echo "a change" >>"$clone/README.md"
said=$(verify "$work/other.exe" "$work/other.buildinfo" "$work/other-signed.exe")
expect 3 "unproven: its toolchain is Debian $other's, and a rebuild in a bare Debian builds this checkout's last commit alone, but its tree has changes not committed" "$said"
[ "$(wc -l <"$work/calls")" = 1 ] || fail "a tree with changes was rebuilt elsewhere: $(cat "$work/calls")"
git -C "$clone" checkout -q README.md

# Its linker alone names the other Debian; --here rebuilds nothing.
rm -rf "$clone/out/rebuilt"
said=$(verify "$work/other.exe" "$work/other.buildinfo" "$work/other-signed.exe")
expect 0 "built in: a bare Debian $other" "$said"
said=$(verify "$work/other.exe" "$work/other.buildinfo" "$work/other-signed.exe" --here)
expect 1 "(without --here, verify-release rebuilds it in a bare Debian $other)" "$said"
[ "$(wc -l <"$work/calls")" = 2 ] || fail "--here rebuilt: $(cat "$work/calls")"

# A rebuild whose bytes differ, against a record whose compiler is another
# version: the package and both versions named.
rm -rf "$clone/out/rebuilt"
said=$(verify "$build" "$work/other.buildinfo" "$work/other-signed.exe" --record "$work/moved.buildinfo")
expect 3 "unproven: the packages that made its bytes have moved since" "$said"
expect 3 "is not this checkout's build in Debian $other either" "$said"
expect 3 "$compiler: 99.0-stand-in in its record, $ours in Debian $other now" "$said"
expect 3 "debootsnap --buildinfo=$work/moved.buildinfo" "$said"
# The same on this Debian: the record of the changed build names a
# compiler this machine does not have.
said=$(verify "$build" "$work/changed.buildinfo" "$work/changed-signed.exe" --record "$work/changed.buildinfo")
expect 3 "unproven: the packages that made its bytes have moved since" "$said"
expect 3 "$compiler: 99.0-stand-in in its record, $ours in this machine" "$said"
[ "$(wc -l <"$work/calls")" = 3 ] || fail "a copy of this Debian's build was rebuilt elsewhere: $(cat "$work/calls")"

[ "$failures" = 0 ] || exit 1
echo "ok: a copy of Debian $other's build rebuilt in a bare Debian $other (by its record, then by its linker), identical, kept for the next check; --here rebuilds nothing; a record's other compiler version named, there and here"
