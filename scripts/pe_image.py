#!/usr/bin/env python3
"""The PE header of patch.exe, as the build finishes it.

pe_image.py --run-from-swap FILE.exe

sets IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP and IMAGE_FILE_NET_RUN_FROM_SWAP in
the file header, which the linker has no option for: Windows then copies
the image into the page file before it runs it, when it is started from a
removable disk or a network share, so that the copier's reads of its own
mapped payloads never fault on a medium that went away (a stick pulled, a
share gone) and crash the installer mid-patch. The header's checksum is
computed again for the new bytes (the algorithm of CheckSumMappedFile), so
the file stays what the linker would have made: the same bytes on every
build, signed as it is. The checksum is also what tests/release/pe_header.py
checks.
"""
import struct
import sys

REMOVABLE_RUN_FROM_SWAP = 0x0400
NET_RUN_FROM_SWAP = 0x0800


def pe_checksum(data, field):
    """The checksum of data with the 4 bytes of the checksum field at field
    left out: 16-bit words summed with end-around carry, plus the length."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    words = struct.unpack_from("<%dH" % (len(padded) // 2), padded)
    skip = (field // 2, field // 2 + 1)
    for index, word in enumerate(words):
        if index in skip:
            continue
        total += word
        if total > 0xFFFFFFFF:
            total = (total & 0xFFFF) + (total >> 16)
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def nt_header(data, path):
    if data[:2] != b"MZ":
        raise SystemExit(f"{path}: not a PE file")
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        raise SystemExit(f"{path}: not a PE file")
    return nt


def run_from_swap(path):
    data = bytearray(open(path, "rb").read())
    nt = nt_header(data, path)
    characteristics_at = nt + 4 + 18  # FileHeader.Characteristics
    characteristics = struct.unpack_from("<H", data, characteristics_at)[0]
    struct.pack_into("<H", data, characteristics_at,
                     characteristics | REMOVABLE_RUN_FROM_SWAP | NET_RUN_FROM_SWAP)
    field = nt + 0x58  # OptionalHeader.CheckSum
    struct.pack_into("<I", data, field, pe_checksum(bytes(data), field))
    with open(path, "r+b") as out:
        out.write(data)


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "--run-from-swap":
        print("usage: pe_image.py --run-from-swap FILE.exe", file=sys.stderr)
        return 2
    run_from_swap(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
