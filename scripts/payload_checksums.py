#!/usr/bin/env python3
"""Writes the C++ source that records what each payload must be.

payload_checksums.py OUT.cpp ARCHIVE SIGNATURE

OUT.cpp defines PayloadChecksums (payloads/payload_checksum.h): the size and
the CRC-32C of each payload file, in the rows of the payload table. Each
executable that embeds payloads links the source made from its own files.
Nothing but the bytes goes in (no path, no time), so builds stay
reproducible, and the file is rewritten only when its text changes.

The checksum comes from Debian's python3-crc32c (module crc32c, compiled C:
a 1 GiB payload in about a second) where it is installed, and from the pure
Python code below where it is not (4 bytes a step with two tables of 65,536
entries: a 64 MiB payload in a few seconds, 1 GiB in minutes). Both give
the same numbers (tests/payloads/checksum_script_test.py). Files are read in
pieces, so a payload of any size needs only one piece's memory.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from payload_files import write_if_changed  # noqa: E402

try:
    import crc32c as compiled_crc32c
except ImportError:
    compiled_crc32c = None

POLYNOMIAL = 0x82F63B78  # Castagnoli, bit-reflected
# A multiple of 4, so every piece but the last is whole words for the
# fallback.
PIECE_BYTES = 16 << 20


def byte_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ (POLYNOMIAL if crc & 1 else 0)
        table.append(crc)
    return table


def word_tables(table):
    """low[w]: the register after 16 bits w and 16 more zero bits; high[w]:
    after 16 bits w. Together they take a register through 4 bytes."""
    def through(crc, count):
        for _ in range(count):
            crc = table[crc & 0xFF] ^ (crc >> 8)
        return crc
    high = [through(w, 2) for w in range(65536)]
    low = [through(h, 2) for h in high]
    return low, high


class PythonCrc32c:
    """The checksum without the compiled module. update(crc, data) extends
    crc (0 for none) by data, as crc32c.crc32c(data, crc) does."""

    def __init__(self):
        self.table = byte_table()
        self.low, self.high = word_tables(self.table)

    def update(self, crc, data):
        table, low, high = self.table, self.low, self.high
        crc ^= 0xFFFFFFFF
        whole = len(data) - len(data) % 4
        for (word,) in struct.iter_unpack("<I", memoryview(data)[:whole]):
            crc ^= word
            crc = low[crc & 0xFFFF] ^ high[crc >> 16]
        for byte in memoryview(data)[whole:]:
            crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
        return crc ^ 0xFFFFFFFF


class CompiledCrc32c:
    def update(self, crc, data):
        return compiled_crc32c.crc32c(data, crc)


def default_checksum():
    return CompiledCrc32c() if compiled_crc32c is not None else PythonCrc32c()


def file_checksum(path, checksum):
    """(size, CRC-32C) of the file at path, read PIECE_BYTES at a time."""
    size = 0
    crc = 0
    buffer = bytearray(PIECE_BYTES)
    view = memoryview(buffer)
    with open(path, "rb", buffering=0) as f:
        while True:
            count = f.readinto(buffer)
            if not count:
                break
            crc = checksum.update(crc, view[:count])
            size += count
    return size, crc


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: payload_checksums.py OUT.cpp ARCHIVE SIGNATURE")
    out, *payloads = sys.argv[1:]
    checksum = default_checksum()
    assert checksum.update(0, b"123456789") == 0xE3069283
    rows = []
    for path in payloads:
        size, crc = file_checksum(path, checksum)
        # The table's sizes are DWORDs.
        if size > 0xFFFFFFFF:
            sys.exit("payload_checksums.py: %s has %u bytes, more than a DWORD holds" % (path, size))
        rows.append("    {%uu, 0x%08Xu},  // %s" % (size, crc, os.path.basename(path)))
    text = (
        "// Made by scripts/payload_checksums.py from the payload files: the size\n"
        "// and CRC-32C of each, in the rows of the payload table. Do not edit.\n"
        '#include "payloads/payload_checksum.h"\n'
        "\n"
        "const PayloadChecksum PayloadChecksums[PAYLOAD_COUNT] = {\n" + "\n".join(rows) + "\n};\n"
    )
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    write_if_changed(out, text.encode("ascii"))


if __name__ == "__main__":
    main()
