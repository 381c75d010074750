#!/usr/bin/env bash
# Draws the banner: "Mirolet" in calligraphic lettering, 200 x 30 pixels.
# Needs ImageMagick and the URW Z003 font (Debian: imagemagick, fonts-urw-base35).
set -euo pipefail
cd "$(dirname "$0")"
convert -size 200x30 xc:white \
  -fill '#f4f0ff' -draw 'rectangle 0,0 199,29' \
  -font Z003-Medium-Italic -pointsize 26 -fill '#3a2a80' -gravity center \
  -annotate +0+1 'Mirolet' \
  -fill '#7a6ac0' -draw 'line 8,27 60,27' -draw 'line 140,27 192,27' \
  -strip -quality 90 banner.jpg
