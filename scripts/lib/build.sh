# Building the presets, and the window's caption as CMakeLists.txt sets it.
# Sourced by all.sh.

# The window's caption, as CMakeLists.txt sets it.
quillon_caption() {
  sed -n 's/^set(QUILLON_CAPTION "\(.*\)")$/\1/p' "$repo/CMakeLists.txt"
}

# Configures and builds the presets named (the release, the twin and the
# native tests when none is); stops at the first that fails, with errexit
# or without.
build_all() {
  local presets=("$@") preset
  [ ${#presets[@]} -gt 0 ] || presets=(win32 win64 native)
  for preset in "${presets[@]}"; do
    (cd "$repo" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$(nproc)") || return
  done
}
