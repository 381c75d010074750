#!/usr/bin/env bash
# scripts/wine-run ends the virtual screen it started on every way out, here
# a template that cannot be made (its lock is a folder). The screen has a
# size no other run uses, so that it can be told apart from theirs.
set -euo pipefail
wine_run=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir "$root/template.lock"
# Not a 32-bit image (no header at all), so it would run with 64-bit Wine.
head -c 512 /dev/zero >"$root/program.exe"
screen=641x479x24
if QUILLON_WINE_ROOT=$root QUILLON_SCREEN=$screen DISPLAY= "$wine_run" "$root/program.exe" 2>/dev/null; then
  echo "FAILED: wine-run succeeded without a template"
  exit 1
fi
if pgrep -f "Xvfb .*-screen 0 $screen" >/dev/null; then
  pkill -f "Xvfb .*-screen 0 $screen" || true
  echo "FAILED: wine-run left its virtual screen running"
  exit 1
fi
echo "ok: no virtual screen left behind"
