"""The Authenticode signature of a signed Quillon.exe, held byte for byte
to the one form that scripts/sign makes with osslsigncode (2.5 or 2.9,
told apart by the SpcPeImageData flags each writes, which the signature
covers): every byte is either covered by a signature, or must be exactly
what that osslsigncode writes given the covered bytes. Names are compared
as DER, never as a reader matches them; each algorithm has its one
encoding; the chain is the whole of it, in the order the tool writes; the
time-stamp's fields that the request chooses are as osslsigncode asks.
Anything else is refused, naming the field: nothing is judged by its
absence from a list of refusals. Read with Debian's python3-asn1crypto.

What no rule can pin (an ECDSA signature's s, which anyone may turn into
n - s; a time-stamp's chain that stops short of its root, which anyone may
shorten) is said in Shape.malleable; a published release pins those bytes.
The shape is listed field by field in docs/releasing.md ("What
verify-release accepts").
"""
import dataclasses
import datetime
import hashlib

from asn1crypto import cms, core, parser, tsp, x509  # noqa: F401 (tsp registers TSTInfo)

from quillon_release.chain import fingerprint, issued, names_itself, subject_of
from quillon_release.envelope import Image

SPC_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4"
SPC_PE_IMAGE_DATA = "1.3.6.1.4.1.311.2.1.15"
SPC_STATEMENT_TYPE = "1.3.6.1.4.1.311.2.1.11"
SPC_INDIVIDUAL_CODE_SIGNING = "1.3.6.1.4.1.311.2.1.21"
SPC_RFC3161_TIME_STAMP = "1.3.6.1.4.1.311.3.3.1"


@dataclasses.dataclass(frozen=True)
class Writer:
    """An osslsigncode, by how it writes what no signature covers: the
    certificates in the chain's order (OpenSSL's PKCS#7) or in DER's (its own
    CMS), and the nonce its time-stamp request carries (in bits; None for
    none)."""
    name: str
    chain_order: str
    nonce_bits: int | None


# Each osslsigncode by the SpcPeImageData flags it writes: 2.5 an empty BIT
# STRING, 2.9 one with "include resources" set.
WRITERS = {bytes.fromhex("030100"): Writer("osslsigncode 2.5", "chain", None),
           bytes.fromhex("03020780"): Writer("osslsigncode 2.9", "der", 64)}
# SpcLink's file: [2] SpcString [0] BMPString "<<<Obsolete>>>".
OBSOLETE_LINK = bytes.fromhex("a020a21e801c") + "<<<Obsolete>>>".encode("utf-16-be")
# Each digest's one AlgorithmIdentifier, NULL parameters and all, as OpenSSL
# writes it; by its length, since the signed messageDigest fixes that.
DIGESTS = {
    "sha256": (bytes.fromhex("300d06096086480165030402010500"), hashlib.sha256),
    "sha384": (bytes.fromhex("300d06096086480165030402020500"), hashlib.sha384),
    "sha512": (bytes.fromhex("300d06096086480165030402030500"), hashlib.sha512),
}
DIGEST_BY_LENGTH = {32: "sha256", 48: "sha384", 64: "sha512"}
# The one signature AlgorithmIdentifier OpenSSL writes for a key type (and,
# for ECDSA, the digest): rsaEncryption with NULL, ecdsa-with-SHA-2 without
# parameters.
RSA_ENCRYPTION = bytes.fromhex("300d06092a864886f70d0101010500")
ECDSA_WITH = {"sha256": bytes.fromhex("300a06082a8648ce3d040302"), "sha384": bytes.fromhex("300a06082a8648ce3d040303"),
              "sha512": bytes.fromhex("300a06082a8648ce3d040304")}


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


class ImageChanged(ShapeError):
    """The image is not the one the signature covers: changed after signing."""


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
        reason = str(error).splitlines()[0].replace("quillon_release.shape.", "")
        raise ShapeError(f"{field}: not the structure signing writes ({reason})") from error
    need(again == raw, field, "not DER (it does not re-encode to the same bytes)")
    return value


def one_digest(algorithm, field: str, name: str):
    """NAME's hash function, where ALGORITHM is its one encoding."""
    encoding, function = DIGESTS[name]
    need(algorithm.dump() == encoding, field,
         f"{algorithm.dump().hex()}, where signing writes {name} as {encoding.hex()}")
    return function


def digest_of(message_digest: bytes, field: str) -> str:
    """The digest a signed messageDigest's length says was used."""
    need(len(message_digest) in DIGEST_BY_LENGTH, field, f"{len(message_digest)} bytes, the length of no SHA-2 digest")
    return DIGEST_BY_LENGTH[len(message_digest)]


def signature_algorithm(algorithm, key: x509.PublicKeyInfo, digest: str, field: str):
    """ALGORITHM must be the one encoding OpenSSL writes for KEY and DIGEST."""
    kind = key.algorithm
    wanted = {"rsa": RSA_ENCRYPTION, "ec": ECDSA_WITH.get(digest)}.get(kind)
    need(wanted is not None, field, f"a {kind} key, which signing does not use")
    need(algorithm.dump() == wanted, field, f"{algorithm.dump().hex()}, where signing writes {wanted.hex()} "
         f"for a {kind} key and {digest}")


def chain(certificates, signer_info, field: str, order: str, whole: bool):
    """The certificates, which must be exactly the signer's (named by its
    issuer's DER and serial) and the issuers above it, each once, each
    found by its subject's DER and proven by its signature; in ORDER
    ("chain": leaf first; "der": DER's sorted order). With WHOLE, the chain
    must end at a root. The chain, leaf first, and whether it ends at a root."""
    need(certificates is not None and len(certificates) > 0, field, "no certificates, where signing embeds the chain")
    found = []
    for at, choice in enumerate(certificates):
        need(choice.name == "certificate", f"{field}[{at}]", f"a {choice.name}, where signing embeds certificates")
        loaded(x509.Certificate, choice.chosen.dump(), f"{field}[{at}]", whole=False)
        found.append(choice.chosen)
    need(len({c.dump() for c in found}) == len(found), field, "a certificate twice")
    sid = signer_info["sid"]
    need(sid.name == "issuer_and_serial_number", f"{field}: the SignerInfo's sid", "not issuer and serial number")
    issuer, serial = sid.chosen["issuer"].dump(), sid.chosen["serial_number"].dump()
    leaf = [c for c in found if c.issuer.dump() == issuer and c["tbs_certificate"]["serial_number"].dump() == serial]
    need(len(leaf) == 1, field, f"{len(leaf) or 'no'} certificates with the signer's issuer and serial number, "
         "byte for byte")
    path = leaf
    while path[-1].issuer.dump() != path[-1].subject.dump():
        above = [c for c in found if c not in path and c.subject.dump() == path[-1].issuer.dump()]
        if not above:
            break
        need(len(above) == 1, field, f"{len(above)} certificates named as the issuer of {subject_of(path[-1])}")
        need(issued(path[-1], above[0]), field,
             f"{subject_of(above[0])} is named as the issuer of {subject_of(path[-1])} but did not sign it")
        path.append(above[0])
    for extra in (c for c in found if c not in path):
        raise ShapeError(f"{field}: a certificate that is not on the signer's chain: {subject_of(extra)} "
                         f"(sha256 {fingerprint(extra)})")
    rooted = names_itself(path[-1])
    need(rooted or not whole, field, f"it stops at {subject_of(path[-1])}, short of its root, where signing embeds "
         "the whole chain, root included")
    as_found, as_written = [c.dump() for c in found], [c.dump() for c in path]
    if order == "der":
        as_written = sorted(as_written)
    need(as_found == as_written, field,
         "not in the order signing writes (" + ("leaf first, each followed by its issuer)" if order == "chain"
                                                 else "DER's sorted order)"))
    return path, rooted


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


def check_content(signed_data, image_hash: bytes):
    """The signed content: its bytes, and which osslsigncode wrote it."""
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
    flags = image_data["flags"].dump()
    need(flags in WRITERS, f"{field}.content.data.value.flags", f"{flags.hex()}, which no signing of this release writes")
    need(image_data["file"].dump() == OBSOLETE_LINK, f"{field}.content.data.value.file",
         "not the \"<<<Obsolete>>>\" link signing writes")
    one_digest(content["message_digest"]["digest_algorithm"], f"{field}.content.messageDigest.digestAlgorithm",
               "sha256")
    if content["message_digest"]["digest"].native != image_hash:
        raise ImageChanged(f"{field}.content.messageDigest.digest: not the hash of this image")
    return content.contents, WRITERS[flags]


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


@dataclasses.dataclass
class Stamp:
    """A time-stamp token, as checked: its time, the authority's chain
    (leaf first), whether that chain ends at a root, the authority's key
    type and the token's bytes."""
    time: datetime.datetime
    chain: list
    rooted: bool
    key: str
    token: bytes


def check_nonce(nonce, bits, field: str):
    """The nonce as the writer's request asks for one: none, or a positive
    number of BITS bits at most."""
    if bits is None:
        need(not present(nonce), field, "present, where this signing's request asks for none")
        return
    need(present(nonce), field, f"absent, where this signing's request asks for a {bits}-bit one")
    need(0 < nonce.native < 2 ** bits, field, f"{len(nonce.contents)} bytes, where this signing's request asks for "
         f"a {bits}-bit one")


def check_token(token_value, signature_value: bytes, writer: Writer) -> Stamp:
    """The RFC 3161 token, to the same rule."""
    field = "time-stamp"
    token = loaded(ContentInfoAsWritten, token_value.dump(), field, whole=False)
    need(token["content_type"].native == "signed_data", f"{field}.contentType", "not signedData")
    signed_data = token["content"]
    need(signed_data["version"].native == "v3", f"{field}.SignedData.version", f"{signed_data['version'].native}, not v3")
    content_info = signed_data["encap_content_info"]
    need(content_info["content_type"].native == "tst_info", f"{field}.encapContentInfo.contentType", "not TSTInfo")
    tst_bytes = content_info["content"].contents
    tst = loaded(tsp.TSTInfo, tst_bytes, f"{field}.TSTInfo")
    need(tst["version"].native == "v1", f"{field}.TSTInfo.version", "not v1")
    # What the request chose: the imprint's hash (signing's own, SHA-256)
    # and the nonce, as the writer asks.
    imprint = tst["message_imprint"]
    one_digest(imprint["hash_algorithm"], f"{field}.TSTInfo.messageImprint.hashAlgorithm", "sha256")
    need(imprint["hashed_message"].native == hashlib.sha256(signature_value).digest(),
         f"{field}.TSTInfo.messageImprint", "not the hash of the signature it stamps")
    check_nonce(tst["nonce"], writer.nonce_bits, f"{field}.TSTInfo.nonce")
    need(not present(tst["tsa"]) or tst["tsa"].name == "directory_name", f"{field}.TSTInfo.tsa",
         "not a directory name")
    need(not present(tst["extensions"]), f"{field}.TSTInfo.extensions", "present, where a token has none")
    need(not present(signed_data["crls"]), f"{field}.SignedData.crls", "present, where a token has none")
    need(len(signed_data["signer_infos"]) == 1, f"{field}.SignedData.signerInfos",
         f"{len(signed_data['signer_infos'])} signers, where a token has one")
    signer_info = signed_data["signer_infos"][0]
    # The authority sends its chain leaf first (OpenSSL's order), whole or not.
    path, rooted = chain(signed_data["certificates"], signer_info, f"{field}.SignedData.certificates", "chain",
                         whole=False)
    need(signer_info["version"].native == "v1", f"{field}.SignerInfo.version", "not v1")
    signed = attributes(signer_info["signed_attrs"], f"{field}.SignerInfo.signedAttrs")
    allowed = {"content_type", "message_digest", "signing_time", "signing_certificate", "signing_certificate_v2",
               "cms_algorithm_protection"}
    need(set(signed) <= allowed, f"{field}.SignerInfo.signedAttrs",
         f"{', '.join(sorted(set(signed) - allowed))}, which a token does not carry")
    need(signed.get("content_type") is not None and signed["content_type"].native == "tst_info",
         f"{field}.SignerInfo.signedAttrs: contentType", "not TSTInfo")
    need(signed.get("message_digest") is not None, f"{field}.SignerInfo.signedAttrs", "no messageDigest")
    # The authority's digest, fixed by the signed messageDigest's length; each
    # place that names it, in its one encoding.
    digest = digest_of(signed["message_digest"].native, f"{field}.SignerInfo.signedAttrs: messageDigest")
    need(len(signed_data["digest_algorithms"]) == 1, f"{field}.SignedData.digestAlgorithms",
         f"{len(signed_data['digest_algorithms'])} algorithms, where a token has one")
    one_digest(signed_data["digest_algorithms"][0], f"{field}.SignedData.digestAlgorithms", digest)
    hash_function = one_digest(signer_info["digest_algorithm"], f"{field}.SignerInfo.digestAlgorithm", digest)
    need(signed["message_digest"].native == hash_function(tst_bytes).digest(),
         f"{field}.SignerInfo.signedAttrs: messageDigest", "not the hash of the TSTInfo")
    signature_algorithm(signer_info["signature_algorithm"], path[0].public_key, digest,
                        f"{field}.SignerInfo.signatureAlgorithm")
    need(not present(signer_info["unsigned_attrs"]), f"{field}.SignerInfo.unsignedAttrs",
         f"{attribute_names(signer_info['unsigned_attrs'])}, where a token has none")
    names = [n for n in ("signing_certificate", "signing_certificate_v2") if n in signed]
    need(len(names) == 1, f"{field}.SignerInfo.signedAttrs", "not one ESS signing certificate")
    certs = signed[names[0]]["certs"]
    need(len(certs) >= 1, f"{field}.SignerInfo.signedAttrs: {names[0]}", "names no certificate")
    first = certs[0]
    hash_name = "sha1" if names[0] == "signing_certificate" else (first["hash_algorithm"]["algorithm"].native or "sha256")
    need(first["cert_hash"].native == hashlib.new(hash_name, path[0].dump()).digest(),
         f"{field}.SignerInfo.signedAttrs: {names[0]}", "does not name the authority's certificate")
    return Stamp(tst["gen_time"].native, path, rooted, path[0].public_key.algorithm, token_value.dump())


def present(value) -> bool:
    """Whether an optional field is there."""
    return not isinstance(value, core.Void)


# Unsigned attributes by what they are, for the refusals.
ATTRIBUTE_NAMES = {SPC_RFC3161_TIME_STAMP: "an RFC 3161 time-stamp", "1.2.840.113549.1.9.6": "a counter-signature",
                   "1.3.6.1.4.1.311.2.4.1": "a nested signature"}


def attribute_names(attributes) -> str:
    named = [f"{ATTRIBUTE_NAMES.get(a['type'].dotted, 'an attribute')} ({a['type'].dotted})" for a in attributes]
    return ", ".join(named) or "an empty set"


@dataclasses.dataclass
class Shape:
    """A signature in the shape signing makes: which osslsigncode wrote it,
    the signer's chain (leaf first, to its root), its time-stamp if any, and
    what in it anyone could still change without a key, and the signature's
    value."""
    writer: Writer
    chain: list
    stamp: Stamp | None
    malleable: list
    value: bytes = b""

    @property
    def signer(self) -> x509.Certificate:
        return self.chain[0]


def check(signature: bytes, image: Image) -> Shape:
    """SIGNATURE, the one the copy IMAGE carries, held to the shape signing
    makes; ShapeError, naming the first field that is not."""
    info = loaded(ContentInfoAsWritten, signature, "ContentInfo", whole=False)
    need(info["content_type"].native == "signed_data", "ContentInfo.contentType", "not signedData")
    signed_data = info["content"]
    need(signed_data["version"].native == "v1", "SignedData.version", f"{signed_data['version'].native}, not v1")
    need(len(signed_data["digest_algorithms"]) == 1, "SignedData.digestAlgorithms",
         f"{len(signed_data['digest_algorithms'])} algorithms, where signing writes one")
    one_digest(signed_data["digest_algorithms"][0], "SignedData.digestAlgorithms", "sha256")
    content, writer = check_content(signed_data, image.authenticode_hash())
    need(not present(signed_data["crls"]), "SignedData.crls", "present, where signing writes none")
    need(len(signed_data["signer_infos"]) == 1, "SignedData.signerInfos",
         f"{len(signed_data['signer_infos'])} signers, where signing makes one")
    signer_info = signed_data["signer_infos"][0]
    path, _ = chain(signed_data["certificates"], signer_info, "SignedData.certificates", writer.chain_order,
                    whole=True)
    need(signer_info["version"].native == "v1", "SignerInfo.version", "not v1")
    one_digest(signer_info["digest_algorithm"], "SignerInfo.digestAlgorithm", "sha256")
    check_signed_attributes(signer_info, content)
    signature_algorithm(signer_info["signature_algorithm"], path[0].public_key, "sha256",
                        "SignerInfo.signatureAlgorithm")
    stamp = None
    if present(signer_info["unsigned_attrs"]):
        unsigned = signer_info["unsigned_attrs"]
        need([a["type"].dotted for a in unsigned] == [SPC_RFC3161_TIME_STAMP], "SignerInfo.unsignedAttrs",
             f"{attribute_names(unsigned)}, where signing adds one RFC 3161 time-stamp at most")
        need(len(unsigned[0]["values"]) == 1, "SignerInfo.unsignedAttrs: the time-stamp",
             f"{len(unsigned[0]['values'])} values, where it has one token")
        stamp = check_token(unsigned[0]["values"][0], signer_info["signature"].native, writer)
    malleable = []
    if path[0].public_key.algorithm == "ec":
        malleable.append("its ECDSA signature's s, which anyone may turn into n - s")
    if stamp:
        malleable.append("its time-stamp, which anyone may have made again for the same signature")
        if stamp.key == "ec":
            malleable.append("its time-stamp's ECDSA signature's s, which anyone may turn into n - s")
        if not stamp.rooted:
            malleable.append("its time-stamp's chain, which stops short of its root, so a copy may carry less of it")
    return Shape(writer, path, stamp, malleable, signer_info["signature"].native)
