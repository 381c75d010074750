# Reading a signed copy's signature: its Authenticode envelope, its shape,
# its maker, the revocation of its chains (the programs in libexec/, run by
# Debian's own python3, which has python3-pefile and python3-asn1crypto).
# Sourced by all.sh.

# The system's roots, where no --ca is given.
system_roots=/etc/ssl/certs/ca-certificates.crt
# The bound on fetching every revocation list of a check, in seconds.
revocation_seconds=30

# The envelope of a signed file (pe_envelope.py).
envelope() {
  /usr/bin/python3 -B "$repo/scripts/libexec/pe_envelope.py" "$@"
}
# The signature held to the shape signing makes (signature_shape.py).
signature_shape() {
  /usr/bin/python3 -B "$repo/scripts/libexec/signature_shape.py" "$@"
}
# The revocation of the chains given (revocation.py).
revocation_of() {
  /usr/bin/python3 -B "$repo/scripts/libexec/revocation.py" "$@"
}

# A SHA-256 fingerprint as openssl x509 -fingerprint -sha256 prints it, with
# or without the colons and "sha256 Fingerprint=", in lower-case hex without
# colons; fails for anything else.
normal_fingerprint() {
  local hex=${1#*=}
  hex=${hex//:/}
  hex=${hex,,}
  [[ $hex =~ ^[0-9a-f]{64}$ ]] || return 1
  echo "$hex"
}

# The fingerprints of the certificates the maker publishes as allowed to
# sign releases (releases/signer.sha256), a line each; none until one is.
# Fails, naming the file and the line, where a line is not of its one form
# (signer_pins.py): a pin that cannot be read is never taken as none.
published_signers() {
  /usr/bin/python3 -B "$repo/scripts/libexec/signer_pins.py" "$repo/releases/signer.sha256"
}

# True where the installed osslsigncode fetches the revocation lists a
# certificate names while it verifies (2.9 does, 2.5 does not): it is then
# told not to (-ignore-crl: its -ignore-cdp fails a certificate that names
# a list), so that every version judges alike.
osslsigncode_fetches_lists() {
  [[ $(osslsigncode verify --help 2>&1) == *-ignore-crl* ]]
}
