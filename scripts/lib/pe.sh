# Reading Windows programs: whose toolchain linked one. Sourced by all.sh.

# Whose toolchain a binutils version (MAJOR.MINOR, as a PE header records
# it) is.
toolchain_of() {
  case $1 in
    2.40) echo "Debian 12's: MinGW-w64 GCC 12, binutils 2.40" ;;
    2.44) echo "Debian 13's: MinGW-w64 GCC 14, binutils 2.44" ;;
    *) echo "a toolchain neither Debian 12 nor 13 has" ;;
  esac
}

# The Debian release whose toolchain a binutils version is (12 or 13), or
# nothing for another.
debian_of_linker() {
  case $1 in
    2.40) echo 12 ;;
    2.44) echo 13 ;;
  esac
}
