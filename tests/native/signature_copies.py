#!/usr/bin/python3
"""Copies of a signed release made as an attacker would, each carrying 2,048
bytes that no signature covers in a place of the signature that Windows
does not check, or breaking DER, and each attached again to the build the
way signing attaches one (pe_envelope.attach): the certificate table, its
directory and the checksum all as they should be.

  signature_copies.py SIGNED.exe BUILD.exe OUT_FOLDER

Writes, from a signature without a time-stamp (the name says where):
  extra-certificate.exe    a further certificate in SignedData.certificates
  extra-digest.exe         a further digest algorithm whose parameters are the bytes
  time-stamp-blob.exe      an unsigned attribute with the RFC 3161 time-stamp OID,
                           its value only the bytes
  counter-signature-blob.exe  the same with the PKCS#9 counter-signature OID
  not-der.exe              the SignerInfo's version as 02 02 00 01
and from a time-stamped one:
  token-unsigned.exe       an unsigned attribute in the token's own SignerInfo
  token-certificate.exe    a further certificate in the token's SignedData
"""
import os
import sys

from asn1crypto import cms, core, x509

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "libexec"))
from pe_envelope import Image, attach, envelope_problems  # noqa: E402
from signature_shape import AnyAlgorithm, AnyAttribute, AnyAttributes, AnyValues  # noqa: E402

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


def write(build: bytes, out: str, name: str, signature: bytes):
    with open(os.path.join(out, name), "wb") as file:
        file.write(attach(build, signature))


def main(argv):
    if len(argv) != 4:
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

        write(build, out, "token-unsigned.exe", with_token(unsigned_in_token))
        write(build, out, "token-certificate.exe", with_token(with_certificate))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
