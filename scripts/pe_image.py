#!/usr/bin/env python3
"""The PE image of patch.exe, as the build finishes it.

pe_image.py FILE.exe

1. Run from swap: sets IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP and
   IMAGE_FILE_NET_RUN_FROM_SWAP in the file header, which the linker has no
   option for. Windows then copies the image into the page file before it
   runs it, when it is started from a removable disk or a network share, so
   that the copier's reads of its own mapped payloads never fault on a
   medium that went away (a stick pulled, a share gone) and crash the
   installer mid-patch.
2. Resources on a page: moves the raw data of the resource section (the
   payloads, nearly the whole file) to an offset that is a multiple of the
   4 KiB page, padding with zeros before it. The linker aligns sections in
   the file to 512 bytes; a loader that maps sections with mmap (Wine) can
   only map one that starts on a page in the file as well as in memory, and
   reads any other into anonymous memory when the process starts: all the
   payloads, before the dialog shows, held as the process's own memory for
   its whole life. On a page it is mapped, read only where it is used, the
   same as Windows does with any alignment. At most 4 KiB more in the file.
3. The header's checksum computed again for the new bytes (the algorithm of
   CheckSumMappedFile), so the file stays what a linker would have made: the
   same bytes on every build, signed as it is. The checksum is also what
   tests/release/pe_header.py checks.
"""
import struct
import sys

REMOVABLE_RUN_FROM_SWAP = 0x0400
NET_RUN_FROM_SWAP = 0x0800
PAGE = 4096
SECTION_HEADER_SIZE = 40
# Data directories that hold a file offset rather than an address: the
# certificate table (a signed file is never finished again) and, inside the
# debug directory, each entry's raw data (a stripped image has none).
SECURITY_DIRECTORY = 4
DEBUG_DIRECTORY = 6


def pe_checksum(data, field):
    """The checksum of data with the 4 bytes of the checksum field at field
    left out: 16-bit words summed with end-around carry, plus the length.
    The end-around sum of the words is their sum modulo 0xFFFF (a nonzero
    sum that is a multiple of it folds to 0xFFFF), and the words are the
    base-65536 digits of the file read as one little-endian number, whose
    value modulo 0xFFFF is that sum: one division per 16 MiB, a gigabyte in
    seconds."""
    piece = 16 << 20
    total = 0
    nonzero = False
    for start in range(0, len(data), piece):
        chunk = bytearray(data[start:start + piece])
        for at in range(max(field, start), min(field + 4, start + len(chunk))):
            chunk[at - start] = 0
        if len(chunk) % 2:
            chunk += b"\0"
        value = int.from_bytes(chunk, "little")
        nonzero = nonzero or value != 0
        total += value % 0xFFFF
    total %= 0xFFFF
    if total == 0 and nonzero:
        total = 0xFFFF
    return (total + len(data)) & 0xFFFFFFFF


def nt_header(data, path):
    if data[:2] != b"MZ":
        raise SystemExit(f"{path}: not a PE file")
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        raise SystemExit(f"{path}: not a PE file")
    return nt


def sections(data, nt):
    """(header offset, name, PointerToRawData, SizeOfRawData) of each
    section, in the order of the section table."""
    count = struct.unpack_from("<H", data, nt + 6)[0]
    optional_size = struct.unpack_from("<H", data, nt + 20)[0]
    table = nt + 24 + optional_size
    rows = []
    for index in range(count):
        at = table + index * SECTION_HEADER_SIZE
        name = bytes(data[at:at + 8]).rstrip(b"\0").decode("ascii", "replace")
        size, pointer = struct.unpack_from("<II", data, at + 16)
        rows.append((at, name, pointer, size))
    return rows


def directory(data, nt, index):
    """(address or offset, size) of data directory index."""
    return struct.unpack_from("<II", data, nt + 24 + 96 + index * 8)


def page_align_resources(data, nt, path):
    rows = sections(data, nt)
    resources = [row for row in rows if row[1] == ".rsrc"]
    if not resources:
        raise SystemExit(f"{path}: no resource section")
    _, _, start, _ = resources[0]
    padding = -start % PAGE
    if padding == 0:
        return data
    if directory(data, nt, SECURITY_DIRECTORY)[1] or directory(data, nt, DEBUG_DIRECTORY)[1]:
        raise SystemExit(f"{path}: signed or not stripped; finish the image before either")
    for at, _, pointer, size in rows:
        if size and pointer >= start:
            struct.pack_into("<I", data, at + 20, pointer + padding)
    return data[:start] + bytearray(padding) + data[start:]


def finish(path):
    data = bytearray(open(path, "rb").read())
    nt = nt_header(data, path)
    characteristics_at = nt + 4 + 18  # FileHeader.Characteristics
    characteristics = struct.unpack_from("<H", data, characteristics_at)[0]
    struct.pack_into("<H", data, characteristics_at,
                     characteristics | REMOVABLE_RUN_FROM_SWAP | NET_RUN_FROM_SWAP)
    data = page_align_resources(data, nt, path)
    field = nt + 0x58  # OptionalHeader.CheckSum
    struct.pack_into("<I", data, field, pe_checksum(data, field))
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print("usage: pe_image.py FILE.exe", file=sys.stderr)
        return 2
    finish(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
