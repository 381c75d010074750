#!/usr/bin/env bash
# Wine is told that no window manager runs on the virtual screens of
# scripts/wine-run, and to use the user's where wine-run is given a display:
# what a program run through wine-run reads of the X11 driver's Managed
# setting, both ways in the same run (Wine's own reg.exe as the program, on
# a virtual screen the test starts as the user's display).
#   wine_window_manager_test.sh ALL.SH
set -euo pipefail
source "$1"
trap stop_virtual_display EXIT
reg=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/reg.exe
failures=0

# What a program reads of Managed, run as wine-run runs it with the display
# given (none: wine-run's own screen).
managed_read_with_display() {
  DISPLAY=$1 "$repo/scripts/wine-run" "$reg" query "$wine_x11_settings" /v Managed 2>&1 | tr -d '\r' || true
}

on_its_own=$(managed_read_with_display "")
grep -Eq '^ +Managed +REG_SZ +N$' <<<"$on_its_own" ||
  { echo "FAILED: on wine-run's own screen, Wine was not told that no window manager runs: $on_its_own"; failures=1; }
start_virtual_display
on_the_users=$(managed_read_with_display "$DISPLAY")
grep -Eq '^ +Managed +REG_SZ +Y$' <<<"$on_the_users" ||
  { echo "FAILED: on the user's display, Wine was not told to use its window manager: $on_the_users"; failures=1; }
[ "$failures" = 0 ] || exit 1
echo "ok: Managed is N on wine-run's own screen, Y on the user's display"
