"""Small made-up PE files for the verifier's tables: the headers a loader
reads, one empty section, nothing else. Each header field a case turns
(the machine, the subsystem, the DLL flag, a .NET header) is written as the
PE format lays it out."""
import struct

I386, X86_64, ARM64 = 0x14C, 0x8664, 0xAA64
WINDOWS_GUI, CONSOLE, NATIVE, EFI_APPLICATION = 2, 3, 1, 10
EXECUTABLE, LARGE_ADDRESS_AWARE, MACHINE_32_BIT, DLL = 0x0002, 0x0020, 0x0100, 0x2000
CLR_HEADER = 14
HEADERS, FILE_ALIGNMENT, SECTION_ALIGNMENT = 0x200, 0x200, 0x1000


def pe(machine=I386, subsystem=WINDOWS_GUI, dll=False, clr=False) -> bytes:
    """A PE image for MACHINE (PE32+ for the 64-bit ones) of SUBSYSTEM; a
    DLL where DLL; with a .NET (CLR) header's directory where CLR."""
    wide = machine in (X86_64, ARM64)
    directories = [(0, 0)] * 16
    if clr:
        directories[CLR_HEADER] = (SECTION_ALIGNMENT, 72)
    image_size = 2 * SECTION_ALIGNMENT
    if wide:
        optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 2, 40, FILE_ALIGNMENT, 0, 0, SECTION_ALIGNMENT,
                               SECTION_ALIGNMENT, 0x140000000, SECTION_ALIGNMENT, FILE_ALIGNMENT, 6, 0, 0, 0, 6, 0, 0,
                               image_size, HEADERS, 0, subsystem, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 2, 40, FILE_ALIGNMENT, 0, 0, SECTION_ALIGNMENT,
                               SECTION_ALIGNMENT, 0, 0x400000, SECTION_ALIGNMENT, FILE_ALIGNMENT, 4, 0, 0, 0, 4, 0, 0,
                               image_size, HEADERS, 0, subsystem, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *directory) for directory in directories)
    characteristics = EXECUTABLE | (LARGE_ADDRESS_AWARE if wide else MACHINE_32_BIT) | (DLL if dll else 0)
    file_header = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, len(optional), characteristics)
    section = struct.pack("<8sIIIIIIHHI", b".text", FILE_ALIGNMENT, SECTION_ALIGNMENT, FILE_ALIGNMENT, HEADERS,
                          0, 0, 0, 0, 0x60000020)
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 64)
    headers = dos + b"PE\0\0" + file_header + optional + section
    return headers + b"\0" * (HEADERS - len(headers)) + b"\xC3" * FILE_ALIGNMENT
