#!/usr/bin/env bash
# make bench: builds the bench programs and prints one table, measured in
# this one run under Wine, in a prefix and on an X server of its own.
#   copy    ResourceCopier, unchecked and checked as the installer copies,
#           and CopyFileA against the safe-write floor (one WriteFile,
#           flush, replace) on the same bytes, and the checked copy against
#           the unchecked one: the 1,359,819-byte archive and a 64 MiB
#           payload
#   check   the payload check alone: the CRC-32C of each payload in memory,
#           each way this processor can (the crc32 instruction, the
#           table), in MB/s
#   pair    the whole two-file transaction (stage and check both, swap, drop
#           the old pair), also without the check, against one WriteFile
#           per file, flush and two renames, with a 64 MiB archive; then
#           both split into their steps
#   patch   the real patch.exe: start-up to a visible dialog, fix click to
#           the completion message; then the same click split into its parts
#           (click handled, pre-flight, each payload's staging, commit, the
#           message showing) by patch_timed.exe, patch.exe with a clock
#   image   patch.exe's size, its payloads, its own overhead, its imports
#   look-up the folders Windows records for the game, read with 600 other
#           shortcuts and 300 uninstall entries (tests/bench/lookup_bench.cpp,
#           which makes them and removes them again, and prints its own part)
# Every ratio comes from BENCH_PAIRS (41 unless set) pairs of runs, the
# method and what it is measured against one right after the other, in
# turns (A B, B A, ...): the median of the pairs' ratios is the figure,
# printed with the lowest and the highest. A slow moment of a shared machine
# then spoils a pair or two, not one method's whole block of runs. Absolute
# times vary between runs and machines; the ratios are the figures.
set -u
cd "$(dirname "$0")/.."
: "${BUILD_DIR:=build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
export BUILD_DIR
export WINEPREFIX="$BUILD_DIR/bench-prefix"
. scripts/wine-env.sh
if [ -z "${I386_VM:-}" ]; then
    echo "bench: building the bench programs (the 64 MiB payload is made once)"
    cmake --build "$BUILD_DIR" --target bench_tools -j2 >"$BUILD_DIR/bench-build.log" 2>&1 ||
        { cat "$BUILD_DIR/bench-build.log" >&2; exit 1; }
fi
# Built above on this machine even when the runs go to the emulated one.
wine_runs_i386 || exec scripts/i386-vm.sh scripts/bench.sh "$@"
. scripts/xvfb.sh
PAIRS="${BENCH_PAIRS:-41}"
PATCH_RUNS="${BENCH_PATCH_RUNS:-5}"

cleanup() { wineserver -k 2>/dev/null; stop_xvfb; }
trap cleanup EXIT
start_xvfb || exit 1
wine_prefix_init

rows="$BUILD_DIR/bench/rows.txt"
: >"$rows"
echo "bench: copies ($PAIRS pairs of runs for each ratio)"
wine "$BUILD_DIR/bench/copier_bench.exe" 'C:\bench-copies' "$PAIRS" >>"$rows" || { echo "bench: copier_bench failed" >&2; exit 1; }
echo "bench: the two-file patch ($PAIRS pairs of runs for each ratio)"
wine "$BUILD_DIR/bench/transaction_bench.exe" 'C:\bench-pair' "$PAIRS" >>"$rows" || { echo "bench: transaction_bench failed" >&2; exit 1; }
echo "bench: patch.exe ($PATCH_RUNS runs)"
wine "$BUILD_DIR/bench/patch_bench.exe" "$PATCH_RUNS" >>"$rows" || { echo "bench: patch_bench failed" >&2; exit 1; }

exe="$BUILD_DIR/patch.exe"
echo "image|size|$(stat -c %s "$exe")" >>"$rows"
for p in system.xp3 system.xp3.sig; do
    echo "image|payload|$(stat -c %s "$BUILD_DIR/payloads/$p")|$p" >>"$rows"
done
echo "image|imports|$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')" >>"$rows"

python3 - "$rows" <<'PY'
import sys
rows = [line.rstrip("\n").split("|") for line in open(sys.argv[1]) if "|" in line]
# ratio|group|bytes|method|against|method ms|against ms|median|lowest|highest|pairs
ratios = {}
for r in rows:
    if r[0] == "ratio":
        ratios[(r[1], r[3], r[4])] = dict(bytes=int(r[2]), ms=float(r[5]), against_ms=float(r[6]),
                                          median=float(r[7]), lowest=float(r[8]), highest=float(r[9]),
                                          pairs=int(r[10]))

def ratio_line(group, method, against, label):
    r = ratios[(group, method, against)]
    mbps = r["bytes"] / 1e6 / (r["ms"] / 1000) if r["ms"] > 0 else float("inf")
    print(f"{label:<9} {r['bytes']:>10,}  {method:<11} {r['ms']:>8.2f} {mbps:>7.1f}  {against:<11} {r['against_ms']:>8.2f}"
          f"  {r['median']:>6.3f}  [{r['lowest']:.3f} .. {r['highest']:.3f}]")

def goal(group, method, against, limit, text):
    r = ratios.get((group, method, against))
    if r is None:
        return
    verdict = "met" if r["median"] <= limit else "not met"
    print(f"goal: {text}: {verdict} ({(r['median'] - 1) * 100:+.1f}%, median of {r['pairs']} pairs,"
          f" {(r['lowest'] - 1) * 100:+.1f}% to {(r['highest'] - 1) * 100:+.1f}%)")

header = (f"{'':<9} {'bytes':>10}  {'method':<11} {'ms':>8} {'MB/s':>7}  {'against':<11} {'ms':>8}"
          f"  {'ratio':>6}  [lowest .. highest pair]")
pair_counts = sorted({r["pairs"] for r in ratios.values()})
print()
print(f"Each ratio: time / time of what it is measured against, the median of the ratios of"
      f" {'/'.join(map(str, pair_counts))} pairs of runs taken in turns; ms: each one's median in those pairs")
print("Copy of one payload")
print(header)
for name in ("archive", "64MiB"):
    for method, against in (("copier", "safewrite"), ("checked", "safewrite"), ("copyfile", "safewrite"),
                            ("checked", "copier")):
        if (name, method, against) in ratios:
            ratio_line(name, method, against, name)
goal("64MiB", "copier", "safewrite", 1.10, "copier within 10% of the safe-write floor on 64 MiB")
goal("64MiB", "checked", "copier", 1.05, "checked copy within 5% of the unchecked one on 64 MiB")
checks = {}
for r in rows:
    if r[0] == "check":
        checks.setdefault(r[1], {})[r[3]] = (int(r[2]), float(r[4]), int(r[5]))
way = next((r[1] for r in rows if r[0] == "checkway"), "?")
if checks:
    print()
    print(f"The payload check: CRC-32C of the payload in memory (median of runs; the installer uses the {way} here)")
    print(f"{'payload':<9} {'bytes':>10}  {'way':<11} {'ms':>8} {'MB/s':>8}")
    for name in ("archive", "64MiB"):
        for method in ("instruction", "table"):
            if method in checks.get(name, {}):
                size, ms, runs = checks[name][method]
                mbps = size / 1e6 / (ms / 1000) if ms > 0 else float("inf")
                print(f"{name:<9} {size:>10,}  {method:<11} {ms:>8.2f} {mbps:>8.1f}")
if ("pair", "transaction", "floor") in ratios:
    print()
    print("The two-file patch, 64 MiB archive")
    print(header)
    for method, against in (("transaction", "floor"), ("unchecked", "floor"), ("transaction", "unchecked")):
        if ("pair", method, against) in ratios:
            ratio_line("pair", method, against, "pair")
    goal("pair", "transaction", "floor", 1.10, "two-file transaction within 10% of the safe two-file floor on 64 MiB")
    steps = [r for r in rows if r[0] == "step"]
    if steps:
        print("its steps (median of each over the checked transaction's and the floor's runs)")
        for kind in ("transaction", "floor"):
            for r in steps:
                if r[1] == kind:
                    print(f"  {kind:<11} {r[2]:<48} {float(r[3]):>8.3f} ms")
print()
print("patch.exe (median of runs)")
for r in rows:
    if r[0] == "patch":
        label = {"startup": "start-up to visible dialog", "fix-to-complete": "fix click to completion message"}[r[1]]
        print(f"  {label:<32} {float(r[2]):>8.1f} ms  ({r[3]} runs)")
parts = [r for r in rows if r[0] == "part"]
if parts:
    labels = {
        "fix-to-complete": "fix click to completion message",
        "click-handled": "  click handled (folder found)",
        "preparation": "  pre-flight (repair, checks)",
        "staging-system.xp3": "  staging system.xp3",
        "staging-system.xp3.sig": "  staging system.xp3.sig",
        "commit": "  commit (swaps, old files gone)",
        "completion-message": "  completion message showing",
    }
    print("patch_timed.exe, the same click in parts (median of runs each)")
    for r in parts:
        print(f"  {labels.get(r[1], r[1]):<32} {float(r[2]):>8.1f} ms  ({r[3]} runs)")
size = next(int(r[2]) for r in rows if r[:2] == ["image", "size"])
payloads = [(r[3], int(r[2])) for r in rows if r[:2] == ["image", "payload"]]
imports = next(r[2] for r in rows if r[:2] == ["image", "imports"])
total = sum(b for _, b in payloads)
print()
print("patch.exe image")
print(f"  executable size      {size:>10,} bytes")
for name, b in payloads:
    print(f"  payload {name:<12} {b:>10,} bytes")
print(f"  overhead             {size - total:>10,} bytes ({(size - total) / 1024:.1f} KiB)")
print(f"  imports              {imports.strip()}")
PY
# The look-up's own section: medians of runs, BENCH_LOOKUP_RUNS (7 unless
# set) in-process and PATCH_RUNS of patch_timed.exe.
LOOKUP_RUNS="${BENCH_LOOKUP_RUNS:-7}"
echo
echo "bench: the look-up of recorded folders ($LOOKUP_RUNS runs, $PATCH_RUNS of patch_timed.exe)"
wine "$BUILD_DIR/bench/lookup_bench.exe" "$LOOKUP_RUNS" "$PATCH_RUNS" || { echo "bench: lookup_bench failed" >&2; exit 1; }
if [ -n "${I386_VM:-}" ]; then
    echo
    echo "bench: measured in the emulated machine (scripts/i386-vm.sh): every time is"
    echo "bench: that of QEMU's emulated CPU, and the files go to the guest's scratch"
    echo "bench: disk, whose flushes never reach the host's disk. The ratios compare like"
    echo "bench: with like; the absolute times say nothing about real hardware."
fi
