# What signing and checking a signature share. Sourced by all.sh.

# True where the installed osslsigncode fetches the revocation lists a
# certificate names while it verifies (2.9 does, 2.5 does not): it is then
# told not to (-ignore-crl: its -ignore-cdp fails a certificate that names
# a list), so that every version judges alike. (quillon_release/verify.py
# asks the same of it.)
osslsigncode_fetches_lists() {
  [[ $(osslsigncode verify --help 2>&1) == *-ignore-crl* ]]
}
