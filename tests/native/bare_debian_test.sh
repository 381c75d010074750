#!/usr/bin/env bash
# scripts/bare-debian, with stand-ins for debootstrap and for the chroot's
# test run, from a checkout that another user owns (sudo from a user's own)
# and whose path has a space: Ctrl-C during the making of the system and
# during the test run ends it within seconds, leaving no process, mount or
# tree; a KILL of the script at either step leaves no process and no mount
# namespace; a whole-run bound shorter than a step ends the run; its mounts
# are never seen outside it; a run to the end clones the commit; mounts left
# under its tree by another run stop it. The base it keeps is made once,
# recorded once, made anew where the archive has moved on, never left half
# made, and scripts/undo removes it, with the packages runs downloaded,
# which each run has from the runs before.
#   bare_debian_test.sh REPO
set -euo pipefail
repo=$1
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: needs root and unshare, as scripts/bare-debian does"
  exit 77
fi
# Inside a chroot whose root is no mount point (scripts/bare-debian's own),
# no mount namespace can be made private, and the script cannot run there.
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no private mount namespace can be made here (a chroot?), as scripts/bare-debian needs"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
checkout="$work/check out"
mkdir -p "$checkout"
cp -r "$repo/scripts" "$checkout/"
git -C "$checkout" init -q
git -C "$checkout" add -A
git -C "$checkout" -c user.name=test -c user.email=test@invalid commit -qm test
chown -R nobody "$checkout"
root="$checkout/out/bare/trixie"
stubs=$work/stubs
mkdir -p "$stubs"
# debootstrap ... TARGET URI: a tree with the folders the script mounts on.
cat >"$stubs/debootstrap" <<'STUB'
#!/bin/bash
target=${@: -2:1}
mkdir -p "$target"/{proc/sys/fs/binfmt_misc,sys,dev/pts,dev/shm,root,etc/dpkg/dpkg.cfg.d}
touch "$STUBS/debootstrap.started"
[ "$STUB_DEBOOTSTRAP" != hang ] || exec sleep 600
STUB
# chroot ROOT ...: writes down the mounts it sees under ROOT, its mount
# namespace and the packages in apt's archive folder, downloads one of its
# own there, then hangs or ends.
cat >"$stubs/chroot" <<'STUB'
#!/bin/bash
grep -c " $(printf '%s' "$1" | sed 's/ /\\\\040/g')/" /proc/self/mounts >"$STUBS/mounts-inside" || true
readlink /proc/self/ns/mnt >"$STUBS/mount-namespace"
ls "$1/var/cache/apt/archives" >"$STUBS/archives-inside"
echo "$RANDOM" >"$1/var/cache/apt/archives/downloaded-${RANDOM}${RANDOM}_1_all.deb"
touch "$STUBS/chroot.started"
[ "$STUB_CHROOT" != hang ] || exec sleep 600
STUB
# apt-helper download-file URI OUT: the archive's InRelease, as the test
# has it now.
cat >"$stubs/apt-helper" <<'STUB'
#!/bin/bash
cp "$STUBS/InRelease" "$3"
STUB
chmod +x "$stubs/debootstrap" "$stubs/chroot" "$stubs/apt-helper"
# The bases it keeps and its record: the test's own.
export QUILLON_BARE_BASES=$work/bases QUILLON_RECORD=$work/record
base=$QUILLON_BARE_BASES/trixie
archive_moves_on() { echo "InRelease $RANDOM $SECONDS" >"$stubs/InRelease"; }
archive_moves_on

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
mounts_outside() { grep -c " $(sed 's/ /\\\\040/g' <<<"$root")/" /proc/self/mounts || true; }

# Starts the script in a session of its own, as a terminal would run it.
# A hanging debootstrap needs a base to make: the archive has moved on.
run() {
  rm -f "$stubs"/*.started "$stubs/mounts-inside" "$stubs/mount-namespace" "$work/out"
  [ "$1" != hang ] || archive_moves_on
  # A shell's background job ignores SIGINT, and so would the script: a
  # terminal's foreground job does not.
  STUBS=$stubs STUB_DEBOOTSTRAP=$1 STUB_CHROOT=$2 PATH=$stubs:$PATH python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execv(sys.argv[1], sys.argv[1:])' "$checkout/scripts/bare-debian" 13 >"$work/out" 2>&1 </dev/null &
  session=$!
}
# Waits at most the seconds given for the script to end, and sets ended to
# its exit status, or to "still running".
ended_within() {
  ended="still running"
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$session" 2>/dev/null; then
      ended=0
      wait "$session" || ended=$?
      return
    fi
    sleep 0.1
  done
}
# What is left of a run: its processes, its mounts, its tree.
expect_nothing_left() {
  local left
  # Reaped or not (a zombie is gone but for its exit status).
  left=$(session_processes)
  [ -z "$left" ] || { fail "$1: processes left: $(ps -o pid=,pgid=,ppid=,stat=,comm= -p $left | tr '\n' ';')"; kill -KILL $left; }
  [ "$(mounts_outside)" = 0 ] || fail "$1: mounts left under the tree"
  [ ! -e "$root" ] || fail "$1: the tree is left"
  [ ! -e "$base.new" ] || fail "$1: a base half made is left"
}

# The processes of the script's session that are not yet reaped zombies.
session_processes() {
  ps -e -o sid=,pid=,stat= | awk -v s="$session" '$1 == s && $3 !~ /^Z/ { print $2 }'
}

# Runs the script with the stand-ins' modes given until the stand-in named
# has started (at most 30 seconds); fails, ending the run, where it never
# does.
run_until() {
  run $2
  for _ in $(seq 300); do [ ! -e "$stubs/$3.started" ] || return 0; sleep 0.1; done
  fail "$1: never reached: $(cat "$work/out")"
  kill -KILL -- "-$session" 2>/dev/null || true
  return 1
}

# interrupted while | stand-ins (debootstrap, chroot) | what it waits for
for case in "debootstrap|hang ok|debootstrap" "the test run|ok hang|chroot"; do
  IFS='|' read -r step modes started <<<"$case"
  run_until "$step" "$modes" "$started" || continue
  if [ "$started" = chroot ]; then
    [ "$(cat "$stubs/mounts-inside")" -ge 5 ] || fail "the test run saw $(cat "$stubs/mounts-inside") mounts, not 5 or more"
    [ "$(mounts_outside)" = 0 ] || fail "the chroot's mounts are seen outside it"
  fi
  kill -INT -- "-$session"
  ended_within 30
  [ "$ended" = 130 ] || fail "interrupted during $step: $ended after 30 s, not 130: $(tail -n 3 "$work/out")"
  [ "$ended" != "still running" ] || kill -KILL -- "-$session" 2>/dev/null || true
  expect_nothing_left "interrupted during $step"
done

# A KILL of the script itself, which no trap sees: everything it started
# ends with it, and the namespace that held the mounts goes (its files stay
# for the next run to remove).
for case in "debootstrap|hang ok|debootstrap" "the test run|ok hang|chroot"; do
  IFS='|' read -r step modes started <<<"$case"
  run_until "killed during $step" "$modes" "$started" || continue
  kill -KILL "$session"
  wait "$session" 2>/dev/null || true
  for _ in $(seq 300); do [ -n "$(session_processes)" ] || break; sleep 0.1; done
  left=$(session_processes)
  [ -z "$left" ] || { fail "killed during $step: processes left after 30 s: $(ps -o pid=,comm= -p $left | tr '\n' ';')"; kill -KILL $left; }
  if [ -s "$stubs/mount-namespace" ]; then
    namespace=$(cat "$stubs/mount-namespace")
    in_it=$(for p in /proc/[0-9]*; do [ "$(readlink "$p/ns/mnt" 2>/dev/null)" != "$namespace" ] || echo "${p#/proc/}"; done)
    [ -z "$in_it" ] || fail "killed during $step: processes still in the chroot's mount namespace: $in_it"
  fi
  [ "$(mounts_outside)" = 0 ] || fail "killed during $step: mounts left under the tree"
  rm -rf --one-file-system "$checkout/out"
done

# A whole-run bound shorter than the step it is in (the system's making,
# bounded by half an hour) ends the run, although unshare ignores TERM.
run_started=$SECONDS
QUILLON_BARE_SECONDS=2 run hang ok
ended_within 60
[ "$ended" != 0 ] && [ "$ended" != "still running" ] ||
  fail "a run bounded to 2 seconds with a hanging step: $ended after $((SECONDS - run_started)) s"
[ "$ended" != "still running" ] || kill -KILL -- "-$session" 2>/dev/null || true
grep -q "did not end within 2 seconds" "$work/out" || fail "the bound's end is not said: $(cat "$work/out")"
expect_nothing_left "a run past its whole bound"

# To the end: the commit of another user's checkout cloned and tested.
run ok ok
ended_within 60
[ "$ended" = 0 ] || fail "a whole run exited $ended: $(cat "$work/out")"
grep -q "== a clean clone of $(git -c safe.directory='*' -C "$checkout" rev-parse --short HEAD)" "$work/out" ||
  fail "no clone named: $(cat "$work/out")"
expect_nothing_left "a whole run"
[ -d "$base" ] && cmp -s "$stubs/InRelease" "$base.InRelease" || fail "a whole run kept no base with its archive's InRelease"

# The base kept: copied, not made, while the archive stands; made anew once
# it moves on; recorded once. The packages a run downloaded are there for
# the next, while the archive stands.
for archive in stands "moves on"; do
  [ "$archive" = stands ] || archive_moves_on
  kept_before=$(ls "$base.archives")
  run ok ok
  ended_within 60
  [ "$ended" = 0 ] || fail "a run while the archive $archive exited $ended: $(cat "$work/out")"
  if [ "$archive" = stands ]; then
    [ ! -e "$stubs/debootstrap.started" ] || fail "the base was made anew, though the archive stands"
    [ -n "$kept_before" ] && [ "$(cat "$stubs/archives-inside")" = "$kept_before" ] ||
      fail "the run had not the packages the one before it downloaded ($kept_before) but: $(cat "$stubs/archives-inside")"
  else
    [ -e "$stubs/debootstrap.started" ] || fail "the base was not made anew, though the archive moved on"
    grep -q "as its archive has moved on" "$work/out" || fail "its making anew is not said: $(cat "$work/out")"
    [ ! -s "$stubs/archives-inside" ] || fail "the packages of the archive before were kept: $(cat "$stubs/archives-inside")"
  fi
  [ "$(comm -13 <(echo "$kept_before") <(ls "$base.archives") | wc -l)" = 1 ] && [ -n "$(ls "$base.archives")" ] ||
    fail "what the run downloaded was not kept: before $kept_before, after $(ls "$base.archives")"
  expect_nothing_left "a run while the archive $archive"
done
recorded=$(bash "$checkout/scripts/libexec/machine-record" check "$QUILLON_RECORD" 2>&1 | grep -c "^bare-base	$base\$" || true)
[ "$recorded" = 1 ] || fail "the base is recorded $recorded times, not once: $(cat "$QUILLON_RECORD")"

# Another run's mount under the tree, in a mount namespace of this test's.
rm -f "$stubs"/*.started
said=$(unshare --mount --propagation private bash -c '
  mkdir -p "$1/proc" && mount -t tmpfs leftover "$1/proc" &&
  STUBS=$2 STUB_DEBOOTSTRAP=ok STUB_CHROOT=ok PATH=$2:$PATH "$3/scripts/bare-debian" 13 2>&1' \
  _ "$root" "$stubs" "$checkout") && fail "it ran over another run's mount: $said"
[[ $said == *"has mounts from another run"* ]] || fail "another run's mount: $said"
[ ! -e "$stubs/debootstrap.started" ] || fail "another run's mount: debootstrap ran"

# scripts/undo removes the base, and the folder of bases it made.
said=$("$checkout/scripts/undo" 2>&1) || fail "scripts/undo failed: $said"
[ ! -e "$QUILLON_BARE_BASES" ] || fail "scripts/undo left $(ls -A "$QUILLON_BARE_BASES"): $said"

[ "$failures" = 0 ] || exit 1
echo "ok: Ctrl-C ends it within seconds at either step, nothing left; a KILL leaves no process or namespace; the whole bound ends a hanging step; mounts unseen outside; another user's checkout cloned; a stale mount stops it; the base kept is copied while the archive stands, made anew when it moves on, recorded once and undone, and each run has the packages the runs before downloaded"
