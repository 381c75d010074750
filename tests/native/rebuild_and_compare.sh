#!/usr/bin/env bash
# Builds Quillon.exe again from a copy of the sources in another folder, and
# compares it byte for byte with the build under test: no link time, path or
# folder name may reach the image.
#   rebuild_and_compare.sh SOURCE_DIR PRESET EXE
set -euo pipefail
source_dir=$1 preset=$2 exe=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/elsewhere
mkdir -p "$copy"
# The sources as they stand, without any build or repository data.
tar -C "$source_dir" --exclude=./out --exclude=./.git -cf - . | tar -C "$copy" -xf -
(cd "$copy" && cmake --preset "$preset" >/dev/null &&
  cmake --build --preset "$preset" --target Quillon -j"$(nproc)" >/dev/null)

rebuilt=$copy/out/$preset/Quillon.exe
if cmp -s "$exe" "$rebuilt"; then
  echo "$preset: $(stat -c %s "$exe") bytes, the same from $copy, sha256 $(sha256sum "$exe" | cut -d' ' -f1)"
else
  echo "$preset: the rebuild in $copy differs from $exe; bytes that differ (offset, octal values):"
  cmp -l "$exe" "$rebuilt" | head -20 || true
  exit 1
fi
