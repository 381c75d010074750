#!/usr/bin/env bash
# scripts/test, run by a user who is not root (and has no sudo) on a machine
# missing packages, ends before any build, naming what is missing; so does
# scripts/verify-release, as unproven (3), never a verdict, as it does for an
# error inside its own functions (/proc hidden, as root). Stand-ins
# first in PATH play the user and the machine: id says uid 1000, sudo
# refuses, dpkg-query knows no package; cmake and apt-get write down that
# they ran. It runs on a copy of scripts/, so that the checkout's own out/
# is never touched.
#   test_without_packages_test.sh REPO
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin" "$work/checkout"
cp -r "$repo/scripts" "$work/checkout/scripts"
real_id=$(command -v id)
printf '#!/bin/sh\n[ "$1" != -u ] || { echo 1000; exit 0; }\nexec %q "$@"\n' "$real_id" >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/sudo"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
for tool in cmake apt-get; do
  printf '#!/bin/sh\necho "%s $*" >>%q\nexit 1\n' "$tool" "$work/ran" >"$work/bin/$tool"
done
chmod +x "$work/bin"/*

# The stand-ins work: this shell sees a user without root.
[ "$(PATH=$work/bin:$PATH id -u)" = 1000 ] || fail "the stand-in id is not used: the test proves nothing"

status=0
said=$(PATH=$work/bin:$PATH timeout 120 bash "$work/checkout/scripts/test" 2>&1 </dev/null) || status=$?
[ "$status" != 0 ] || fail "scripts/test succeeded with every package missing: $said"
[ "$status" != 124 ] || fail "scripts/test was still running after 120 s"
grep -q '^missing: .*\bosslsigncode\b' <<<"$said" || fail "the missing packages are not named: $said"
[ ! -e "$work/ran" ] || fail "it went on after the failed install: $(tr '\n' ';' <"$work/ran")"

# scripts/verify-release so ends unproven (3), naming them: no verdict.
rm -f "$work/ran"
status=0
said=$(PATH=$work/bin:$PATH timeout 120 bash "$work/checkout/scripts/verify-release" "$work/copy.exe" 2>&1 \
  </dev/null) || status=$?
[ "$status" = 3 ] || fail "scripts/verify-release exited $status, not 3 (unproven), with every package missing: $said"
grep -q '^missing: .*\bosslsigncode\b' <<<"$said" || fail "verify-release did not name the missing packages: $said"
grep -q '^unproven: the check could not be started here' <<<"$said" || fail "verify-release did not say unproven: $said"
[ ! -e "$work/ran" ] || fail "verify-release went on after the failed install: $(tr '\n' ';' <"$work/ran")"

# An error inside one of the wrapper's functions, not a status it returns:
# with /proc hidden (a chroot without it), /dev/fd is gone, and the
# packages' listing cannot be read. As root only (a mount namespace).
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  status=0
  said=$(timeout 120 unshare --mount --propagation private bash -c 'mount -t tmpfs none /proc && exec bash "$@"' _ \
    "$work/checkout/scripts/verify-release" "$work/copy.exe" 2>&1 </dev/null) || status=$?
  grep -q '/dev/fd/[0-9]*: No such file or directory' <<<"$said" || fail "/dev/fd was not gone: the case proves nothing: $said"
  [ "$status" = 3 ] || fail "an error inside the wrapper's functions: exited $status, not 3: $said"
  grep -q '^unproven: the check could not be started here' <<<"$said" ||
    fail "an error inside the wrapper's functions: not unproven: $said"
else
  echo "(the error inside the wrapper's functions needs root for its mount namespace: not run)"
fi

[ "$failures" = 0 ] || exit 1
echo "ok: without root and with packages missing, scripts/test names them and ends before any build; scripts/verify-release names them and ends unproven"
