# Building the presets, and the window's caption as CMakeLists.txt sets it.
# Sourced by all.sh.

# The window's caption, as CMakeLists.txt sets it.
quillon_caption() {
  sed -n 's/^set(QUILLON_CAPTION "\(.*\)")$/\1/p' "$repo/CMakeLists.txt"
}

# Configures and builds the presets named (the release, the twin and the
# native tests when none is); stops at the first that fails, with errexit
# or without. The locale and time zone are fixed (the bytes depend on
# neither, and the record says so). Each Windows program gets its build-info
# record beside it (Quillon.buildinfo, see libexec/quillon_release/records.py).
build_all() {
  local presets=("$@") preset
  [ ${#presets[@]} -gt 0 ] || presets=(win32 win64 native)
  for preset in "${presets[@]}"; do
    (cd "$repo" && export LC_ALL=C.UTF-8 TZ=UTC && cmake --preset "$preset" >/dev/null &&
      cmake --build --preset "$preset" -j"$(nproc)") || return
    case $preset in
      win32 | win64) write_build_record "$preset" || return ;;
    esac
  done
}

# The build-info records (libexec/quillon_release/records.py).
build_record() {
  "${isolated_python[@]}" "$repo/scripts/libexec/build_record.py" "$@"
}

# Writes out/PRESET/Quillon.buildinfo, the record of the program just built
# from this checkout.
write_build_record() {
  build_record write "$1" "$repo/out/$1/Quillon.exe" "$repo/out/$1/Quillon.buildinfo"
}
