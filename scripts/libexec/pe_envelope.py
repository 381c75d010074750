#!/usr/bin/python3
"""The Authenticode envelope of a PE file: the certificate table at its end,
the security directory that points to it, and the checksum that covers both.
Signing adds these and nothing else; a signed copy of a build is exactly the
build with one WIN_CERTIFICATE holding one signature. Read with Debian's
python3-pefile (run by Debian's own python3).

  pe_envelope.py info FILE              machine=i386 linker=2.40 signed=yes trailing=0 certificates=38400+2256
  pe_envelope.py signature FILE OUT     checks the envelope; writes its one signature (DER) to OUT,
                                        or says, a line each, what is in it besides, and fails
  pe_envelope.py attach BUILD DER OUT   BUILD with that signature, as signing makes it
  pe_envelope.py difference A B         the parts of two signed files that differ
"""
import struct
import sys

import pefile

SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002
MACHINES = {0x14C: "i386", 0x8664: "x86-64"}

# The unauthenticated attributes a signature may carry: one time-stamp.
TIME_STAMPS = {
    "1.3.6.1.4.1.311.3.3.1": "an RFC 3161 time-stamp",
    "1.2.840.113549.1.9.6": "an Authenticode counter-signature",
}
NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1"
SIGNED_DATA = "1.2.840.113549.1.7.2"


class Image:
    def __init__(self, data: bytes):
        self.data = data
        try:
            self.pe = pefile.PE(data=data, fast_load=True)
        except pefile.PEFormatError as error:
            raise ValueError(f"not a PE file: {error}") from error
        header = self.pe.OPTIONAL_HEADER
        self.directory = header.DATA_DIRECTORY[SECURITY]
        self.cert_offset = self.directory.VirtualAddress
        self.cert_size = self.directory.Size
        self.checksum_at = header.get_field_absolute_offset("CheckSum")
        self.directory_at = self.directory.get_field_absolute_offset("VirtualAddress")

    @property
    def machine(self) -> str:
        return MACHINES.get(self.pe.FILE_HEADER.Machine, hex(self.pe.FILE_HEADER.Machine))

    @property
    def linker(self) -> str:
        header = self.pe.OPTIONAL_HEADER
        return f"{header.MajorLinkerVersion}.{header.MinorLinkerVersion}"

    @property
    def signed(self) -> bool:
        return self.cert_offset != 0 and self.cert_size != 0

    @property
    def trailing(self) -> int:
        """Bytes after the certificate table: none in a file signing made."""
        return max(0, len(self.data) - (self.cert_offset + self.cert_size)) if self.signed else 0

    def parts(self):
        """(name, start, end) of each part of the file, in the file's order."""
        header = self.pe.OPTIONAL_HEADER
        parts = [("headers", 0, header.SizeOfHeaders)]
        for section in self.pe.sections:
            name = section.Name.rstrip(b"\0").decode("ascii", "replace")
            parts.append((name, section.PointerToRawData, section.PointerToRawData + section.SizeOfRawData))
        if self.signed:
            parts.append(("the certificate table", self.cert_offset, self.cert_offset + self.cert_size))
        return parts


def der(data: bytes, at: int):
    """The DER element at `at`: its tag, and where its content starts and ends."""
    if at + 2 > len(data):
        raise ValueError("a signature cut short")
    tag, length = data[at], data[at + 1]
    at += 2
    if length & 0x80:
        count = length & 0x7F
        if not 1 <= count <= 4 or at + count > len(data):
            raise ValueError("a signature that is not DER")
        length = int.from_bytes(data[at:at + count], "big")
        at += count
    if at + length > len(data):
        raise ValueError("a signature cut short")
    return tag, at, at + length


def children(data: bytes, start: int, end: int):
    at = start
    while at < end:
        tag, content, after = der(data, at)
        yield tag, content, after
        at = after


def oid(data: bytes, start: int, end: int) -> str:
    numbers, value = [], 0
    for byte in data[start:end]:
        value = value << 7 | byte & 0x7F
        if not byte & 0x80:
            numbers.append(value)
            value = 0
    first = min(numbers[0] // 40, 2)
    return ".".join(str(n) for n in [first, numbers[0] - 40 * first] + numbers[1:])


def signature_problems(signature: bytes):
    """What a PKCS#7 signature holds besides one signer and at most one
    time-stamp: a line each."""
    problems = []
    tag, start, end = der(signature, 0)
    if tag != 0x30 or end != len(signature):
        return ["its certificate entry holds bytes besides the signature"]
    elements = list(children(signature, start, end))
    if len(elements) != 2 or elements[0][0] != 0x06 or oid(signature, *elements[0][1:]) != SIGNED_DATA:
        return ["its certificate entry holds no PKCS#7 signature"]
    _, signed_start, signed_end = der(signature, elements[1][1])
    signer_infos = list(children(signature, signed_start, signed_end))[-1]
    signers = list(children(signature, signer_infos[1], signer_infos[2]))
    if len(signers) != 1:
        problems.append(f"{len(signers)} signers in its signature, where signing makes one")
    for _, signer_start, signer_end in signers:
        fields = list(children(signature, signer_start, signer_end))
        unauthenticated = [f for f in fields if f[0] == 0xA1]
        attributes = [a for u in unauthenticated for a in children(signature, u[1], u[2])]
        time_stamps = 0
        for _, attribute_start, attribute_end in attributes:
            attribute = list(children(signature, attribute_start, attribute_end))
            kind = oid(signature, *attribute[0][1:])
            values = len(list(children(signature, attribute[1][1], attribute[1][2]))) if len(attribute) > 1 else 0
            if kind == NESTED_SIGNATURE:
                problems.append(f"a nested signature ({values} more signer{'s' if values != 1 else ''}), "
                                "which no signing of this release makes")
            elif kind in TIME_STAMPS:
                time_stamps += values
            else:
                problems.append(f"unauthenticated data that no signature covers (attribute {kind})")
        if time_stamps > 1:
            problems.append(f"{time_stamps} time-stamps, where a signature has at most one")
    return problems


def envelope_problems(image: Image):
    """What the copy holds besides one signature, as signing sets it; and the
    signature itself (empty where there is no whole one)."""
    data = image.data
    if not image.signed:
        return ["it carries no signature"], b""
    if image.trailing:
        return [f"{image.trailing} bytes after the signature, which it does not cover"], b""
    if image.cert_offset + image.cert_size != len(data) or image.cert_offset % 8:
        return ["its certificate table is not where signing puts it, at the file's 8-byte-aligned end"], b""
    length, revision, kind = struct.unpack_from("<IHH", data, image.cert_offset)
    if revision != WIN_CERT_REVISION_2_0 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
        return [f"its certificate entry is of another kind (revision 0x{revision:X}, type {kind})"], b""
    if length < 8 or length > image.cert_size:
        return ["its certificate entry's length runs past its table"], b""
    problems = []
    if image.cert_size - length >= 8:
        problems.append(f"{image.cert_size - length} bytes in its certificate table after the entry")
    entry = data[image.cert_offset + 8:image.cert_offset + length]
    _, _, end = der(entry, 0)
    signature, after = entry[:end], entry[end:] + data[image.cert_offset + length:]
    if len(after) >= 8 or any(after):
        problems.append(f"{len(after)} bytes inside its certificate entry after the signature, "
                        "where signing pads with fewer than 8 zeros")
    problems += signature_problems(signature)
    if image.pe.OPTIONAL_HEADER.CheckSum != image.pe.generate_checksum():
        problems.append("a checksum that is not the file's")
    return problems, signature


def attach(build: bytes, signature: bytes) -> bytes:
    """The build with one WIN_CERTIFICATE holding the signature, at the
    build's end padded to 8 bytes, the security directory pointing to it and
    the checksum set, as signing makes them."""
    data = bytearray(build + b"\0" * (-len(build) % 8))
    image = Image(bytes(data))
    if image.signed:
        raise ValueError("the build is signed already")
    entry_length = 8 + len(signature) + (-len(signature) % 8)
    offset = len(data)
    data += struct.pack("<IHH", entry_length, WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA)
    data += signature + b"\0" * (entry_length - 8 - len(signature))
    struct.pack_into("<II", data, image.directory_at, offset, entry_length)
    signed = Image(bytes(data))
    struct.pack_into("<I", data, signed.checksum_at, signed.pe.generate_checksum())
    return bytes(data)


def difference(a: bytes, b: bytes) -> str:
    """The parts that differ, by A's parts; the checksum field is named only
    where it is all that differs."""
    image = Image(a)
    checksum = range(image.checksum_at, image.checksum_at + 4)
    differing = []
    for name, start, end in image.parts():
        theirs, ours = a[start:end], b[start:end]
        if theirs == ours:
            continue
        if name == "headers" and all(x == y for i, (x, y) in enumerate(zip(theirs, ours), start)
                                     if i not in checksum) and len(theirs) == len(ours):
            continue
        differing.append(name)
    covered = max(end for _, _, end in image.parts())
    if a[covered:] != b[covered:]:
        differing.append("bytes after every part")
    if not differing and a != b:
        differing.append("the checksum field only")
    if not differing:
        return "none"
    return f"{', '.join(differing)}; {len(a)} and {len(b)} bytes long"


def read(path: str) -> bytes:
    with open(path, "rb") as file:
        return file.read()


def main(argv):
    if len(argv) == 3 and argv[1] == "info":
        image = Image(read(argv[2]))
        print(f"machine={image.machine} linker={image.linker} signed={'yes' if image.signed else 'no'} "
              f"trailing={image.trailing} certificates={image.cert_offset}+{image.cert_size}")
    elif len(argv) == 4 and argv[1] == "signature":
        problems, signature = envelope_problems(Image(read(argv[2])))
        if problems:
            print("\n".join(problems))
            return 1
        with open(argv[3], "wb") as out:
            out.write(signature)
    elif len(argv) == 5 and argv[1] == "attach":
        with open(argv[4], "wb") as out:
            out.write(attach(read(argv[2]), read(argv[3])))
    elif len(argv) == 4 and argv[1] == "difference":
        print(difference(read(argv[2]), read(argv[3])))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError, struct.error, IndexError) as error:
        print(f"pe_envelope.py: {error}", file=sys.stderr)
        sys.exit(1)
