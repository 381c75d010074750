# The Debian releases the project builds on (debian-releases.tsv), for
# scripts/bare-debian. Sourced by all.sh.

# The code name of a Debian release the project builds on, given by its
# number or its code name; fails for any other.
codename_of() {
  awk -F '\t' -v release="${1:-}" '!/^#/ && release != "" && ($1 == release || $2 == release) { print $2; found = 1 }
    END { exit !found }' "$repo/scripts/lib/debian-releases.tsv"
}
