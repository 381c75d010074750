# Reading Windows programs: whose toolchain linked one. Sourced by all.sh.

# The Debian release whose toolchain a binutils version (MAJOR.MINOR, as a
# PE header records it) is: 12 or 13, or nothing for another.
debian_of_linker() {
  case $1 in
    2.40) echo 12 ;;
    2.44) echo 13 ;;
  esac
}

# Whose toolchain a binutils version is, in words.
toolchain_of() {
  case $(debian_of_linker "$1") in
    12) echo "Debian 12's: MinGW-w64 GCC 12, binutils $1" ;;
    13) echo "Debian 13's: MinGW-w64 GCC 14, binutils $1" ;;
    *) echo "a toolchain neither Debian 12 nor 13 has" ;;
  esac
}
