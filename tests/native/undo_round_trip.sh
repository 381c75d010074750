#!/usr/bin/env bash
# The machine put back exactly. Run as root in a bare Debian (scripts/
# bare-debian 12|13 --round-trip), never on a machine of anyone's: it
# installs one of the project's packages by hand, records the machine's
# state, makes every change the scripts make (the packages of every
# purpose, the i386 architecture, the zh_CN locale, and the emulator's
# set-up: an apt source on Debian 12, qemu-user, binfmt_misc mounted and the
# handler), records the state again, then runs scripts/undo: --dry-run, a
# run interrupted (Ctrl-C) during its first apt step, one killed during its
# next, the run that completes it, and a run that finds nothing left. The
# state after must be the state before, but for the differences allowed
# below, each with its reason; the package installed by hand must still be
# there, marked as the user's. Then, with a purpose of one i386 library
# installed and an i386 package installed by hand since, the undo leaves
# the i386 architecture, naming that package. The file system after the
# undo is compared with before, path by path, too.
#
# With --fewest, every case with the fewest packages: the purposes but the
# one of Wine and X (run: 346 packages more in Debian 13), and the changes
# the scripts make for it taken by the same code with smaller packages:
# googletest's upgrade through libgtest-dev, the i386 architecture through
# one small i386 library, and the zh_CN locale set up as for Wine.
#   undo_round_trip.sh [--fewest]
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd -P)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
by_hand=cmake
case "${1:-}" in
  "") fewest="" ;;
  --fewest) fewest=yes ;;
  *) echo "usage: undo_round_trip.sh [--fewest]" >&2; exit 2 ;;
esac

# The machine's state, a section each, as scripts/undo must leave it.
machine_state() {
  local file
  echo "== packages: status, name, version, mark"
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' |
    awk -v native="$(dpkg --print-architecture)" '
      NR == FNR { auto[$1] = 1; next }
      $1 != "un" {
        short = $2; sub(":" native "$", "", short)
        print $1, $2, $3, ($2 in auto || short in auto) ? "auto" : "manual"
      }' <(apt-mark showauto) - | sort -k2
  echo "== foreign architectures"
  dpkg --print-foreign-architectures
  echo "== apt's sources"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*; do
    [ ! -f "$file" ] || echo "$file $(sha256sum <"$file" | cut -d' ' -f1)"
  done
  echo "== /etc/locale.gen"
  if [ -f /etc/locale.gen ]; then grep -v '^#' /etc/locale.gen | grep -v '^$' || echo "(no locale enabled)"; else echo "(none)"; fi
  echo "== generated locales"
  locale -a 2>/dev/null | sort
  echo "== binfmt_misc"
  if [ -e /proc/sys/fs/binfmt_misc/register ]; then
    # Another round trip's, beside this one, is not this machine's.
    find /proc/sys/fs/binfmt_misc -mindepth 1 -maxdepth 1 ! -name register ! -name status -printf '%f\n' |
      awk -v own="${QUILLON_HANDLER:-}" '!/^quillon-i386-round-trip-/ || $0 == own { print "handler", $0 }' | sort
    echo mounted
  else
    echo "not mounted"
  fi
}

# Every path of the file system, a line each, but the round trip's own (its
# folder, the checkout) and the state apt and dpkg keep of their own doing
# (their lists, caches, logs and databases, which a purge rightly leaves
# changed): after the undo, every other path is as it was.
file_system() {
  find / -xdev \( -path "$work" -o -path "$repo" -o -path /var/lib/apt -o -path /var/cache/apt \
    -o -path /var/lib/dpkg -o -path /var/log -o -path /var/cache/debconf \) -prune -o -print | sort
}

# The paths allowed to differ after the undo (regular expressions), each
# with its reason.
allowed_paths=(
  # A package's maintainer scripts add its system group (softhsm2's), which
  # its purge leaves, as Debian's policy has it for system users and groups;
  # adduser keeps the file it changed as FILE- and leaves its lock in /run.
  '^/etc/(passwd|group|shadow|gshadow)-$'
  '^/run/adduser$'
  # Debian 13's netbase, which the set-up pulls in, writes the machine's
  # /etc/hosts where there is none (a bare Debian has none; a machine has
  # one), a file no package owns and its purge leaves.
  '^/etc/hosts$'
  # mount's own record of mounts (libmount's /run/mount), made when the
  # emulator's set-up mounts binfmt_misc where the round trip has none of
  # its own: state of the running system, in /run, which is a tmpfs on a
  # machine and goes at the next boot (a bare Debian's /run is on its disk).
  '^/run/mount(/.*)?$'
)

# The differences allowed between the state before and after: a diff line
# each (a regular expression), with its reason.
allowed=(
  # The install upgraded it; the undo keeps it so, as a downgrade would take
  # back fixes, and says so.
  '^[<>] ii googletest '
)

# TEXT without its lines that match any of the PATTERNS allowed.
without_allowed() {
  local text=$1 pattern
  shift
  for pattern in "$@"; do text=$(grep -Ev "$pattern" <<<"$text" || true); done
  printf '%s\n' "$text"
}

# A package of the name given, made here (NAME VERSION [FIELD: VALUE ...]):
# its .deb's path.
made_package() {
  local name=$1 version=$2 field
  shift 2
  mkdir -p "$work/$name/DEBIAN"
  {
    printf 'Package: %s\nVersion: %s\nArchitecture: all\n' "$name" "$version"
    printf 'Maintainer: round trip <root@localhost>\nDescription: made by the round trip\n'
    for field in "$@"; do echo "$field"; done
  } >"$work/$name/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$work/$name" "$work/$name.deb" >/dev/null
  echo "$work/$name.deb"
}

# What dpkg has done here before the round trip: the count of packages it
# installs is dpkg's own, from its log.
dpkg_log_before=$({ wc -l </var/log/dpkg.log; } 2>/dev/null || echo 0)

echo "== installing $by_hand and locales by hand, a locale made with localedef, and googletest older than the archive's (at $SECONDS s)"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$by_hand" locales >/dev/null
localedef -i fr_FR -c -f UTF-8 fr_FR.UTF-8
# The install needs libgtest-dev, which needs the archive's googletest
# exactly: apt upgrades this one.
dpkg -i "$(made_package googletest 0.1)" >/dev/null
machine_state >"$work/before"
file_system >"$work/paths-before"
echo "== the machine before (but for its packages: $(grep -c '^ii ' "$work/before") installed) (at $SECONDS s)"
sed -n '/^== foreign/,$p' "$work/before"

echo "== the scripts' changes$([ -z "$fewest" ] || echo ", with the fewest packages") (at $SECONDS s)"
# The scripts' own purposes, and with --fewest a purpose of the round
# trip's own in place of Wine's.
cat "$repo/scripts/lib/packages.control" >"$work/packages.control"
purposes=(build run signing test bare)
if [ -n "$fewest" ]; then
  printf '%s\n' '' 'Package: quillon-fewest-deps' \
    'Description: in place of Wine'\''s: googletest, which the install upgrades, and one small i386 library' \
    'Depends: libgtest-dev, libgcc-s1:i386' >>"$work/packages.control"
  purposes=(build fewest signing test bare)
fi
# shellcheck source=../../scripts/lib/all.sh
(source "$repo/scripts/lib/all.sh" && packages_control=$work/packages.control &&
  ensure_packages "${purposes[@]}" && { [ -z "$fewest" ] || ensure_zh_cn_locale; } && set_up_emulator &&
  say_machine_changes 0) | tee "$work/changes-said"
grep -q 'googletest upgraded from 0.1 to ' "$work/changes-said" || fail "the run did not name googletest as upgraded"
machine_state >"$work/installed"
echo "== the record (at $SECONDS s)"
cut -c1-160 /var/lib/quillon/record
echo "== after the installs, against before (at $SECONDS s)"
diff "$work/before" "$work/installed" | grep '^[<>]' | grep -v '^> ii ' || true
echo "(and $(diff "$work/before" "$work/installed" | grep -c '^> ii ') packages installed)"
grep -q "^ii $by_hand .* manual$" "$work/installed" || fail "$by_hand is not marked as installed by hand"
grep -q "^handler ${QUILLON_HANDLER:-quillon-i386}\$" "$work/installed" || fail "the emulator's handler was not registered"

# A record cut short, or with a line changed, is refused, and nothing is
# changed.
cp -p /var/lib/quillon/record "$work/record"
for damage in "truncate -s -20" "sed -i s/commented/absent/"; do
  echo "== scripts/undo with its record damaged ($damage) (at $SECONDS s)"
  $damage /var/lib/quillon/record
  status=0
  said=$("$repo/scripts/undo" 2>&1) || status=$?
  echo "$said" | cut -c1-300
  [ "$status" = 2 ] && grep -q "not as the scripts wrote it" <<<"$said" ||
    fail "scripts/undo took a damaged record ($damage): exit $status"
  cmp -s "$work/installed" <(machine_state) || fail "scripts/undo changed the machine with a damaged record ($damage)"
  cp -p "$work/record" /var/lib/quillon/record
done

echo "== scripts/undo --dry-run (at $SECONDS s)"
"$repo/scripts/undo" --dry-run | cut -c1-300
cmp -s "$work/installed" <(machine_state) || fail "--dry-run changed the machine"

# Runs scripts/undo in a session of its own, as at a terminal, and sends its
# process group SIGNAL once it starts an apt purge (a command started in the
# background would ignore SIGINT from its start: env restores it). Fails
# unless it exits with STATUS and leaves changes in the record.
interrupt_undo() {
  local signal=$1 expected=$2 undo status=0 left
  setsid env --default-signal=INT "$repo/scripts/undo" >"$work/interrupted" 2>&1 &
  undo=$!
  for _ in $(seq 600); do grep -q '^  purge' "$work/interrupted" && break; sleep 0.1; done
  kill "-$signal" -- "-$undo"
  wait "$undo" || status=$?
  cut -c1-300 "$work/interrupted"
  [ "$status" = "$expected" ] || fail "the undo sent $signal exited $status, not $expected"
  left=$(grep -cv '^#' /var/lib/quillon/record 2>/dev/null || true)
  [ "${left:-0}" -gt 0 ] || fail "the undo sent $signal left no change for the next run"
}
echo "== scripts/undo, interrupted (Ctrl-C) in its first apt step (at $SECONDS s)"
interrupt_undo INT 130
echo "== scripts/undo, killed (KILL) in its next apt step (at $SECONDS s)"
interrupt_undo KILL 137

echo "== scripts/undo, completing it (at $SECONDS s)"
"$repo/scripts/undo" | tee "$work/undo-said" | cut -c1-300
grep -q '^  upgraded since the scripts installed their packages, and kept: googletest 0.1 -> ' "$work/undo-said" ||
  fail "the undo's last lines did not name googletest as upgraded and kept"
grep -q '^undone: the machine is as the scripts found it' "$work/undo-said" &&
  fail "the undo said the machine is as the scripts found it, with googletest upgraded"
[ ! -e /var/lib/quillon ] || fail "the record is still there: $(ls -A /var/lib/quillon)"
echo "== scripts/undo again (at $SECONDS s)"
said=$("$repo/scripts/undo")
echo "$said"
grep -q '^nothing to undo' <<<"$said" || fail "a second undo did not say it had nothing to do"

machine_state >"$work/after"
echo "== after the undo, against before (at $SECONDS s)"
differences=$(diff "$work/before" "$work/after" | grep '^[<>]' || true)
differences=$(without_allowed "$differences" "${allowed[@]}")
if [ -n "$differences" ]; then
  fail "the undo left the machine other than before:"
  echo "$differences"
else
  echo "(none)"
fi
grep -q "^ii $by_hand .* manual$" "$work/after" || fail "$by_hand, installed by hand, did not survive as the user's"

# Path by path: what differs but the files of the upgrade the undo keeps.
echo "== the file system after the undo, path by path, against before (at $SECONDS s)"
file_system >"$work/paths-after"
dpkg -L googletest | sort >"$work/kept-upgrade"
{ diff "$work/paths-before" "$work/paths-after" || true; } | sed -n 's/^[<>] //p' | sort -u >"$work/paths-differing"
# The control, in the same run: the files the kept upgrade brought are
# among the differences, so the comparison sees a path that is new.
[ -n "$(comm -12 "$work/paths-differing" "$work/kept-upgrade")" ] ||
  fail "the comparison did not see the files of the kept upgrade: it proves nothing"
paths=$(comm -23 "$work/paths-differing" "$work/kept-upgrade")
paths=$(without_allowed "$paths" "${allowed_paths[@]}")
if [ -n "$paths" ]; then
  fail "the undo left paths other than before ($(wc -l <<<"$paths")):"
  head -n 40 <<<"$paths"
else
  echo "(none but googletest's, upgraded and kept: $(wc -l <"$work/kept-upgrade") paths, and those allowed above)"
fi

# The i386 architecture stays where a package installed by hand since needs
# it, with what that package needs. The architecture comes, as the scripts
# add it for any purpose that names an i386 package (wine32:i386 among
# them), with the smallest such purpose: the round trip's own, of one small
# i386 library, through the same ensure_packages.
i386_by_hand=zlib1g:i386
printf '%s\n' 'Package: quillon-i386-deps' 'Description: one small i386 library, for the round trip' \
  'Depends: libgcc-s1:i386' >"$work/i386.control"
echo "== a purpose of one i386 library, then $i386_by_hand by hand, then scripts/undo (at $SECONDS s)"
(source "$repo/scripts/lib/all.sh" && packages_control=$work/i386.control && ensure_packages i386) >/dev/null
dpkg --print-foreign-architectures | grep -qx i386 || fail "the purpose of an i386 library did not add the i386 architecture"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$i386_by_hand" >/dev/null
said=$("$repo/scripts/undo")
grep -i 'i386' <<<"$said" | cut -c1-300
grep -q "leaving the i386 architecture: .*\b$i386_by_hand\b" <<<"$said" ||
  fail "scripts/undo did not name $i386_by_hand as what keeps the i386 architecture"
dpkg --print-foreign-architectures | grep -qx i386 || fail "the i386 architecture went, though $i386_by_hand needs it"
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$i386_by_hand")" = "ii " ] || fail "$i386_by_hand went"
[ ! -e /var/lib/quillon ] || fail "the record is still there: $(ls -A /var/lib/quillon)"

# An install that would remove a package the machine has stops before
# anything is installed, naming it.
# Both with the smallest purpose's packages (debootstrap).
echo "== a package by hand that conflicts with debootstrap, then the scripts' bare packages (at $SECONDS s)"
dpkg -i "$(made_package quillon-round-trip-conflicting 1 'Conflicts: debootstrap')" >/dev/null
machine_state >"$work/before-conflict"
status=0
said=$(source "$repo/scripts/lib/all.sh" && ensure_packages bare 2>&1) || status=$?
echo "$said" | grep -v '^debconf' | cut -c1-300
[ "$status" != 0 ] && grep -q 'would remove packages this machine has: quillon-round-trip-conflicting' <<<"$said" ||
  fail "the install did not stop, naming the package it would remove (exit $status)"
cmp -s "$work/before-conflict" <(machine_state) || fail "the install that had to stop changed the machine"
[ ! -e /var/lib/quillon ] || fail "the install that had to stop left a record: $(cat /var/lib/quillon/record)"
dpkg -P quillon-round-trip-conflicting >/dev/null

# What a package installed by hand since recommends stays with it.
echo "== the scripts' bare packages, then a package by hand that recommends debootstrap, then scripts/undo (at $SECONDS s)"
(source "$repo/scripts/lib/all.sh" && ensure_packages bare) >/dev/null
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(made_package quillon-round-trip-recommending 1 \
  'Recommends: debootstrap')" >/dev/null
"$repo/scripts/undo" | cut -c1-300
for package in quillon-round-trip-recommending debootstrap; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] || fail "$package went with the undo"
done

echo "packages installed into this bare Debian: $(tail -n +"$((dpkg_log_before + 1))" /var/log/dpkg.log 2>/dev/null | grep -c ' install ')"
[ "$failures" = 0 ] || exit 1
echo "ok: the machine is as it was before the scripts' changes, $by_hand, a locale made by hand and an upgrade kept with it; an install that would remove a package stops first; what a package installed since recommends stays"
