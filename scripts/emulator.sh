# How this machine runs 32-bit Windows programs, and QEMU's i386 user-mode
# emulator where its kernel refuses them. Sourced by common.sh.
#
# What this may change on the machine, and only where the kernel refuses
# 32-bit code and QUILLON_NO_EMULATOR is not set (the README says how to undo
# each): on Debian 12 an apt source for bookworm-backports, taken from the
# Debian archive apt already uses; the package qemu-user from there; and a
# binfmt_misc handler, quillon-i386, which a restart removes.

binfmt_dir=/proc/sys/fs/binfmt_misc
quillon_handler=quillon-i386
# The ELF header of an i386 executable or shared object, and which of its
# bits matter: the usual match for i386 binaries.
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
qemu_i386=/usr/bin/qemu-i386
# Older QEMUs take about a minute to start each Wine process (Debian 12's
# own is 7.2): too slow to be of use.
qemu_oldest_usable=10
backports_source=/etc/apt/sources.list.d/quillon-bookworm-backports.sources
# The key Debian's archive is signed with, where a source names none.
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
runs_32_bit_answer=$repo/out/wine/runs-32-bit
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
  output=$("$wine32_loader" --version 2>&1) || status=$?
  if [ "$status" -eq 0 ]; then
    if i386_handler >/dev/null; then remember_32_bit emulated; else remember_32_bit native; fi
  elif [ "$status" -eq 126 ] && grep -q "Exec format error" <<<"$output"; then
    remember_32_bit "$kernel_refuses, and no emulator is registered for it"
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

# "URI KEYRING" of the Debian archive that apt already uses for bookworm, from
# its deb822 sources or its one-line ones (commented or disabled ones aside);
# fails when there is none. A machine behind a mirror or proxy keeps it.
debian_bookworm_source() {
  local file found
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    found=$(awk -v default_key="$debian_keyring" '
      function flush() {
        if (printed) return
        if (enabled != "no" && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ / bookworm / && uri != "") {
          print uri, (key != "" ? key : default_key)
          printed = 1; exit
        }
        types = suites = uri = key = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { field = tolower($1); $1 = ""; sub(/^ +/, "") }
      field == "types:" { types = $0 }
      field == "suites:" { suites = $0 }
      field == "uris:" { split($0, uris, " "); uri = uris[1] }
      field == "signed-by:" { key = $0 }
      field == "enabled:" { enabled = tolower($0) }
      END { flush() }' "$file")
    [ -z "$found" ] || { echo "$found"; return 0; }
  done
  found=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk -v default_key="$debian_keyring" '
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == "bookworm") { print $i, default_key; exit }
    }')
  [ -n "$found" ] && echo "$found"
}

# Adds bookworm-backports to apt's sources where no enabled line names it
# yet, from the same archive as bookworm itself.
ensure_backports_source() {
  if grep -rqsE '^[[:space:]]*(deb[[:space:]]|Suites:).*bookworm-backports' \
    /etc/apt/sources.list /etc/apt/sources.list.d; then
    return 0
  fi
  local source uri key
  source=$(debian_bookworm_source) || { refuse_32_bit "apt uses no Debian archive for bookworm to take bookworm-backports from"; return 1; }
  read -r uri key <<<"$source"
  echo "adding bookworm-backports from $uri to apt's sources: $backports_source"
  printf '%s\n' 'Types: deb' "URIs: $uri" 'Suites: bookworm-backports' 'Components: main' \
    "Signed-By: $key" | as_root tee "$backports_source" >/dev/null
}

# QEMU 10 from bookworm-backports, that package alone.
install_qemu() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  if [ "$codename" != bookworm ]; then
    refuse_32_bit "QEMU $qemu_oldest_usable or later is not installed (this script installs it on Debian 12 only)"
    return 1
  fi
  ensure_backports_source || return 1
  echo "installing QEMU's i386 emulator (qemu-user) from bookworm-backports"
  as_root apt-get update -qq || { refuse_32_bit "apt-get update failed (above)"; return 1; }
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -t bookworm-backports qemu-user >/dev/null ||
    { refuse_32_bit "installing qemu-user from bookworm-backports failed (above)"; return 1; }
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
  if [ ! -e "$binfmt_dir/register" ]; then
    as_root mount -t binfmt_misc binfmt_misc "$binfmt_dir" || true
  fi
  if [ ! -e "$binfmt_dir/register" ]; then
    refuse_32_bit "binfmt_misc is not available to register an emulator"
    return 0
  fi
  usable_qemu || install_qemu || return 0
  if ! usable_qemu; then
    refuse_32_bit "$("$qemu_i386" --version 2>/dev/null | head -n 1) is older than $qemu_oldest_usable, too slow to use"
    return 0
  fi
  # F: the kernel opens the emulator now, so it works in any mount namespace.
  local refused
  if ! refused=$(printf ':%s:M::%s:%s:%s:F' "$quillon_handler" "$i386_magic" "$i386_mask" "$qemu_i386" |
    as_root tee "$binfmt_dir/register" 2>&1 >/dev/null); then
    refuse_32_bit "binfmt_misc refused the emulator's handler: ${refused:-no reason given}"
    return 0
  fi
  rm -f "$runs_32_bit_answer"
  if [ "$(how_32_bit_runs)" = emulated ]; then
    echo "32-bit programs: the kernel refuses them; QEMU's i386 emulator runs them (binfmt_misc handler $(i386_handler))"
  else
    echo "32-bit programs: $(how_32_bit_runs)"
  fi
}
