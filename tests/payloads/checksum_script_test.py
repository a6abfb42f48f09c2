#!/usr/bin/env python3
"""The build's payload checksums (scripts/payload_checksums.py) are the
same whichever way they are computed: Debian's python3-crc32c or the
script's own pure Python code, for the payloads the build embeds and for
sizes around the fallback's 4-byte steps and the script's reading pieces.

checksum_script_test.py PAYLOAD_FOLDER

Run on the host by CTest. Without python3-crc32c the comparisons are
skipped (exit code 77, which CTest reports as a skip), saying so; the pure
Python code is still checked against a bit-by-bit CRC-32C.
"""
import os
import random
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import payload_checksums  # noqa: E402

SKIPPED = 77
MISSING = ("python3-crc32c is not installed for %s: the comparisons with it are skipped "
           "(scripts/install-deps.sh installs it)" % sys.executable)
PAYLOAD_FOLDER = None
PAYLOAD_NAMES = ("system.xp3", "system.xp3.sig")
EDGE_SIZES = (0, 1, 3, 4, 5, 7, 8, 9, 4097, (3 << 20) + 5)


def bitwise_crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ (payload_checksums.POLYNOMIAL if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


FALLBACK = payload_checksums.PythonCrc32c()


class FallbackTest(unittest.TestCase):
    def test_check_value(self):
        self.assertEqual(FALLBACK.update(0, b"123456789"), 0xE3069283)

    def test_short_sizes_against_bitwise(self):
        for size in EDGE_SIZES[:-1]:
            data = random_bytes(size, size)
            self.assertEqual(FALLBACK.update(0, data), bitwise_crc32c(data), "%d bytes" % size)

    def test_extends_a_checksum(self):
        data = random_bytes(1031, 1)
        for cut in (0, 1, 2, 3, 4, 5, 514, 1031):
            self.assertEqual(FALLBACK.update(FALLBACK.update(0, data[:cut]), data[cut:]),
                             bitwise_crc32c(data), "cut at %d" % cut)


@unittest.skipIf(payload_checksums.compiled_crc32c is None, MISSING)
class SameChecksumsTest(unittest.TestCase):
    def setUp(self):
        self.compiled = payload_checksums.CompiledCrc32c()

    def test_the_compiled_module_is_the_default(self):
        self.assertIsInstance(payload_checksums.default_checksum(), payload_checksums.CompiledCrc32c)

    def test_edge_sizes(self):
        for size in EDGE_SIZES:
            data = random_bytes(size, size)
            self.assertEqual(self.compiled.update(0, data), FALLBACK.update(0, data), "%d bytes" % size)

    def test_payloads_the_build_embeds(self):
        for name in PAYLOAD_NAMES:
            path = os.path.join(PAYLOAD_FOLDER, name)
            self.assertEqual(payload_checksums.file_checksum(path, self.compiled),
                             payload_checksums.file_checksum(path, FALLBACK), path)

    def test_files_read_in_pieces(self):
        # Pieces of 1 MiB: a file of 3 MiB and 5 bytes is read in four, the
        # last not a whole number of words.
        saved = payload_checksums.PIECE_BYTES
        payload_checksums.PIECE_BYTES = 1 << 20
        try:
            with tempfile.TemporaryDirectory() as folder:
                for size in (0, 5, 1 << 20, (3 << 20) + 5):
                    data = random_bytes(size, size + 1)
                    path = os.path.join(folder, "payload")
                    with open(path, "wb") as f:
                        f.write(data)
                    whole = (size, self.compiled.update(0, data))
                    self.assertEqual(payload_checksums.file_checksum(path, self.compiled), whole, "%d bytes" % size)
                    self.assertEqual(payload_checksums.file_checksum(path, FALLBACK), whole, "%d bytes" % size)
        finally:
            payload_checksums.PIECE_BYTES = saved

    def test_the_written_source_is_the_same_without_the_module(self):
        script = os.path.join(SCRIPTS, "payload_checksums.py")
        payloads = [os.path.join(PAYLOAD_FOLDER, name) for name in PAYLOAD_NAMES]
        # The fallback: the module's import made to fail, as where it is missing.
        without = ("import runpy, sys; sys.modules['crc32c'] = None; sys.argv = sys.argv[1:]; "
                   "runpy.run_path(sys.argv[0], run_name='__main__')")
        with tempfile.TemporaryDirectory() as folder:
            sources = []
            for prefix in ([], ["-c", without]):
                out = os.path.join(folder, "checksums%d.cpp" % len(sources))
                subprocess.run([sys.executable] + prefix + [script, out] + payloads, check=True)
                with open(out, "rb") as f:
                    sources.append(f.read())
        self.assertIn(b"0x", sources[0])
        self.assertEqual(sources[0], sources[1])


def main():
    global PAYLOAD_FOLDER
    if len(sys.argv) != 2:
        sys.exit("usage: checksum_script_test.py PAYLOAD_FOLDER")
    PAYLOAD_FOLDER = sys.argv.pop(1)
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if payload_checksums.compiled_crc32c is None:
        print(MISSING)
        sys.exit(SKIPPED)


if __name__ == "__main__":
    main()
