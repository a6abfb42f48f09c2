#!/usr/bin/env python3
"""Writes a payload folder of the bench.

make_bench_payload.py FOLDER SIZE SIGNATURE

FOLDER/system.xp3      SIZE bytes that do not compress (deterministic, the
                       same for the same size), so no layer below can
                       shortcut the write
FOLDER/system.xp3.sig  a copy of SIGNATURE (the installer's own)

A file already there with the right size and bytes is left alone: the big
archive is made once, and nothing embedding it is built again."""
import os
import random
import shutil
import sys


def main():
    if len(sys.argv) != 4:
        print("usage: make_bench_payload.py FOLDER SIZE SIGNATURE", file=sys.stderr)
        return 2
    folder, size, signature = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    archive = os.path.join(folder, "system.xp3")
    if not (os.path.exists(archive) and os.path.getsize(archive) == size):
        rng = random.Random(size)
        with open(archive + ".part", "wb") as out:
            left = size
            while left:
                block = min(left, 1 << 20)
                out.write(rng.randbytes(block))
                left -= block
        os.replace(archive + ".part", archive)
    copy = os.path.join(folder, "system.xp3.sig")
    if not (os.path.exists(copy) and open(copy, "rb").read() == open(signature, "rb").read()):
        shutil.copyfile(signature, copy)
    return 0


if __name__ == "__main__":
    sys.exit(main())
