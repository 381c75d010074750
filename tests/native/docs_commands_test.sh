#!/usr/bin/env bash
# The commands the README and docs/ show in blocks marked as safe to run
# (```sh safe) work as written, from the checkout's root: a renamed script,
# option or preset turns them red, and so does a CTest filter that matches
# no test (the test presets fail where none runs). Each line runs on its
# own, bounded. Every other name the docs give must still be there too: a
# command, an option, a QUILLON_ variable, a preset, a test (docs_names.py),
# which a made-up doc naming one of each that is gone shows it sees; and
# the README shows the maker's certificate as releases/signer.sha256 has it.
#   docs_commands_test.sh REPO
set -euo pipefail
repo=$1
cd "$repo"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The lines of the safe blocks of the files given, as "FILE:LINE COMMAND".
safe_commands() {
  awk '/^```sh safe$/ { safe = 1; next } /^```/ { safe = 0; next }
       safe && NF { print FILENAME ":" FNR " " $0 }' "$@"
}
# Runs a command as a reader would paste it; true where it exits 0. The
# commands share one bound, inside CTest's, so that the test ends.
commands_end_at=$((SECONDS + 240))
works() {
  local left=$((commands_end_at - SECONDS))
  [ "$left" -gt 0 ] || { echo "no time was left of the commands' bound" >"$output"; return 1; }
  timeout "$left" bash -c "$1" >"$output" 2>&1 </dev/null
}
output=$(mktemp) stale_doc=$(mktemp)
trap 'rm -f "$output" "$stale_doc"' EXIT

# The runner itself sees a command that does not work.
! works "scripts/no-such-command --help" || fail "a missing script ran: the check proves nothing"

count=0
while IFS= read -r line; do
  where=${line%% *} command=${line#* }
  count=$((count + 1))
  works "$command" || fail "$where: $command: $(tail -n 3 "$output")"
done < <(safe_commands README.md docs/*.md)
[ "$count" -ge 9 ] || fail "only $count commands marked safe to run"

# Every name the docs give is still there.
names=$(dirname "$0")/docs_names.py
python3 "$names" "$repo" README.md docs/*.md >"$output" 2>&1 || fail "names the docs give that are gone: $(cat "$output")"
# A doc naming one of each kind that is gone: each is seen.
cat >"$stale_doc" <<'DOC'
Run `scripts/no-such-command` or `QUILLON_NO_SUCH_SETTING=1 scripts/test`.
```sh
scripts/verify-release Quillon.exe --no-such-option
ctest --preset native -R NoSuchTestAnywhere
ctest --preset no-such-preset
```
The `--no-such-flag` option, the entry `wine.no_such_suite` and the case `NoSuch.CaseAnywhere`.
DOC
python3 "$names" "$repo" "$stale_doc" >"$output" 2>&1 && fail "a doc of stale names passed: the check proves nothing"
for stale in scripts/no-such-command QUILLON_NO_SUCH_SETTING "scripts/verify-release --no-such-option" \
  NoSuchTestAnywhere "no preset no-such-preset" --no-such-flag wine.no_such_suite NoSuch.CaseAnywhere; do
  grep -qF -- "$stale" "$output" || fail "a doc naming $stale passed: $(cat "$output")"
done
# The README shows the maker's certificate as releases/signer.sha256 has it.
published=$(PYTHONPATH=$repo/scripts/libexec /usr/bin/python3 -B -c '
import sys
from quillon_release import pins
print(" ".join(pins.read(sys.argv[1])))' "$repo/releases/signer.sha256")
if [ -z "$published" ]; then
  grep -q '(`releases/signer.sha256`): none published yet' README.md ||
    fail "the README does not say that no signer's certificate is published"
fi
for fingerprint in $published; do
  grep -qi "$fingerprint" README.md || fail "the README does not show the maker's certificate $fingerprint"
done

# A CTest filter that matches nothing fails as the docs' commands run it.
! works "ctest --preset native -R NoSuchTestAnywhere" || fail "ctest with a filter matching no test exited 0"

[ "$failures" = 0 ] || exit 1
echo "ok: the $count commands the README and docs mark as safe to run work, and every name they give is there"
