#!/usr/bin/env bash
# scripts/libexec/own-user-namespace: the command runs as root with ids
# 0-65535 the same inside as outside (a file chowned to a system user there
# is that user's here; switching to nobody works); its status comes back;
# TERM ends it and what it runs; and where the kernel gives a user namespace
# a binfmt_misc of its own, a handler registered there is seen there and
# nowhere else.
#   own_user_namespace_test.sh REPO
set -euo pipefail
helper=$1/scripts/libexec/own-user-namespace
if [ "$(id -u)" -ne 0 ] || ! unshare --user true 2>/dev/null; then
  echo "skipped: needs root and user namespaces, as the round trips of the set-up do"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/own-user-namespace.XXXXXX")
marker=$work/asleep
started=""
trap '[ -z "$started" ] || kill -KILL "$started" 2>/dev/null || true; pkill -KILL -f "^$marker" || true; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Ids the same inside as outside.
said=$("$helper" bash -c 'id -u; touch "$1" && chown 42:42 "$1"; setpriv --reuid 65534 --regid 65534 --clear-groups id -u' \
  _ "$work/file") || fail "the command failed: $said"
[ "$(sed -n 1p <<<"$said")" = 0 ] || fail "the command did not run as root: $said"
[ "$(stat -c %u:%g "$work/file" 2>/dev/null)" = 42:42 ] ||
  fail "a file chowned to 42:42 inside is $(stat -c %u:%g "$work/file" 2>/dev/null) outside"
[ "$(sed -n 2p <<<"$said")" = 65534 ] || fail "switching to nobody inside did not work: $said"

# Its status comes back.
status=0
"$helper" sh -c 'exit 7' || status=$?
[ "$status" = 7 ] || fail "a command that exits 7 gave $status"

# TERM ends it, and the command: the marker names this run's sleep alone.
"$helper" bash -c 'exec -a "$1" sleep 600' _ "$marker" &
started=$!
for _ in $(seq 100); do pgrep -f "^$marker" >/dev/null && break; sleep 0.05; done
pgrep -f "^$marker" >/dev/null || fail "the command did not start"
kill -TERM "$started"
status=0
timeout 10 tail --pid="$started" -f /dev/null || fail "it did not end within ten seconds of TERM"
wait "$started" || status=$?
started=""
[ "$status" = 143 ] || fail "it ended $status on TERM, not 143"
for _ in $(seq 100); do pgrep -f "^$marker" >/dev/null || break; sleep 0.05; done
! pgrep -f "^$marker" >/dev/null || fail "the command still runs after TERM"

# A binfmt_misc of its own, where the kernel gives one (Linux 6.7 on).
if "$helper" --binfmt-misc; then
  handler=quillon-test-$$
  outside_before=$(ls /proc/sys/fs/binfmt_misc 2>&1 || true)
  inside=$("$helper" bash -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc &&
    echo ":$1:M::QUILLONTEST::/bin/true:" >/proc/sys/fs/binfmt_misc/register && ls /proc/sys/fs/binfmt_misc' _ "$handler") ||
    fail "a handler could not be registered in its own binfmt_misc: $inside"
  grep -qx "$handler" <<<"$inside" || fail "the handler registered inside is not seen there: $inside"
  outside=$(ls /proc/sys/fs/binfmt_misc 2>&1 || true)
  [ "$outside" = "$outside_before" ] && ! grep -qx "$handler" <<<"$outside" ||
    fail "the handler registered inside is seen outside: $outside"
else
  echo "(this kernel gives a user namespace no binfmt_misc of its own: that part is not run)"
fi

[ "$failures" = 0 ] || exit 1
echo "ok: root inside with ids 0-65535 as outside; its status back; TERM ends it whole; a handler inside its own binfmt_misc alone"
