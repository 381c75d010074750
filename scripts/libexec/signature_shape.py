#!/usr/bin/python3
"""The Authenticode signature of a signed Quillon.exe, held to the exact
shape that scripts/sign makes with osslsigncode (2.5 and 2.9 alike), field
by field: anything else anywhere in it is refused, naming the field. Read
with Debian's python3-asn1crypto (run by Debian's own python3). Nothing is
judged by its absence from a list of refusals: each field is either the one
signing writes or an error.

  signature_shape.py SIGNATURE.der SIGNED.exe OUT_FOLDER

On success it prints, a line each:
  signer SHA256 SUBJECT          the leaf certificate's fingerprint and subject
  time-stamp TIME                where the signature carries a time-stamp
and writes OUT_FOLDER/signer-chain.pem (the signer's certificates, its own
first) and, where time-stamped, OUT_FOLDER/authority-chain.pem. Otherwise
it prints the first field that is not as signing writes it, named, and
exits 1.

The shape it accepts is listed field by field in docs/releasing.md
("What verify-release accepts"); each check below names the field it holds.
Every element must be DER: one that does not re-encode to its own bytes is
refused.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

from asn1crypto import cms, core, parser, pem, tsp, x509  # noqa: F401 (tsp registers TSTInfo)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pe_envelope import Image  # noqa: E402

SPC_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4"
SPC_PE_IMAGE_DATA = "1.3.6.1.4.1.311.2.1.15"
SPC_STATEMENT_TYPE = "1.3.6.1.4.1.311.2.1.11"
SPC_INDIVIDUAL_CODE_SIGNING = "1.3.6.1.4.1.311.2.1.21"
SPC_RFC3161_TIME_STAMP = "1.3.6.1.4.1.311.3.3.1"
# SpcPeImageData's flags as each osslsigncode writes them: 2.5 an empty
# BIT STRING, 2.9 one with "include resources" set.
PE_IMAGE_FLAGS = (bytes.fromhex("030100"), bytes.fromhex("03020780"))
# SpcLink's file: [2] SpcString [0] BMPString "<<<Obsolete>>>".
OBSOLETE_LINK = bytes.fromhex("a020a21e801c") + "<<<Obsolete>>>".encode("utf-16-be")
NULL = b"\x05\x00"
DIGESTS = {"2.16.840.1.101.3.4.2.1": ("sha256", hashlib.sha256), "2.16.840.1.101.3.4.2.2": ("sha384", hashlib.sha384),
           "2.16.840.1.101.3.4.2.3": ("sha512", hashlib.sha512)}
SHA256 = "2.16.840.1.101.3.4.2.1"
RSA = "1.2.840.113549.1.1.1"
# The signature algorithm OpenSSL writes in a SignerInfo, by the signer's
# key type, with its parameters' DER (b"" for absent).
SIGNATURE_ALGORITHMS = {"rsa": (RSA, NULL), "ec": ("1.2.840.10045.4.3.2", b"")}
# Those a time-stamp authority may use: RSA, or RSA or ECDSA with SHA-2.
TOKEN_SIGNATURE_ALGORITHMS = {RSA: NULL, "1.2.840.113549.1.1.11": NULL, "1.2.840.113549.1.1.12": NULL,
                              "1.2.840.113549.1.1.13": NULL, "1.2.840.10045.4.3.2": b"",
                              "1.2.840.10045.4.3.3": b"", "1.2.840.10045.4.3.4": b""}


class AnyAlgorithm(core.Sequence):
    """An AlgorithmIdentifier read as it stands, parameters and all, so that
    whatever sits in them is judged here rather than failing the parse."""
    _fields = [("algorithm", core.ObjectIdentifier), ("parameters", core.Any, {"optional": True})]


class AnyAlgorithms(core.SetOf):
    _child_spec = AnyAlgorithm


class AnyValues(core.SetOf):
    _child_spec = core.Any


class AnyAttribute(core.Sequence):
    _fields = [("type", core.ObjectIdentifier), ("values", AnyValues)]


class AnyAttributes(core.SetOf):
    _child_spec = AnyAttribute


class SpcAttributeTypeAndOptionalValue(core.Sequence):
    _fields = [("type", core.ObjectIdentifier), ("value", core.Any, {"optional": True})]


class DigestInfo(core.Sequence):
    _fields = [("digest_algorithm", AnyAlgorithm), ("digest", core.OctetString)]


class SpcIndirectDataContent(core.Sequence):
    _fields = [("data", SpcAttributeTypeAndOptionalValue), ("message_digest", DigestInfo)]


class SpcPeImageData(core.Sequence):
    _fields = [("flags", core.BitString), ("file", core.Any, {"explicit": 0})]


class StatementTypes(core.SequenceOf):
    _child_spec = core.ObjectIdentifier


class CertificatesInTheirOrder(cms.CertificateSet):
    """The certificates, re-encoded in the order they came in: osslsigncode
    2.5 (OpenSSL's PKCS#7) writes them in the chain's order, 2.9 in DER's
    sorted order; chain() accepts those two orders alone."""

    def _set_contents(self, force=False):
        if self.children is None:
            self._parse_children()
        self._contents = b"".join(child.dump(force=force) for child in self)
        self._header = None
        self._trailer = b""


def replaced(fields, **specs):
    """A Sequence's fields with the specs of those named replaced."""
    return [(name, specs.get(name, spec), *rest) for name, spec, *rest in fields]


# SignedData as signing writes it, for the signature and for its token alike:
# the fields no signature covers read as they stand (algorithms, unsigned
# attributes), the certificates in their order.
class SignerInfoAsWritten(cms.SignerInfo):
    _fields = replaced(cms.SignerInfo._fields, digest_algorithm=AnyAlgorithm, signature_algorithm=AnyAlgorithm,
                       unsigned_attrs=AnyAttributes)


class SignerInfosAsWritten(cms.SignerInfos):
    _child_spec = SignerInfoAsWritten


class SignedDataAsWritten(cms.SignedData):
    _fields = replaced(cms.SignedData._fields, digest_algorithms=AnyAlgorithms,
                       certificates=CertificatesInTheirOrder, signer_infos=SignerInfosAsWritten)


class ContentInfoAsWritten(cms.ContentInfo):
    _oid_specs = {**cms.ContentInfo._oid_specs, "signed_data": SignedDataAsWritten}


class ShapeError(Exception):
    pass


def need(condition: bool, field: str, what: str):
    if not condition:
        raise ShapeError(f"{field}: {what}")


def loaded(spec, raw: bytes, field: str, whole=True):
    """RAW read as SPEC, DER only; with WHOLE, every field parsed at once, so
    that a malformed one fails here (a PKCS#7 content's ANY cannot be)."""
    try:
        value = spec.load(raw, strict=True)
        if whole:
            value.native
        again = spec.load(raw, strict=True).dump(force=True)
    except (ValueError, TypeError, KeyError, IndexError) as error:
        reason = str(error).splitlines()[0].replace("__main__.", "")
        raise ShapeError(f"{field}: not the structure signing writes ({reason})") from error
    need(again == raw, field, "not DER (it does not re-encode to the same bytes)")
    return value


def one_digest(algorithm, field: str, allowed=(SHA256,), parameters=(NULL,)):
    """The digest algorithm's hash function, where it is one allowed and its
    parameters are as written."""
    oid = algorithm["algorithm"].dotted
    name = DIGESTS.get(oid, (oid, None))[0]
    need(oid in allowed, field, f"{name}, where {' or '.join(DIGESTS[a][0] for a in allowed)} is written")
    need(algorithm["parameters"].dump() in parameters, field, f"{name} with parameters that are not written")
    return DIGESTS[oid][1]


def fingerprint(certificate: x509.Certificate) -> str:
    return hashlib.sha256(certificate.dump()).hexdigest()


def subject_of(certificate: x509.Certificate) -> str:
    """The subject as openssl writes it on one line: /CN=.../O=..."""
    short = {"common_name": "CN", "organization_name": "O", "organizational_unit_name": "OU",
             "country_name": "C", "state_or_province_name": "ST", "locality_name": "L"}
    return "/" + "/".join(f"{short.get(k, k)}={v}" for k, v in certificate.subject.native.items())


def issued(certificate: x509.Certificate, issuer: x509.Certificate, work: str) -> bool:
    """Whether issuer's key signed certificate (openssl verify, dates aside)."""
    paths = []
    for name, cert in (("issuer", issuer), ("certificate", certificate)):
        path = os.path.join(work, f"{name}.pem")
        with open(path, "wb") as file:
            file.write(pem.armor("CERTIFICATE", cert.dump()))
        paths.append(path)
    done = subprocess.run(["openssl", "verify", "-no-CApath", "-no-CAstore", "-partial_chain", "-no_check_time",
                           "-purpose", "any", "-CAfile", paths[0], paths[1]], capture_output=True, timeout=30)
    return done.returncode == 0


def chain(certificates, signer_info, field: str, work: str):
    """The certificates, which must be exactly the signer's and the issuers
    above it, each once: the chain, leaf first."""
    need(certificates is not None and len(certificates) > 0, field, "no certificates, where signing embeds the chain")
    found = []
    for at, choice in enumerate(certificates):
        need(choice.name == "certificate", f"{field}[{at}]", f"a {choice.name}, where signing embeds certificates")
        loaded(x509.Certificate, choice.chosen.dump(), f"{field}[{at}]", whole=False)
        found.append(choice.chosen)
    need(len({c.dump() for c in found}) == len(found), field, "a certificate twice")
    sid = signer_info["sid"]
    need(sid.name == "issuer_and_serial_number", f"{field}: the SignerInfo's sid", "not issuer and serial number")
    leaf = [c for c in found if c.issuer == sid.chosen["issuer"] and c.serial_number == sid.chosen["serial_number"].native]
    need(len(leaf) == 1, field, f"{len(leaf) or 'no'} certificates with the signer's issuer and serial number")
    path = leaf
    while path[-1].subject != path[-1].issuer:
        above = [c for c in found if c not in path and c.subject == path[-1].issuer]
        if not above:
            break
        need(len(above) == 1, field, f"{len(above)} certificates named as the issuer of {subject_of(path[-1])}")
        need(issued(path[-1], above[0], work), field,
             f"{subject_of(above[0])} is named as the issuer of {subject_of(path[-1])} but did not sign it")
        path.append(above[0])
    for extra in (c for c in found if c not in path):
        raise ShapeError(f"{field}: a certificate that is not on the signer's chain: {subject_of(extra)} "
                         f"(sha256 {fingerprint(extra)})")
    order = [c.dump() for c in found]
    need(order in ([c.dump() for c in path], sorted(order)), field, "neither in the chain's order nor in DER's")
    return path


def attributes(attrs, field: str):
    """A signed attribute set, by type (asn1crypto's name, or the OID where
    it has none): each once, with one value."""
    by_type = {}
    for attribute in attrs:
        name = attribute["type"].native
        need(name not in by_type, field, f"{name} twice")
        need(len(attribute["values"]) == 1, f"{field}: {name}", f"{len(attribute['values'])} values, where it has one")
        by_type[name] = attribute["values"][0]
    return by_type


def check_content(signed_data, image_hash: bytes) -> bytes:
    field = "SignedData.encapContentInfo"
    content_info = signed_data["encap_content_info"]
    need(content_info["content_type"].dotted == SPC_INDIRECT_DATA, f"{field}.contentType",
         f"{content_info['content_type'].dotted}, not SpcIndirectDataContent")
    # PKCS#7's content: [0] EXPLICIT, holding the SEQUENCE itself.
    try:
        kind, constructed, tag, _, inner, _ = parser.parse(content_info["content"].dump(), strict=True)
    except ValueError as error:
        raise ShapeError(f"{field}.content: {error}") from error
    need((kind, constructed, tag) == (2, 1, 0), f"{field}.content", "not [0] EXPLICIT")
    content = loaded(SpcIndirectDataContent, inner, f"{field}.content", whole=False)
    data = content["data"]
    need(data["type"].dotted == SPC_PE_IMAGE_DATA, f"{field}.content.data.type", "not SpcPeImageData")
    image_data = loaded(SpcPeImageData, data["value"].dump(), f"{field}.content.data.value", whole=False)
    need(image_data["flags"].dump() in PE_IMAGE_FLAGS, f"{field}.content.data.value.flags",
         f"{image_data['flags'].dump().hex()}, which no signing of this release writes")
    need(image_data["file"].dump() == OBSOLETE_LINK, f"{field}.content.data.value.file",
         "not the \"<<<Obsolete>>>\" link signing writes")
    one_digest(content["message_digest"]["digest_algorithm"], f"{field}.content.messageDigest.digestAlgorithm")
    need(content["message_digest"]["digest"].native == image_hash, f"{field}.content.messageDigest.digest",
         "not the hash of this image")
    return content.contents


def check_signed_attributes(signer_info, content: bytes):
    field = "SignerInfo.signedAttrs"
    need(present(signer_info["signed_attrs"]), field, "none, where signing writes four")
    found = attributes(signer_info["signed_attrs"], field)
    wanted = {"content_type", "signing_time", SPC_STATEMENT_TYPE, "message_digest"}
    need(set(found) == wanted, field, f"{', '.join(sorted(set(found) ^ wanted))} "
         f"{'besides' if set(found) - wanted else 'missing from'} what signing writes")
    need(found["content_type"].native == SPC_INDIRECT_DATA, f"{field}: contentType", "not SpcIndirectDataContent")
    statement = loaded(StatementTypes, found[SPC_STATEMENT_TYPE].dump(), f"{field}: SpcStatementType")
    need([s.dotted for s in statement] == [SPC_INDIVIDUAL_CODE_SIGNING], f"{field}: SpcStatementType",
         "not individual code signing alone")
    need(found["message_digest"].native == hashlib.sha256(content).digest(), f"{field}: messageDigest",
         "not the hash of the content")


def check_token(token_value, signature_value: bytes, out: str, work: str) -> str:
    """The RFC 3161 token, to the same rule; its time."""
    field = "time-stamp"
    token = loaded(ContentInfoAsWritten, token_value.dump(), field, whole=False)
    need(token["content_type"].native == "signed_data", f"{field}.contentType", "not signedData")
    signed_data = token["content"]
    need(signed_data["version"].native == "v3", f"{field}.SignedData.version", f"{signed_data['version'].native}, not v3")
    need(len(signed_data["digest_algorithms"]) == 1, f"{field}.SignedData.digestAlgorithms",
         f"{len(signed_data['digest_algorithms'])} algorithms, where a token has one")
    one_digest(signed_data["digest_algorithms"][0], f"{field}.SignedData.digestAlgorithms", tuple(DIGESTS), (NULL, b""))
    content_info = signed_data["encap_content_info"]
    need(content_info["content_type"].native == "tst_info", f"{field}.encapContentInfo.contentType", "not TSTInfo")
    tst_bytes = content_info["content"].contents
    tst = loaded(tsp.TSTInfo, tst_bytes, f"{field}.TSTInfo")
    need(tst["version"].native == "v1", f"{field}.TSTInfo.version", "not v1")
    imprint = tst["message_imprint"]
    imprint_hash = one_digest(imprint["hash_algorithm"], f"{field}.TSTInfo.messageImprint", tuple(DIGESTS), (NULL, b""))
    need(imprint["hashed_message"].native == imprint_hash(signature_value).digest(),
         f"{field}.TSTInfo.messageImprint", "not the hash of the signature it stamps")
    need(not present(tst["tsa"]) or tst["tsa"].name == "directory_name", f"{field}.TSTInfo.tsa",
         "not a directory name")
    need(not present(tst["extensions"]), f"{field}.TSTInfo.extensions", "present, where a token has none")
    need(not present(signed_data["crls"]), f"{field}.SignedData.crls", "present, where a token has none")
    need(len(signed_data["signer_infos"]) == 1, f"{field}.SignedData.signerInfos",
         f"{len(signed_data['signer_infos'])} signers, where a token has one")
    signer_info = signed_data["signer_infos"][0]
    path = chain(signed_data["certificates"], signer_info, f"{field}.SignedData.certificates", work)
    need(signer_info["version"].native == "v1", f"{field}.SignerInfo.version", "not v1")
    signer_digest = one_digest(signer_info["digest_algorithm"], f"{field}.SignerInfo.digestAlgorithm",
                               tuple(DIGESTS), (NULL, b""))
    algorithm = signer_info["signature_algorithm"]
    need(TOKEN_SIGNATURE_ALGORITHMS.get(algorithm["algorithm"].dotted) == algorithm["parameters"].dump(),
         f"{field}.SignerInfo.signatureAlgorithm", f"{algorithm['algorithm'].dotted} with parameters "
         f"{algorithm['parameters'].dump().hex() or 'absent'}, which no time-stamp authority's key signs with")
    need(not present(signer_info["unsigned_attrs"]), f"{field}.SignerInfo.unsignedAttrs",
         f"{attribute_names(signer_info['unsigned_attrs'])}, where a token has none")
    signed = attributes(signer_info["signed_attrs"], f"{field}.SignerInfo.signedAttrs")
    allowed = {"content_type", "message_digest", "signing_time", "signing_certificate", "signing_certificate_v2",
               "cms_algorithm_protection"}
    need(set(signed) <= allowed, f"{field}.SignerInfo.signedAttrs",
         f"{', '.join(sorted(set(signed) - allowed))}, which a token does not carry")
    need(signed.get("content_type") is not None and signed["content_type"].native == "tst_info",
         f"{field}.SignerInfo.signedAttrs: contentType", "not TSTInfo")
    need(signed.get("message_digest") is not None and
         signed["message_digest"].native == signer_digest(tst_bytes).digest(),
         f"{field}.SignerInfo.signedAttrs: messageDigest", "not the hash of the TSTInfo")
    names = [n for n in ("signing_certificate", "signing_certificate_v2") if n in signed]
    need(len(names) == 1, f"{field}.SignerInfo.signedAttrs", "not one ESS signing certificate")
    ess = signed[names[0]]
    certs = ess["certs"]
    need(len(certs) >= 1, f"{field}.SignerInfo.signedAttrs: {names[0]}", "names no certificate")
    first = certs[0]
    hash_name = "sha1" if names[0] == "signing_certificate" else (first["hash_algorithm"]["algorithm"].native or "sha256")
    need(first["cert_hash"].native == hashlib.new(hash_name, path[0].dump()).digest(),
         f"{field}.SignerInfo.signedAttrs: {names[0]}", "does not name the authority's certificate")
    write_chain(os.path.join(out, "authority-chain.pem"), path)
    return tst["gen_time"].native.strftime("%Y-%m-%d %H:%M:%S UTC")


def present(value) -> bool:
    """Whether an optional field is there."""
    return not isinstance(value, core.Void)


# Unsigned attributes by what they are, for the refusals.
ATTRIBUTE_NAMES = {SPC_RFC3161_TIME_STAMP: "an RFC 3161 time-stamp", "1.2.840.113549.1.9.6": "a counter-signature",
                   "1.3.6.1.4.1.311.2.4.1": "a nested signature"}


def attribute_names(attributes) -> str:
    named = [f"{ATTRIBUTE_NAMES.get(a['type'].dotted, 'an attribute')} ({a['type'].dotted})" for a in attributes]
    return ", ".join(named) or "an empty set"


def write_chain(path: str, certificates):
    with open(path, "wb") as file:
        for certificate in certificates:
            file.write(pem.armor("CERTIFICATE", certificate.dump()))


def check(signature: bytes, image: Image, out: str):
    with tempfile.TemporaryDirectory() as work:
        check_in(signature, image, out, work)


def check_in(signature: bytes, image: Image, out: str, work: str):
    info = loaded(ContentInfoAsWritten, signature, "ContentInfo", whole=False)
    need(info["content_type"].native == "signed_data", "ContentInfo.contentType", "not signedData")
    signed_data = info["content"]
    need(signed_data["version"].native == "v1", "SignedData.version", f"{signed_data['version'].native}, not v1")
    need(len(signed_data["digest_algorithms"]) == 1, "SignedData.digestAlgorithms",
         f"{len(signed_data['digest_algorithms'])} algorithms, where signing writes one")
    one_digest(signed_data["digest_algorithms"][0], "SignedData.digestAlgorithms")
    content = check_content(signed_data, image.authenticode_hash())
    need(not present(signed_data["crls"]), "SignedData.crls", "present, where signing writes none")
    need(len(signed_data["signer_infos"]) == 1, "SignedData.signerInfos",
         f"{len(signed_data['signer_infos'])} signers, where signing makes one")
    signer_info = signed_data["signer_infos"][0]
    path = chain(signed_data["certificates"], signer_info, "SignedData.certificates", work)
    need(signer_info["version"].native == "v1", "SignerInfo.version", "not v1")
    one_digest(signer_info["digest_algorithm"], "SignerInfo.digestAlgorithm")
    check_signed_attributes(signer_info, content)
    key = path[0].public_key.algorithm
    need(key in SIGNATURE_ALGORITHMS, "SignerInfo.signatureAlgorithm", f"a {key} key, which signing does not use")
    oid, parameters = SIGNATURE_ALGORITHMS[key]
    algorithm = signer_info["signature_algorithm"]
    need(algorithm["algorithm"].dotted == oid and algorithm["parameters"].dump() == parameters,
         "SignerInfo.signatureAlgorithm", f"{algorithm['algorithm'].dotted} with parameters "
         f"{algorithm['parameters'].dump().hex() or 'absent'}, where signing writes {oid} for a {key} key")
    stamped = None
    if present(signer_info["unsigned_attrs"]):
        unsigned = signer_info["unsigned_attrs"]
        need([a["type"].dotted for a in unsigned] == [SPC_RFC3161_TIME_STAMP], "SignerInfo.unsignedAttrs",
             f"{attribute_names(unsigned)}, where signing adds one RFC 3161 time-stamp at most")
        need(len(unsigned[0]["values"]) == 1, "SignerInfo.unsignedAttrs: the time-stamp",
             f"{len(unsigned[0]['values'])} values, where it has one token")
        stamped = check_token(unsigned[0]["values"][0], signer_info["signature"].native, out, work)
    write_chain(os.path.join(out, "signer-chain.pem"), path)
    print(f"signer {fingerprint(path[0])} {subject_of(path[0])}")
    if stamped:
        print(f"time-stamp {stamped}")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as file:
        signature = file.read()
    with open(argv[2], "rb") as file:
        image = Image(file.read())
    try:
        check(signature, image, argv[3])
    except ShapeError as error:
        print(error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
