#!/usr/bin/env python3
"""Checks the PE header of a Windows executable for release: its checksum
field must be the checksum of the file's bytes (the algorithm of
CheckSumMappedFile), and with --no-time-stamp its TimeDateStamp must be 0.
Prints what it found; exits 1 naming the fault."""
import struct
import sys


def pe_checksum(data, field):
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for offset in range(0, len(padded), 2):
        if offset in (field, field + 2):
            continue
        total += padded[offset] | (padded[offset + 1] << 8)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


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
