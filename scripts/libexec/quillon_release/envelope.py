"""The Authenticode envelope of a PE file: the certificate table at its end,
the security directory that points to it, and the checksum that covers both.
Signing adds these and nothing else; a signed copy of a build is exactly the
build with one WIN_CERTIFICATE holding one signature (whose own shape
shape.py checks). Read with Debian's python3-pefile and
python3-asn1crypto.
"""
import hashlib
import struct

import pefile
from asn1crypto import parser

SECURITY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
CLR_HEADER = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR"]
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002
MACHINES = {0x14C: "i386", 0x8664: "x86-64", 0xAA64: "ARM64", 0x1C4: "ARM", 0x200: "Itanium"}
# What a program of each subsystem is; the release and its twin are of the
# Windows GUI's (2).
WINDOWS_GUI, CONSOLE = 2, 3
SUBSYSTEMS = {1: "a driver (native subsystem)", 3: "a console program", 5: "an OS/2 program", 7: "a POSIX program",
              9: "a Windows CE program", 10: "an EFI application", 11: "an EFI boot-service driver",
              12: "an EFI runtime driver", 13: "an EFI ROM image", 14: "an Xbox program",
              16: "a Windows boot application"}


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

    def other_kind(self) -> str | None:
        """What the image is, in words, where its headers say it cannot be
        the release nor its twin (a Windows GUI program for i386 or
        x86-64, neither a DLL nor a .NET assembly); None where it can."""
        header = self.pe.OPTIONAL_HEADER
        subsystem = header.Subsystem
        described = SUBSYSTEMS.get(subsystem, f"a program of subsystem {subsystem}")
        # The most telling first: a driver or an EFI program is flagged a
        # DLL too, and a DLL names the subsystem of the programs it serves.
        if header.DATA_DIRECTORY[CLR_HEADER].VirtualAddress:
            what = "a .NET assembly"
        elif subsystem not in (WINDOWS_GUI, CONSOLE):
            what = described
        elif self.pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]:
            what = "a DLL"
        elif subsystem == CONSOLE:
            what = described
        elif self.machine not in ("i386", "x86-64"):
            what = "a Windows program"
        else:
            return None
        return f"{what} for {self.machine}"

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

    def authenticode_hash(self) -> bytes:
        """SHA-256 of the image as Authenticode hashes it: every byte before
        the certificate table but the checksum and the security directory."""
        end = self.cert_offset if self.signed else len(self.data)
        digest = hashlib.sha256()
        digest.update(self.data[:self.checksum_at])
        digest.update(self.data[self.checksum_at + 4:self.directory_at])
        digest.update(self.data[self.directory_at + 8:end])
        return digest.digest()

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


def element_length(data: bytes) -> int:
    """The length of the DER element that starts DATA (asn1crypto's parser)."""
    try:
        _, _, _, header, contents, trailer = parser.parse(data)
    except ValueError as error:
        raise ValueError(f"a signature that is not DER: {error}") from error
    return len(header) + len(contents) + len(trailer)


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
    end = element_length(entry)
    signature, after = entry[:end], entry[end:] + data[image.cert_offset + length:]
    if len(after) >= 8 or any(after):
        problems.append(f"{len(after)} bytes inside its certificate entry after the signature, "
                        "where signing pads with fewer than 8 zeros")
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
    return with_checksum(bytes(data))


def with_checksum(data: bytes) -> bytes:
    """DATA with its checksum field set to the file's, as signing sets it."""
    image = Image(data)
    changed = bytearray(data)
    struct.pack_into("<I", changed, image.checksum_at, image.pe.generate_checksum())
    return bytes(changed)


def regions(image: Image):
    """(name, start, end) of every byte of the file, in order: its parts, the
    bytes between two of them (alignment, or what no part claims) and those
    after the last."""
    at, previous, named = 0, "the start", []
    for name, start, end in sorted((p for p in image.parts() if p[2] > p[1]), key=lambda part: part[1]):
        if start > at:
            named.append((f"the bytes between {previous} and {name}", at, start))
        named.append((name, start, end))
        at, previous = max(at, end), name
    if at < len(image.data):
        named.append((f"the bytes after {previous}", at, len(image.data)))
    return named


def difference(a: bytes, b: bytes) -> str:
    """The regions of B (the copy judged) that differ from A; the checksum
    field is named only where it is all that differs."""
    image = Image(b)
    checksum = range(image.checksum_at, image.checksum_at + 4)
    differing, checksum_differs = [], a[checksum.start:checksum.stop] != b[checksum.start:checksum.stop]
    for name, start, end in regions(image):
        theirs, ours = a[start:end], b[start:end]
        if theirs == ours:
            continue
        if start <= checksum.start and checksum.stop <= end and len(theirs) == len(ours):
            outside = [i for i in range(start, end) if i not in checksum and a[i] != b[i]]
            if not outside:
                continue
        differing.append(name)
    if len(a) > len(b):
        differing.append(f"{len(a) - len(b)} bytes missing at its end")
    if not differing and checksum_differs:
        differing.append("the checksum field only")
    if not differing:
        return "none"
    return f"{', '.join(differing)}; {len(a)} and {len(b)} bytes long"
