# Rebuilding a Windows program in a bare Debian of another release, for
# scripts/verify-release: through scripts/bare-debian --build, which keeps
# the program and its build-info record in out/rebuilt/CODENAME/PRESET/.
# Sourced by all.sh.

# What runs the bare Debian: scripts/bare-debian (the tests put a stand-in).
bare_debian_command=${QUILLON_BARE_DEBIAN:-$repo/scripts/bare-debian}

# This machine's Debian release (12, 13, ...).
this_debian() {
  (. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
}

# The code name of a Debian release the project builds on, given by its
# number or its code name; fails for any other.
codename_of() {
  case $1 in
    12 | bookworm) echo bookworm ;;
    13 | trixie) echo trixie ;;
    *) return 1 ;;
  esac
}

# The folder a rebuild of PRESET in Debian RELEASE is kept in.
rebuilt_folder() {
  echo "$repo/out/rebuilt/$(codename_of "$1")/$2"
}

# True where out/rebuilt holds a rebuild of this very commit (RELEASE
# PRESET): its record names it, and the working tree has no change.
rebuild_is_current() {
  local folder commit
  folder=$(rebuilt_folder "$1" "$2")
  commit=$(source_commit)
  [ -f "$folder/Quillon.exe" ] && [ -f "$folder/Quillon.buildinfo" ] && [[ $commit != *" "* ]] &&
    [ "$(build_record get "$folder/Quillon.buildinfo" X-Source-Commit)" = "$commit" ]
}

# Rebuilds PRESET in a bare Debian RELEASE, its whole log in LOG; says each
# step as it starts, with the seconds since the rebuild began. The rebuild
# ends (and cleans up, as bare-debian does) if this script ends: by a
# signal it traps, or killed outright (its parent-death signal).
rebuild_in_debian() {
  local release=$1 preset=$2 log=$3 started=$SECONDS shown=0 status=0 steps step
  : >"$log"
  setpriv --pdeathsig TERM -- "$bare_debian_command" "$release" --build "$preset" >"$log" 2>&1 &
  rebuilder=$!
  while :; do
    mapfile -t steps < <(grep '^== ' "$log" || true)
    for step in "${steps[@]:$shown}"; do
      printf 'rebuild: %5d s  %s\n' $((SECONDS - started)) "${step#== }"
    done
    shown=${#steps[@]}
    kill -0 "$rebuilder" 2>/dev/null || break
    sleep 1
  done
  wait "$rebuilder" || status=$?
  rebuilder=""
  printf 'rebuild: %5d s  ended with status %d\n' $((SECONDS - started)) "$status"
  return $status
}

# Ends a rebuild still running (a trap's clean-up): bare-debian cleans up
# after a TERM.
end_rebuild() {
  [ -n "${rebuilder:-}" ] || return 0
  kill -TERM "$rebuilder" 2>/dev/null || true
  wait "$rebuilder" 2>/dev/null || true
  rebuilder=""
}

# Where a RECORD is given and a BUILT record differs from it in a package's
# version, says so, a line each, naming where the build was (WHERE): the
# package Debian now serves that the release was not built with.
packages_moved() {
  local moved
  [ -n "$1" ] && [ -f "$2" ] || return 0
  moved=$(build_record compare "$1" "$2" "its record" "$3") && return 0
  echo "the packages that made its bytes (${1#"$repo"/}) are not those of $3:"
  sed 's/^/  /' <<<"$moved"
}
