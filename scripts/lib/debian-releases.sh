# The Debian releases the project builds on, for scripts/bare-debian.
# Sourced by all.sh.

# The code name of a Debian release the project builds on, given by its
# number or its code name; fails for any other.
codename_of() {
  case $1 in
    12 | bookworm) echo bookworm ;;
    13 | trixie) echo trixie ;;
    *) return 1 ;;
  esac
}
