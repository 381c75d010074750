"""Throw-away certificates and revocation lists for the release tooling's
pytest tables: EC keys made by openssl, each certificate's validity set as
the case needs and signed again by its issuer's key."""
import datetime
import subprocess

from asn1crypto import crl, pem, x509

NOW = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
DAY = datetime.timedelta(days=1)
CA = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
SIGNER = "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"


def openssl(*arguments, data=None):
    return subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60, input=data).stdout


def key_name(certificate: x509.Certificate) -> str:
    return certificate.subject.native["common_name"].lower().replace(" ", "-")


def certificate(folder, name, subject, issuer=None, extensions="basicConstraints=CA:FALSE\n",
                valid=(NOW - 10 * DAY, NOW + 10 * DAY), serial=7, digest="sha256"):
    """A certificate NAME.pem of its own EC key NAME.key, SUBJECT, issued by
    ISSUER (a name made before) or by itself; EXTENSIONS in openssl's form;
    VALID from and until; signed with DIGEST."""
    key, request, made = (folder / f"{name}.{ending}" for ending in ("key", "csr", "pem"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", str(key),
            "-out", str(request), "-subj", subject)
    signer = ["-signkey", str(key)] if issuer is None else \
        ["-CA", str(folder / f"{issuer}.pem"), "-CAkey", str(folder / f"{issuer}.key"), "-set_serial", str(serial)]
    (folder / f"{name}.ext").write_text(extensions)
    openssl("x509", "-req", "-in", str(request), "-days", "2", "-out", str(made), "-extfile", str(folder / f"{name}.ext"),
            *signer)
    # openssl x509 knows no start date: the validity is set here, and the
    # certificate signed again.
    made_now = x509.Certificate.load(pem.unarmor(made.read_bytes())[2])
    tbs = made_now["tbs_certificate"].copy()
    tbs["validity"] = x509.Validity({"not_before": x509.Time(name="utc_time", value=valid[0]),
                                     "not_after": x509.Time(name="utc_time", value=valid[1])})
    algorithm = x509.SignedDigestAlgorithm({"algorithm": f"{digest}_ecdsa"})
    tbs["signature"] = algorithm
    signature = openssl("dgst", f"-{digest}", "-sign", str(folder / f"{issuer or name}.key"), data=tbs.dump())
    result = x509.Certificate({"tbs_certificate": tbs, "signature_algorithm": algorithm, "signature_value": signature})
    made.write_bytes(pem.armor("CERTIFICATE", result.dump()))
    return result


def signed_list(folder, issuer, revoked=(), this_update=NOW - DAY, next_update=NOW + DAY, extensions=(),
                signer=None):
    """A revocation list ISSUER's key signs (SIGNER's, where given): REVOKED
    as (serial, when, reason) or (serial, when, reason, invalid since),
    EXTENSIONS as (name, value, critical)."""
    entries = []
    for serial, when, reason, *invalid in revoked:
        extensions_of_entry = [{"extn_id": "crl_reason", "critical": False, "extn_value": reason}]
        if invalid:
            extensions_of_entry.append({"extn_id": "invalidity_date", "critical": False, "extn_value": invalid[0]})
        entries.append({"user_certificate": serial, "revocation_date": x509.Time(name="utc_time", value=when),
                        "crl_entry_extensions": extensions_of_entry})
    algorithm = {"algorithm": "sha256_ecdsa"}
    tbs = crl.TbsCertList({
        "version": "v2", "signature": algorithm, "issuer": issuer.subject,
        "this_update": x509.Time(name="utc_time", value=this_update),
        "next_update": x509.Time(name="utc_time", value=next_update),
        "revoked_certificates": entries or None,
        "crl_extensions": [{"extn_id": name, "critical": critical, "extn_value": value}
                           for name, value, critical in extensions] or None,
    })
    key = folder / f"{signer or key_name(issuer)}.key"
    signature = openssl("dgst", "-sha256", "-sign", str(key), data=tbs.dump())
    return crl.CertificateList({"tbs_cert_list": tbs, "signature_algorithm": algorithm,
                                "signature": signature}).dump()
