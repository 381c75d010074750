#!/usr/bin/env bash
# Wine writes nothing into the user's home: a prefix made with the
# environment every Wine run here uses (scripts/lib/wine.sh) leaves the
# home it runs under empty. The control, in the same run: the same prefix
# made with Wine's menu builder left on fills that home with its menus,
# desktop entries and MIME folders, so the check sees them where they are.
#   wine_home_test.sh ALL.SH
set -euo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# What making a prefix leaves in a home of its own (NAME [OVERRIDES]):
# its paths, one a line. Fails where the prefix was not made (it says why).
left_in_home() (
  export HOME=$work/$1-home
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
  rm -rf "$HOME"
  mkdir -p "$HOME"
  wine_environment "$work/$1-prefix" 2>/dev/null
  [ -z "${2:-}" ] || WINEDLLOVERRIDES=$2
  ensure_wine_prefix >&2 || return
  find "$HOME" -mindepth 1 | sed "s|^$HOME/||" | sort
)
# The same, where making the prefix is the case's set-up: a prefix that was
# not made (wineboot once exited 53 here, at thirty entries on fifteen
# cores) is made once more, and a second failure fails the test.
made_and_left_in_home() {
  left_in_home "$@" || { echo "the $1 prefix was not made: once more" >&2; left_in_home "$@"; }
}

left=$(made_and_left_in_home ours) || { echo "FAILED: the prefix was not made"; exit 1; }
[ -z "$left" ] || { echo "FAILED: Wine wrote into the home: $left"; failures=$((failures + 1)); }
control=$(made_and_left_in_home control "mscoree,mshtml=") || { echo "FAILED: the control's prefix was not made"; exit 1; }
grep -qx '.local/share/applications' <<<"$control" ||
  { echo "FAILED: the control's menu builder wrote nothing into its home: the check proves nothing"; failures=$((failures + 1)); }
[ "$failures" = 0 ] || exit 1
echo "ok: nothing in the home; with the menu builder on, $(wc -l <<<"$control") paths there"
