# How this machine runs 32-bit Windows programs, and QEMU's i386 user-mode
# emulator where its kernel refuses them. Sourced by all.sh.
#
# What this may change on the machine, and only where the kernel refuses
# 32-bit code and QUILLON_NO_EMULATOR is not set, each written to the
# machine's record as it is made (machine-record.sh; scripts/undo reverses
# it): the package qemu-user, from Debian 13's own archive, or on Debian 12
# from bookworm-backports, whose apt source it adds from the Debian archive
# apt already uses (and takes away again when the install fails); binfmt_misc
# mounted, where it is not; and a binfmt_misc handler, quillon-i386, which a
# restart removes too.

binfmt_dir=/proc/sys/fs/binfmt_misc
# The handler's name. The kernel's handlers are shared by every mount of
# binfmt_misc, a bare Debian's too: a round trip of the set-up on a machine
# that has this one registered already registers its own under another
# name (QUILLON_HANDLER, quillon-i386-SOMETHING), so as to take away only
# its own.
quillon_handler=quillon-i386
[[ ${QUILLON_HANDLER:-} =~ ^quillon-i386-[a-z]+(-[a-z]+)*$ ]] && quillon_handler=$QUILLON_HANDLER
# The ELF header of an i386 executable or shared object, and which of its
# bits matter: the usual match for i386 binaries.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
qemu_i386=/usr/bin/qemu-i386
# Older QEMUs take about a minute to start each Wine process (Debian 12's
# own is 7.2): too slow to be of use.
qemu_oldest_usable=10
apt_sources=/etc/apt
backports_source=$apt_sources/sources.list.d/quillon-bookworm-backports.sources
# The key Debian's archive is signed with, where a source names none.
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
runs_32_bit_answer=$repo/out/wine/runs-32-bit
# Written when this checkout's run registered the handler itself: a run
# that removes the handler at its end (scripts/bare-debian) removes only one
# its own run registered, never one another run registered meanwhile.
registered_mark_path=out/wine/registered-$quillon_handler
kernel_refuses="no: this machine's kernel refuses 32-bit code"

# How this machine runs 32-bit Windows programs (32-bit Wine), found out once
# by running the 32-bit loader and remembered under out/:
#   native     the kernel runs 32-bit code itself
#   emulated   the kernel hands it to a binfmt_misc handler for i386 files
#              (QEMU's user-mode emulator)
#   no: why    neither; only the kernel's own refusal ("Exec format error")
#              makes ensure_32_bit_programs try an emulator
# An "emulated" answer is checked again each time: a restart loses handlers.
how_32_bit_runs() {
  if [ -f "$runs_32_bit_answer" ] &&
    { [ "$(cat "$runs_32_bit_answer")" != emulated ] || i386_handler >/dev/null; }; then
    cat "$runs_32_bit_answer"
    return
  fi
  local output status=0
  if [ ! -x "$wine32_loader" ]; then
    remember_32_bit "no: 32-bit Wine is not installed"
    return
  fi
  # Bounded: it answers at once, natively or emulated. Run by bash's exec,
  # which reports the kernel's refusal as it is (exit 126, "Exec format
  # error"); timeout's own exec would hand the file to /bin/sh instead.
  output=$(timeout 120 bash -c 'exec "$0" --version' "$wine32_loader" 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    if i386_handler >/dev/null; then remember_32_bit emulated; else remember_32_bit native; fi
  elif [ "$status" -eq 126 ] && grep -q "Exec format error" <<<"$output"; then
    remember_32_bit "$kernel_refuses, and no emulator is registered for it"
  elif [ "$status" -eq 124 ]; then
    remember_32_bit "no: 32-bit Wine did not answer within 120 seconds"
  else
    remember_32_bit "no: 32-bit Wine fails here (exit $status): $(head -n 1 <<<"$output")"
  fi
}

# Writes the answer whole, at once (a run started meanwhile reads the old
# one or the new, never an empty file), and prints it.
remember_32_bit() {
  mkdir -p "$(dirname "$runs_32_bit_answer")"
  printf '%s\n' "$1" >"$runs_32_bit_answer.$$"
  mv -f "$runs_32_bit_answer.$$" "$runs_32_bit_answer"
  printf '%s\n' "$1"
}

# How 32-bit programs run here, in the words the scripts print: "native" or
# "emulated i386"; empty when they cannot run.
describe_32_bit() {
  case "$(how_32_bit_runs)" in native) echo native ;; emulated) echo "emulated i386" ;; esac
}

# "yes" when 32-bit programs run here, natively or emulated, else "no".
can_run_32_bit() {
  case "$(how_32_bit_runs)" in native | emulated) echo yes ;; *) echo no ;; esac
}

# Prints the name of an enabled binfmt_misc handler that takes i386 ELF files
# (ours or one the machine had), and fails when there is none.
i386_handler() {
  local entry
  for entry in "$binfmt_dir"/*; do
    [ -f "$entry" ] || continue
    case "${entry##*/}" in register | status) continue ;; esac
    grep -qx enabled "$entry" 2>/dev/null || continue
    # The magic as the kernel keeps it, masked: ELF, 32-bit, and e_machine 3.
    grep -qE '^magic 7f454c4601[0-9a-f]{26}0300$' "$entry" 2>/dev/null || continue
    echo "${entry##*/}"
    return 0
  done
  return 1
}

# Remembers, and says, why 32-bit programs still cannot run here.
refuse_32_bit() {
  echo "32-bit programs: the kernel refuses them, and $1"
  remember_32_bit "$kernel_refuses, and $1" >/dev/null
}

# True when the emulator is there and new enough.
usable_qemu() {
  local major
  major=$("$qemu_i386" --version 2>/dev/null | sed -n 's/^qemu-i386 version \([0-9]*\)\..*/\1/p')
  [ -n "$major" ] && [ "$major" -ge "$qemu_oldest_usable" ]
}

# "URI KEYRING" of the first source apt uses for the suite given (bookworm,
# bookworm-backports, ...), as apt itself reads its sources (apt-get
# indextargets: "deb" entries only, neither commented nor disabled, in the
# files apt reads). Fails when there is none. A machine behind a mirror or
# proxy keeps it. The keyring is Debian's own, which signs every suite of
# its archive: apt does not say which keyring an entry names.
apt_source_for() {
  local uri
  uri=$(apt-get -o Dir::Etc::SourceList="$apt_sources/sources.list" \
    -o Dir::Etc::SourceParts="$apt_sources/sources.list.d" indextargets --no-release-info \
    --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' 2>/dev/null |
    awk -v suite="$1" '$1 == "deb" && $2 == suite { print $3; exit }')
  [ -n "$uri" ] && echo "${uri%/} $debian_keyring"
}

# Adds bookworm-backports to apt's sources where no enabled entry names it
# yet, from the same archive as bookworm itself. Says "added" when it did.
ensure_backports_source() {
  apt_source_for bookworm-backports >/dev/null && return 0
  local source uri key
  source=$(apt_source_for bookworm) || { refuse_32_bit "apt uses no Debian archive for bookworm to take bookworm-backports from"; return 1; }
  read -r uri key <<<"$source"
  echo "adding bookworm-backports from $uri to apt's sources: $backports_source" >&2
  record_change apt-source "$backports_source" || return
  printf '%s\n' 'Types: deb' "URIs: $uri" 'Suites: bookworm-backports' 'Components: main' \
    "Signed-By: $key" | as_root tee "$backports_source" >/dev/null
  echo added
}

# The major version of the qemu-user that apt would install now.
qemu_candidate_major() {
  apt-cache policy "$@" qemu-user 2>/dev/null |
    sed -n 's/^ *Candidate: \([0-9]*:\)\{0,1\}\([0-9]*\)\..*/\2/p'
}

# This machine's Debian release by its code name (bookworm, trixie).
debian_codename() {
  (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
}

# QEMU 10 or later, the package qemu-user alone (the emulator's
# metapackage, without what it recommends): from Debian 13's (or a later
# release's) own archive, or on Debian 12 from bookworm-backports. A source
# added for it goes again when the install fails.
install_qemu() {
  local codename added="" from target=() major
  codename=$(debian_codename)
  if [ "$codename" = bookworm ]; then
    added=$(ensure_backports_source) || return 1
    from=bookworm-backports target=(-t bookworm-backports)
  else
    from="${codename:-this release}'s own archive"
  fi
  if ! as_root apt-get update -qq; then
    qemu_not_installed "$added" "apt-get update failed (above)"
    return 1
  fi
  major=$(qemu_candidate_major "${target[@]}")
  if [ -z "$major" ] || [ "$major" -lt "$qemu_oldest_usable" ]; then
    qemu_not_installed "$added" "$from offers no QEMU $qemu_oldest_usable or later (qemu-user ${major:-none})"
    return 1
  fi
  echo "installing QEMU's i386 emulator (qemu-user) from $from"
  if ! install_purposes "${target[@]}" --no-install-recommends -- emulator; then
    qemu_not_installed "$added" "installing qemu-user from $from failed (above)"
    return 1
  fi
}

# After a failed install: takes the backports source away again where this
# run added it ("added"), and says why 32-bit programs still cannot run.
qemu_not_installed() {
  if [ -n "$1" ]; then
    as_root rm -f "$backports_source"
    forget_change apt-source "$backports_source"
    echo "took $backports_source away again"
  fi
  refuse_32_bit "$2"
}

# Where the kernel refuses 32-bit code, installs QEMU's i386 user-mode
# emulator and registers it for i386 files, unless a handler is there
# already or QUILLON_NO_EMULATOR is set. Says in one line what it did; where
# it cannot, how_32_bit_runs tells why.
ensure_32_bit_programs() {
  rm -f "$runs_32_bit_answer"
  case "$(how_32_bit_runs)" in "$kernel_refuses"*) ;; *) return 0 ;; esac
  if [ -n "${QUILLON_NO_EMULATOR:-}" ]; then
    refuse_32_bit "QUILLON_NO_EMULATOR is set: no emulator was installed or registered"
    return 0
  fi
  if ! can_be_root; then
    refuse_32_bit "registering an emulator needs root or sudo without a password"
    return 0
  fi
  set_up_emulator
}

# Mounts binfmt_misc where it is not, installs QEMU's i386 emulator where no
# usable one is there, and registers it for i386 files, whatever the kernel
# runs itself; where it cannot, says why (refuse_32_bit) and takes back what
# it did. Each change goes to the machine's record as it is made.
set_up_emulator() {
  # binfmt_misc is mounted first where it is not (where it is a module, the
  # mount loads it), so that nothing is installed where there would be no
  # way to register it; and unmounted again where no emulator comes of it.
  local mounted_here="" refused
  if [ ! -e "$binfmt_dir/register" ]; then
    record_change mount "$binfmt_dir" || return 0
    if as_root mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null; then
      mounted_here=yes
    else
      forget_change mount "$binfmt_dir"
    fi
  fi
  if [ ! -e "$binfmt_dir/register" ]; then
    refuse_32_bit "this kernel has no binfmt_misc to register an emulator with (it could not be mounted)"
    return 0
  fi
  local usable=yes
  { usable_qemu || install_qemu; } || usable=""
  if [ -n "$usable" ] && ! usable_qemu; then
    refuse_32_bit "$("$qemu_i386" --version 2>/dev/null | head -n 1) is older than $qemu_oldest_usable, too slow to use"
    usable=""
  fi
  if [ -z "$usable" ]; then
    unmount_binfmt_misc "$mounted_here"
    return 0
  fi
  record_change binfmt-handler "$quillon_handler" || return 0
  # F: the kernel opens the emulator now, so it works in any mount namespace.
  if ! refused=$(printf ':%s:M::%s:%s:%s:F' "$quillon_handler" "$i386_magic" "$i386_mask" "$qemu_i386" |
    as_root tee "$binfmt_dir/register" 2>&1 >/dev/null); then
    forget_change binfmt-handler "$quillon_handler"
    unmount_binfmt_misc "$mounted_here"
    refuse_32_bit "binfmt_misc refused the emulator's handler: ${refused:-no reason given}"
    return 0
  fi
  mkdir -p "$(dirname "$repo/$registered_mark_path")"
  date -u '+%Y-%m-%d %H:%M:%S UTC' >"$repo/$registered_mark_path"
  rm -f "$runs_32_bit_answer"
  if [ "$(how_32_bit_runs)" = emulated ]; then
    echo "32-bit programs: QEMU's i386 emulator runs them (binfmt_misc handler $(i386_handler))"
  else
    echo "32-bit programs: $(how_32_bit_runs)"
  fi
}

# Unmounts binfmt_misc again where this run mounted it ("yes"), taking it off
# the record.
unmount_binfmt_misc() {
  [ -n "$1" ] || return 0
  as_root umount "$binfmt_dir" || return 0
  forget_change mount "$binfmt_dir"
}
