#!/usr/bin/env python3
"""The Authenticode envelope of a PE file: the certificate table at its end,
the security directory that points to it, and the checksum that covers both.
Signing adds these and nothing else, so taking them away again gives back
the unsigned file, its checksum computed anew as the linker computed it.

  pe_envelope.py info FILE            linker=2.40 signed=yes trailing=0 certificates=37888+1520
  pe_envelope.py unsigned FILE OUT    FILE without its envelope
  pe_envelope.py difference A B       where two files first differ, and in which section
"""
import struct
import sys


class Pe:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE file")
        self.header = struct.unpack_from("<I", data, 0x3C)[0]
        if data[self.header:self.header + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        coff = self.header + 4
        self.section_count, = struct.unpack_from("<H", data, coff + 2)
        optional_size, = struct.unpack_from("<H", data, coff + 16)
        self.optional = coff + 20
        magic, = struct.unpack_from("<H", data, self.optional)
        self.linker = f"{data[self.optional + 2]}.{data[self.optional + 3]}"
        self.checksum_at = self.optional + 64
        directories = self.optional + (96 if magic == 0x10B else 112)
        self.security_at = directories + 4 * 8
        self.cert_offset, self.cert_size = struct.unpack_from("<II", data, self.security_at)
        self.sections_at = self.optional + optional_size

    @property
    def signed(self) -> bool:
        return self.cert_offset != 0 and self.cert_size != 0

    @property
    def trailing(self) -> int:
        """Bytes after the certificate table: none in a file signing made."""
        return max(0, len(self.data) - (self.cert_offset + self.cert_size)) if self.signed else 0

    def section_of(self, offset: int) -> str:
        for i in range(self.section_count):
            at = self.sections_at + 40 * i
            name = self.data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            size, start = struct.unpack_from("<II", self.data, at + 16)
            if start <= offset < start + size:
                return name
        if offset < self.sections_at + 40 * self.section_count:
            return "headers"
        if self.signed and offset >= self.cert_offset:
            return "certificate table"
        return "outside every section"


def checksum(data: bytes, checksum_at: int) -> int:
    """The PE checksum: 16-bit words added with their carries, the checksum
    field itself left out, plus the file's length."""
    padded = data + b"\0" * (len(data) % 2)
    total = 0
    for i, (word,) in enumerate(struct.iter_unpack("<H", padded)):
        if 2 * i in (checksum_at, checksum_at + 2):
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def unsigned(pe: Pe) -> bytes:
    if not pe.signed:
        return pe.data
    data = bytearray(pe.data[:pe.cert_offset])
    struct.pack_into("<II", data, pe.security_at, 0, 0)
    struct.pack_into("<I", data, pe.checksum_at, checksum(bytes(data), pe.checksum_at))
    return bytes(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "info":
        pe = Pe(open(argv[2], "rb").read())
        print(f"linker={pe.linker} signed={'yes' if pe.signed else 'no'} "
              f"trailing={pe.trailing} certificates={pe.cert_offset}+{pe.cert_size}")
    elif len(argv) == 4 and argv[1] == "unsigned":
        pe = Pe(open(argv[2], "rb").read())
        open(argv[3], "wb").write(unsigned(pe))
    elif len(argv) == 4 and argv[1] == "difference":
        a, b = (open(path, "rb").read() for path in argv[2:4])
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        if at == len(a) == len(b):
            print("none")
        else:
            where = Pe(a).section_of(at)
            print(f"byte 0x{at:X} ({where}); {len(a)} and {len(b)} bytes long")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError, struct.error) as error:
        print(f"pe_envelope.py: {error}", file=sys.stderr)
        sys.exit(1)
