#!/usr/bin/env python3
"""Writes the payload folder of a slow installer build.

make_big_archive.py OUTDIR SIG
  OUTDIR/system.xp3      67,108,864 bytes (64 MiB): the XP3 signature, then
                         a pattern, so one copy takes long enough to be
                         caught half done
  OUTDIR/system.xp3.sig  a copy of SIG (the installer's own signature payload)
make_big_archive.py --big-signature OUTDIR ARCHIVE
  OUTDIR/system.xp3      a copy of ARCHIVE (the installer's own archive)
  OUTDIR/system.xp3.sig  64 MiB of the same pattern, so the second file is
                         the one that can be caught half done

Files are rewritten only when their bytes change, so builds stay incremental.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from payload_files import write_if_changed  # noqa: E402

SIZE = 64 * 1024 * 1024
XP3_SIGNATURE = b"XP3\r\n \n\x1a\x8bg\x01"


def archive():
    period = bytes((i * 167 + 11) & 0xFF for i in range(65521))
    body = period * (SIZE // len(period) + 1)
    return (XP3_SIGNATURE + body)[:SIZE]


def copy(source):
    with open(source, "rb") as f:
        return f.read()


def main():
    args = sys.argv[1:]
    big_signature = args[:1] == ["--big-signature"]
    if big_signature:
        args = args[1:]
    if len(args) != 2:
        sys.exit("usage: make_big_archive.py [--big-signature] OUTDIR SIG|ARCHIVE")
    out, other = args
    os.makedirs(out, exist_ok=True)
    if big_signature:
        write_if_changed(os.path.join(out, "system.xp3"), copy(other))
        write_if_changed(os.path.join(out, "system.xp3.sig"), archive())
    else:
        write_if_changed(os.path.join(out, "system.xp3"), archive())
        write_if_changed(os.path.join(out, "system.xp3.sig"), copy(other))


if __name__ == "__main__":
    main()
