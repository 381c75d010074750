"""Published releases. When a maker publishes a signed release, its
signature goes into releases/ beside the release's build-info record:
NAME.buildinfo says which unsigned bytes, NAME.p7s (PEM, "PKCS7") holds
the exact signature the published file carries, so the published file is
that build with that signature attached, every byte of it known.

A publication names its signer: a copy another certificate signed is not
the maker's. A copy of the same build that the same signer signed anew, or
that carries another time-stamp, is named for what it is."""
import os

from asn1crypto import pem

from quillon_release import records
from quillon_release.shape import Shape


class PublishedError(ValueError):
    pass


def read_signature(path: str) -> bytes:
    """The DER signature a .p7s holds; PublishedError naming the file."""
    try:
        with open(path, "rb") as file:
            data = file.read()
    except OSError as error:
        raise PublishedError(f"{path}: {error.strerror}") from None
    if not pem.detect(data):
        raise PublishedError(f"{path} is not PEM")
    try:
        found = list(pem.unarmor(data, multiple=True))
    except ValueError as error:
        raise PublishedError(f"{path}: {error}") from None
    if len(found) != 1 or found[0][0] != "PKCS7":
        raise PublishedError(f"{path} holds {len(found)} PEM blocks, where it holds one PKCS7")
    return found[0][2]


def armored(signature: bytes) -> bytes:
    return pem.armor("PKCS7", signature)


def for_build(build_sha256: str) -> str | None:
    """The .p7s published beside the record of the build with that SHA-256,
    if any."""
    record = records.find(build_sha256)
    signature = record.path.removesuffix(".buildinfo") + ".p7s" if record else None
    return signature if signature and os.path.isfile(signature) else None


def difference(copy: Shape, published: Shape, copy_signature: bytes, published_signature: bytes) -> str:
    """How a copy's signature differs from the published one, both of this
    build, by the same signer, and in the shape signing makes: the most
    telling first."""
    if copy.writer != published.writer:
        return f"it was signed by {copy.writer.name}, the published file by {published.writer.name}"
    if published.stamp and not copy.stamp:
        return "it carries no time-stamp, where the published file carries one"
    if copy.stamp and not published.stamp:
        return "it carries a time-stamp, where the published file carries none"
    if copy.value != published.value:
        return "it was signed anew: its signature's value is not the published file's (or, for ECDSA, its s was " \
               "turned into n - s)"
    if copy.stamp and copy.stamp.token != published.stamp.token:
        if copy.stamp.time == published.stamp.time:
            return f"its time-stamp differs: another token of the same second ({copy.stamp.time:%Y-%m-%d %H:%M:%S UTC})"
        return (f"its time-stamp differs: it is of {copy.stamp.time:%Y-%m-%d %H:%M:%S UTC}, the published file's of "
                f"{published.stamp.time:%Y-%m-%d %H:%M:%S UTC}")
    return f"its signature's bytes differ ({len(copy_signature)} and {len(published_signature)} bytes)"
