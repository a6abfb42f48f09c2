#!/usr/bin/env python3
"""Checks the PE header of a Windows executable for release: its checksum
field must be the checksum of the file's bytes (the algorithm of
CheckSumMappedFile), and with --no-time-stamp its TimeDateStamp must be 0.
Prints what it found; exits 1 naming the fault."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from pe_image import pe_checksum  # noqa: E402


def main():
    args = sys.argv[1:]
    want_no_time = "--no-time-stamp" in args
    paths = [a for a in args if a != "--no-time-stamp"]
    if len(paths) != 1:
        print("usage: pe_header.py [--no-time-stamp] file.exe", file=sys.stderr)
        return 2
    data = open(paths[0], "rb").read()
    if data[:2] != b"MZ":
        print(f"{paths[0]}: not a PE file", file=sys.stderr)
        return 1
    nt = struct.unpack_from("<I", data, 0x3C)[0]
    if data[nt:nt + 4] != b"PE\0\0":
        print(f"{paths[0]}: not a PE file", file=sys.stderr)
        return 1
    time_stamp = struct.unpack_from("<I", data, nt + 8)[0]
    field = nt + 0x58  # OptionalHeader.CheckSum
    stored = struct.unpack_from("<I", data, field)[0]
    computed = pe_checksum(data, field)
    print(f"{paths[0]}: time stamp {time_stamp}, checksum 0x{stored:08X}, computed 0x{computed:08X}")
    faults = []
    if stored != computed:
        faults.append(f"the checksum field 0x{stored:08X} is not the file's checksum 0x{computed:08X}")
    if want_no_time and time_stamp != 0:
        faults.append(f"the header has a time stamp ({time_stamp}) at offset {nt + 8}")
    for fault in faults:
        print(f"{paths[0]}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
