#!/usr/bin/python3
"""Copies of a signed release made as an attacker would, each carrying 2,048
bytes that no signature covers in a place of the signature that Windows
does not check, or breaking DER, and each attached again to the build the
way signing attaches one (envelope.attach): the certificate table, its
directory and the checksum all as they should be.

  signature_copies.py SIGNED.exe BUILD.exe OUT_FOLDER [TSA_URL]

Writes, from a signature without a time-stamp (the name says where):
  extra-certificate.exe    a further certificate in SignedData.certificates
  extra-digest.exe         a further digest algorithm whose parameters are the bytes
  time-stamp-blob.exe      an unsigned attribute with the RFC 3161 time-stamp OID,
                           its value only the bytes
  counter-signature-blob.exe  the same with the PKCS#9 counter-signature OID
  not-der.exe              the SignerInfo's version as 02 02 00 01
  issuer-rewritten.exe     the SignerInfo's issuer name in other case, with 2,048
                           spaces inside: the same name to a reader, other bytes
  chain-reversed.exe       the certificates in the other order
  chain-rootless.exe       the root left out of the certificates
  digest-without-null.exe  SignedData's digest algorithm without its NULL
and, with TSA_URL, time-stamped anew there for the same signature:
  restamped.exe            as the osslsigncode that signed asks (2.9 with a nonce)
  restamped-again.exe      the same, asked again
  restamped-nonce.exe      with a 2,049-byte nonce
  restamped-sha512.exe     with a SHA-512 imprint
from a time-stamped one:
  token-unsigned.exe       an unsigned attribute in the token's own SignerInfo
  token-certificate.exe    a further certificate in the token's SignedData
  token-issuer-rewritten.exe  the token SignerInfo's issuer, as above
  token-signature-algorithm.exe  sha256WithRSAEncryption for rsaEncryption
  token-digest-without-null.exe  the token's digest algorithms without NULL
  token-chain-reversed.exe the token's certificates in the other order
"""
import hashlib
import os
import sys
import urllib.request

from asn1crypto import algos, cms, core, tsp, x509

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "libexec"))
from quillon_release.envelope import Image, attach, envelope_problems  # noqa: E402
from quillon_release import shape  # noqa: E402
from quillon_release.shape import AnyAlgorithm, AnyAttribute, AnyAttributes, AnyValues  # noqa: E402

PAYLOAD = bytes(range(256)) * 8
TIME_STAMP = "1.3.6.1.4.1.311.3.3.1"
COUNTER_SIGNATURE = "1.2.840.113549.1.9.6"


def blob_attribute(kind: str):
    """An attribute of KIND whose one value is an OCTET STRING of the bytes."""
    attributes = AnyAttributes([AnyAttribute({"type": kind, "values": AnyValues([core.OctetString(PAYLOAD)])})])
    return cms.CMSAttributes.load(attributes.dump())


def payload_certificate(signed_data):
    """A copy of a certificate in SIGNED_DATA under another name and serial,
    with the bytes appended to its signature value: nobody's, still a
    certificate."""
    copy = x509.Certificate.load(signed_data["certificates"][0].chosen.dump())
    copy["tbs_certificate"]["subject"] = x509.Name.build({"common_name": "Payload"})
    copy["tbs_certificate"]["serial_number"] = 4242
    copy["signature_value"] = core.OctetBitString(copy["signature_value"].native + PAYLOAD)
    return cms.CertificateChoices(name="certificate", value=copy)


def with_certificate(signed_data):
    signed_data["certificates"] = cms.CertificateSet(list(signed_data["certificates"]) +
                                                     [payload_certificate(signed_data)])


def rewritten_name(name: x509.Name) -> x509.Name:
    """NAME as a reader matches it (case and runs of spaces aside), in other
    bytes: its common name in upper case, 2,048 spaces after its first word."""
    common_name = name.native["common_name"]
    first, _, rest = common_name.partition(" ")
    return x509.Name.build({"common_name": f"{first.upper()}{' ' * 2048}{rest.upper()}"})


def with_issuer(signer_info):
    sid = signer_info["sid"].chosen
    sid["issuer"] = rewritten_name(sid["issuer"])
    signer_info["sid"] = cms.SignerIdentifier(name="issuer_and_serial_number", value=sid)


def reordered(signed_data, certificates):
    signed_data["certificates"] = cms.CertificateSet(certificates)
    # asn1crypto sorts a SET OF as it writes it: the order given is kept.
    signed_data["certificates"]._set_contents = lambda force=False: None
    signed_data["certificates"].contents = b"".join(c.dump() for c in certificates)


def without_null(algorithm):
    return cms.DigestAlgorithm.load(bytes.fromhex("300b0609") + algorithm["algorithm"].dump()[2:])


def token_for(signature_value: bytes, url: str, digest="sha256", nonce=None) -> core.Any:
    """A fresh token from the authority at URL for SIGNATURE_VALUE."""
    imprint = tsp.MessageImprint({"hash_algorithm": algos.DigestAlgorithm({"algorithm": digest}),
                                  "hashed_message": hashlib.new(digest, signature_value).digest()})
    request = tsp.TimeStampReq({"version": "v1", "message_imprint": imprint, "cert_req": True,
                                **({"nonce": nonce} if nonce is not None else {})})
    asked = urllib.request.Request(url, data=request.dump(), headers={"Content-Type": "application/timestamp-query"})
    with urllib.request.urlopen(asked, timeout=60) as answer:
        response = tsp.TimeStampResp.load(answer.read())
    return core.Any.load(response["time_stamp_token"].dump())


def write(build: bytes, out: str, name: str, signature: bytes):
    with open(os.path.join(out, name), "wb") as file:
        file.write(attach(build, signature))


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as file:
        problems, signature = envelope_problems(Image(file.read()))
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    with open(argv[2], "rb") as file:
        build = file.read()
    out = argv[3]

    def fresh():
        info = cms.ContentInfo.load(signature)
        return info, info["content"], info["content"]["signer_infos"][0]

    stamped = fresh()[2]["unsigned_attrs"].native is not None
    if not stamped:
        info, signed_data, _ = fresh()
        with_certificate(signed_data)
        write(build, out, "extra-certificate.exe", info.dump())

        info, signed_data, _ = fresh()
        digests = list(signed_data["digest_algorithms"])
        sha512 = AnyAlgorithm({"algorithm": "2.16.840.1.101.3.4.2.3", "parameters": core.OctetString(PAYLOAD)})
        digests.append(cms.DigestAlgorithm.load(sha512.dump()))
        signed_data["digest_algorithms"] = cms.DigestAlgorithms(digests)
        write(build, out, "extra-digest.exe", info.dump())

        for name, kind in (("time-stamp-blob.exe", TIME_STAMP), ("counter-signature-blob.exe", COUNTER_SIGNATURE)):
            info, _, signer_info = fresh()
            signer_info["unsigned_attrs"] = blob_attribute(kind)
            write(build, out, name, info.dump())

        # The SignerInfo's version, INTEGER 1, written in two bytes: BER, not DER.
        info, _, signer_info = fresh()
        version = cms.CMSVersion(1)
        version.contents = b"\x00\x01"
        signer_info["version"] = version
        write(build, out, "not-der.exe", info.dump())

        info, _, signer_info = fresh()
        with_issuer(signer_info)
        write(build, out, "issuer-rewritten.exe", info.dump())

        info, signed_data, _ = fresh()
        reordered(signed_data, list(reversed(list(signed_data["certificates"]))))
        write(build, out, "chain-reversed.exe", info.dump())

        info, signed_data, signer_info = fresh()
        leaf = [c for c in signed_data["certificates"] if c.chosen.serial_number ==
                signer_info["sid"].chosen["serial_number"].native]
        reordered(signed_data, leaf)
        write(build, out, "chain-rootless.exe", info.dump())

        info, signed_data, _ = fresh()
        signed_data["digest_algorithms"] = cms.DigestAlgorithms([without_null(signed_data["digest_algorithms"][0])])
        write(build, out, "digest-without-null.exe", info.dump())

        if len(argv) == 5:
            with open(argv[1], "rb") as file:
                writer = shape.check(signature, Image(file.read())).writer
            nonce = 0x1234567890ABCDEF if writer.nonce_bits else None
            for name, options in (("restamped.exe", {"nonce": nonce}), ("restamped-again.exe", {"nonce": nonce}),
                                  ("restamped-nonce.exe", {"nonce": int.from_bytes(PAYLOAD + b"\x01", "big")}),
                                  ("restamped-sha512.exe", {"nonce": nonce, "digest": "sha512"})):
                info, _, signer_info = fresh()
                token = token_for(signer_info["signature"].native, argv[4], **options)
                attribute = AnyAttributes([AnyAttribute({"type": TIME_STAMP, "values": AnyValues([token])})])
                signer_info["unsigned_attrs"] = cms.CMSAttributes.load(attribute.dump())
                write(build, out, name, info.dump())
    else:
        def with_token(change):
            """The signature with its token changed, set back whole."""
            info, _, signer_info = fresh()
            token = cms.ContentInfo.load(signer_info["unsigned_attrs"][0]["values"][0].dump())
            change(token["content"])
            values = AnyValues([core.Any.load(token.dump())])
            attribute = AnyAttributes([AnyAttribute({"type": TIME_STAMP, "values": values})])
            signer_info["unsigned_attrs"] = cms.CMSAttributes.load(attribute.dump())
            return info.dump()

        def unsigned_in_token(token_data):
            token_data["signer_infos"][0]["unsigned_attrs"] = blob_attribute(COUNTER_SIGNATURE)

        def token_signature_algorithm(token_data):
            token_data["signer_infos"][0]["signature_algorithm"] = \
                cms.SignedDigestAlgorithm({"algorithm": "sha256_rsa", "parameters": core.Null()})

        def token_digests(token_data):
            token_data["digest_algorithms"] = cms.DigestAlgorithms([without_null(token_data["digest_algorithms"][0])])
            signer_info = token_data["signer_infos"][0]
            signer_info["digest_algorithm"] = without_null(signer_info["digest_algorithm"])

        write(build, out, "token-unsigned.exe", with_token(unsigned_in_token))
        write(build, out, "token-certificate.exe", with_token(with_certificate))
        write(build, out, "token-issuer-rewritten.exe", with_token(lambda t: with_issuer(t["signer_infos"][0])))
        write(build, out, "token-signature-algorithm.exe", with_token(token_signature_algorithm))
        write(build, out, "token-digest-without-null.exe", with_token(token_digests))
        write(build, out, "token-chain-reversed.exe",
              with_token(lambda t: reordered(t, list(reversed(list(t["certificates"]))))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
