#!/usr/bin/env bash
# A Wine prefix that is not made in time is removed, never marked ready for
# later runs to reuse (scripts/common.sh, ensure_wine_prefix). wineboot is a
# stand-in that starts the prefix and then hangs.
set -euo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
can_run_32_bit() { echo no; }
cat >"$work/wineboot-hangs" <<'STUB'
#!/bin/sh
mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/system.reg" && exec sleep 30
STUB
chmod +x "$work/wineboot-hangs"
wine64_loader=$work/wineboot-hangs
prefix_making_seconds=62  # wineboot gets two seconds
wine_environment "$work/prefix"
if ensure_wine_prefix 2>/dev/null; then
  echo "FAILED: a prefix whose wineboot hung was taken as made"
  exit 1
fi
if [ -e "$work/prefix" ]; then
  echo "FAILED: the half-made prefix stayed: $(ls -A "$work/prefix" | tr '\n' ' ')"
  exit 1
fi
echo "ok: the half-made prefix was removed"
