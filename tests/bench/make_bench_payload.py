#!/usr/bin/env python3
"""Writes a payload folder of the bench.

make_bench_payload.py [--pair] FOLDER SIZE SIGNATURE

FOLDER/system.xp3      SIZE bytes that do not compress (deterministic, the
                       same for the same size), so no layer below can
                       shortcut the write; with --pair, SIZE less the
                       signature's, so that the two files are SIZE bytes
                       in all (the most the build embeds is a limit on both)
FOLDER/system.xp3.sig  a copy of SIGNATURE (the installer's own)

A file already there with the right size and bytes is left alone: the big
archive is made once, and nothing embedding it is built again."""
import os
import random
import shutil
import sys


def main():
    args = sys.argv[1:]
    pair = args[:1] == ["--pair"]
    if pair:
        args = args[1:]
    if len(args) != 3:
        print("usage: make_bench_payload.py [--pair] FOLDER SIZE SIGNATURE", file=sys.stderr)
        return 2
    folder, size, signature = args[0], int(args[1]), args[2]
    if pair:
        size -= os.path.getsize(signature)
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
