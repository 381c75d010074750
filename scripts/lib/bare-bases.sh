# The bare Debians that scripts/bare-debian keeps, one a release, so that a
# run copies one in seconds instead of making it anew: a minimal debootstrap
# of the release's archive as it stood when it was made, with that
# archive's InRelease beside it, and the packages runs in it downloaded
# (CODENAME.archives). A base whose archive has moved on since is
# made anew (an install in it would upgrade its own packages, and it would
# no longer be a bare Debian of today). The first base made is recorded
# (machine-record.sh) and scripts/undo removes it. Sourced by all.sh.

# QUILLON_BARE_BASES: another folder for them (the tests' own).
default_bare_bases=/var/cache/quillon/bare
bare_bases=${QUILLON_BARE_BASES:-$default_bare_bases}

# The base of a release (its code name).
bare_base_of() {
  echo "$bare_bases/$1"
}

# What is kept of a base (ARRAY BASE: into the array named): the base, the
# one being made, its archive's InRelease and the packages downloaded for
# it; its lock beside them stays while runs may take it.
bare_base_files() {
  local -n bare_base_files_into=$1  # a name no caller's array has
  bare_base_files_into=("$2" "$2.new" "$2.InRelease" "$2.archives")
}

# True where PATH is the base of a release the project builds on: what the
# record may name.
is_bare_base() {
  local codename=${1#"$bare_bases"/}
  [ "$1" = "$bare_bases/$codename" ] && [[ $codename =~ ^[a-z]+$ ]] && codename_of "$codename" >/dev/null
}

# Links the packages (.deb files) of one apt archive folder into another
# (FROM TO), or copies them where the two are on different file systems;
# those TO has stay. Only whole ones: apt downloads into partial/, and
# moves a package out once its checksum is the index's.
share_debs() {
  local deb
  for deb in "$1"/*.deb; do
    [ -f "$deb" ] && [ ! -e "$2/${deb##*/}" ] || continue
    ln "$deb" "$2/" 2>/dev/null || cp "$deb" "$2/" || return
  done
}

# Fetches the release's InRelease from the archive (CODENAME URI OUT),
# bounded: what a base is kept against. apt's own downloader, from this
# machine's apt.
fetch_archive_release() {
  PATH=$PATH:/usr/lib/apt timeout 120 apt-helper download-file "$2/dists/$1/InRelease" "$3" >/dev/null 2>&1
}

# Why a bare Debian cannot be made here, in words; nothing where it can. It
# needs root (debootstrap, chroot, mounts) and a private mount namespace,
# which only a root that is a mount point gives: a chroot's is none. The
# one probe that scripts/test, scripts/bare-debian and every test that needs
# a bare Debian go by.
bare_debian_unavailable() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "a bare Debian needs root (debootstrap, chroot, mounts)"
  elif ! unshare --mount --propagation private true 2>/dev/null; then
    echo "a bare Debian cannot be made here: / cannot be made private (a chroot's root is no mount point), and it needs a private mount namespace"
  fi
}

# For a test that needs a bare Debian: exits 77 (CTest's skip), saying why,
# where none can be made. scripts/test's probe decides where it ran; the
# same probe, where CTest is run by hand.
skip_without_bare_debian() {
  local why=${QUILLON_NO_BARE_DEBIAN-$(bare_debian_unavailable)}
  [ -z "$why" ] || { echo "skipped: $why"; exit 77; }
}
