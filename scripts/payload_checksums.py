#!/usr/bin/env python3
"""Writes the C++ source that records what each payload must be.

payload_checksums.py OUT.cpp ARCHIVE SIGNATURE

OUT.cpp defines PayloadChecksums (payloads/payload_checksum.h): the size and
the CRC-32C of each payload file, in the rows of the payload table. Each
executable that embeds payloads links the source made from its own files.
Nothing but the bytes goes in (no path, no time), so builds stay
reproducible, and the file is rewritten only when its text changes.

The checksum is computed 4 bytes a step with two tables of 65,536 entries,
so a 64 MiB payload takes a couple of seconds even in pure Python.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from payload_files import write_if_changed  # noqa: E402

POLYNOMIAL = 0x82F63B78  # Castagnoli, bit-reflected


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


def crc32c(data, tables):
    table, low, high = tables
    crc = 0xFFFFFFFF
    whole = len(data) - len(data) % 4
    for (word,) in struct.iter_unpack("<I", memoryview(data)[:whole]):
        crc ^= word
        crc = low[crc & 0xFFFF] ^ high[crc >> 16]
    for byte in data[whole:]:
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFF


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: payload_checksums.py OUT.cpp ARCHIVE SIGNATURE")
    out, *payloads = sys.argv[1:]
    table = byte_table()
    tables = (table,) + word_tables(table)
    assert crc32c(b"123456789", tables) == 0xE3069283
    rows = []
    for path in payloads:
        with open(path, "rb") as f:
            data = f.read()
        rows.append("    {%uu, 0x%08Xu},  // %s" % (len(data), crc32c(data, tables), os.path.basename(path)))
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
