# Throw-away signers for the signing tests, made at test time in the folder
# given ($1), with their own public-key infrastructure on the loopback
# address (pki_server.py, ended by stop_pki_server or after ten minutes):
#   - a CA for code signing (ca.pem) and one for time-stamps (tsa-ca.pem),
#     each with its revocation list served there, named by every
#     certificate it issues;
#   - the maker's code-signing certificate (good for two days; signer.pem,
#     and its chain to the root in signer-chain.pem), with its key twice:
#     on a SoftHSM token of that folder's own (the way a maker holds it,
#     reached through PKCS#11), and in a PKCS#12 file;
#   - a second certificate of the same CA (another trusted signer), a third
#     that the CA has revoked for key compromise, and a fourth of an ECDSA
#     key, each in a PKCS#12 file with the same password;
#   - the time-stamp authority's certificate, with openssl ts's settings.
# Sourced; sets
#   ca, tsa_ca, certs, p12, other_p12, revoked_p12, ecdsa_p12, module,
#   key_uri, pin_file, tsa_config, pki_url, signer_sha256, other_sha256,
#   ecdsa_sha256,
#   and exports SOFTHSM2_CONF.
# The fixture's own commands take the PIN as an argument (SoftHSM's tools
# know no other way); scripts/sign never does.
fixture=$1
rm -rf "$fixture"
mkdir -p "$fixture/tokens" "$fixture/pki"
ca=$fixture/ca.pem tsa_ca=$fixture/tsa-ca.pem certs=$fixture/signer-chain.pem pin_file=$fixture/pin
p12=$fixture/signer.p12 other_p12=$fixture/other.p12 revoked_p12=$fixture/revoked.p12
ecdsa_p12=$fixture/ecdsa.p12
tsa_config=$fixture/tsa.cnf
module=$(dpkg -L libsofthsm2 2>/dev/null | grep -m1 '/libsofthsm2\.so$' || true)
for tool in osslsigncode softhsm2-util openssl; do
  command -v "$tool" >/dev/null || { echo "no $tool: scripts/test installs it"; exit 1; }
done
[ -n "$module" ] || { echo "no SoftHSM module: scripts/test installs softhsm2"; exit 1; }
key_uri='pkcs11:token=quillon-test;object=signer;type=private'
pin=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$pin" >"$pin_file"

# The server first: the certificates name its address.
coproc pki_run { exec python3 "$(dirname "${BASH_SOURCE[0]}")/pki_server.py" "$tsa_config" "$fixture/pki" 600; }
pki_server=$pki_run_PID
stop_pki_server() {
  [ -z "$pki_server" ] || kill "$pki_server" 2>/dev/null || true
  pki_server=""
}
read -r -t 30 pki_port <&"${pki_run[0]}" || { echo "the test's PKI server did not start"; exit 1; }
pki_url=http://127.0.0.1:$pki_port

# A CA NAME.pem with its key, its openssl ca settings and an empty list
# served as NAME.crl: subject.
make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$fixture/$1.key" -out "$fixture/$1.pem" -days 10 \
    -subj "$2" -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  mkdir -p "$fixture/$1.db"
  : >"$fixture/$1.db/index.txt"
  echo 01 >"$fixture/$1.db/crlnumber"
  printf '[ ca ]\ndefault_ca = it\n[ it ]\ndatabase = %s\ncrlnumber = %s\ndefault_md = sha256\n' \
    "$fixture/$1.db/index.txt" "$fixture/$1.db/crlnumber" >"$fixture/$1.cnf"
  printf 'certificate = %s\nprivate_key = %s\ndefault_crl_days = 10\n' "$fixture/$1.pem" "$fixture/$1.key" \
    >>"$fixture/$1.cnf"
  publish_crl "$1"
}
# Serves CA's revocation list anew.
publish_crl() {
  openssl ca -config "$fixture/$1.cnf" -gencrl -out "$fixture/$1.crl.pem" 2>/dev/null
  openssl crl -in "$fixture/$1.crl.pem" -outform DER -out "$fixture/pki/$1.crl"
}
# A key NAME.key and the certificate NAME.pem for it, issued by CA and
# naming CA's list: CA, subject, the extended key usage, days, and the key
# (openssl req's -newkey; RSA unless given).
issue() {
  openssl req -newkey "${6:-rsa:2048}" -nodes -keyout "$fixture/$2.key" -out "$fixture/$2.csr" -subj "$3" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$4" \
    >"$fixture/$2.ext"
  printf 'crlDistributionPoints=URI:%s/%s.crl\n' "$pki_url" "$1" >>"$fixture/$2.ext"
  openssl x509 -req -in "$fixture/$2.csr" -CA "$fixture/$1.pem" -CAkey "$fixture/$1.key" -CAcreateserial \
    -out "$fixture/$2.pem" -days "$5" -extfile "$fixture/$2.ext" 2>/dev/null
}
# NAME's key and certificate, with its CA's, in NAME.p12 under the PIN.
bundle() {
  openssl pkcs12 -export -inkey "$fixture/$1.key" -in "$fixture/$1.pem" -certfile "$ca" -out "$fixture/$1.p12" \
    -passout "file:$pin_file" 2>/dev/null
}
sha256_of() {
  openssl x509 -in "$1" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' | tr 'A-F' 'a-f'
}

make_ca ca "/CN=Quillon Test CA"
make_ca tsa-ca "/CN=Quillon Test Time-Stamp CA"
issue ca signer "/CN=Quillon Test Signer/O=Mirolet" codeSigning 2
issue ca other "/CN=Quillon Other Signer/O=Mirolet" codeSigning 2
issue ca revoked "/CN=Quillon Revoked Signer/O=Mirolet" codeSigning 2
openssl ecparam -name prime256v1 -out "$fixture/p-256.param"
issue ca ecdsa "/CN=Quillon ECDSA Signer/O=Mirolet" codeSigning 2 "ec:$fixture/p-256.param"
openssl ca -config "$fixture/ca.cnf" -revoke "$fixture/revoked.pem" -crl_reason keyCompromise 2>/dev/null
publish_crl ca
# The time-stamp authority: its certificate may sign time-stamps only.
issue tsa-ca tsa "/CN=Quillon Test Time-Stamps" critical,timeStamping 10
for name in signer other revoked ecdsa; do bundle "$name"; done
# The chain signing embeds: the maker's certificate first, its root last.
cat "$fixture/signer.pem" "$ca" >"$certs"
signer_sha256=$(sha256_of "$fixture/signer.pem") other_sha256=$(sha256_of "$fixture/other.pem")
ecdsa_sha256=$(sha256_of "$fixture/ecdsa.pem")

echo 01 >"$fixture/tsa.serial"
cat >"$tsa_config" <<CONFIG
[ tsa ]
default_tsa = quillon_test
[ quillon_test ]
serial = $fixture/tsa.serial
signer_cert = $fixture/tsa.pem
certs = $tsa_ca
signer_key = $fixture/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG

printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' \
  "$fixture/tokens" >"$fixture/softhsm2.conf"
export SOFTHSM2_CONF=$fixture/softhsm2.conf
openssl pkcs8 -topk8 -nocrypt -in "$fixture/signer.key" -out "$fixture/signer.p8"
softhsm2-util --init-token --free --label quillon-test --pin "$pin" --so-pin "$pin" >/dev/null
softhsm2-util --import "$fixture/signer.p8" --token quillon-test --label signer --id 01 \
  --pin "$pin" >/dev/null
rm -f "$fixture"/{signer,other,revoked,ecdsa,ca,tsa-ca}.key "$fixture/signer.p8"
