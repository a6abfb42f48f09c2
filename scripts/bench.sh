#!/usr/bin/env bash
# make bench: builds the bench programs and prints one table, measured in
# this one run under Wine, in a prefix and on an X server of its own.
#   copy      ResourceCopier, unchecked and checked as the installer copies,
#             and CopyFileA against the safe-write floor (one WriteFile,
#             flush, replace) on the same bytes, and the checked copy
#             against the unchecked one: the 1,359,819-byte archive and a
#             64 MiB payload
#   check     the payload check alone: the CRC-32C of each payload in
#             memory, each way this processor can (the crc32 instruction,
#             the table), in MB/s
#   pair      the whole two-file transaction (stage and check both, swap,
#             drop the old pair), also without the check, against one
#             WriteFile per file, flush and two renames, with archives of
#             1 MiB, 64 MiB and 1 GiB: the ratio and the time per MiB at
#             each size; then the 64 MiB and 1 GiB runs split into steps
#   start-up  patch.exe until its dialog is visible, against the same
#             build's start-up showing an empty dialog of the same template
#   NSIS      patch.exe (started, the fix button pressed at once, the
#             completion message) against an NSIS installer of the same two
#             files (tests/bench/nsis_patch.nsi: stored, only its progress
#             page, closing itself) until both files are written, with the
#             installer's own payloads and with 64 MiB and 1 GiB archives
#   parts     patch_timed.exe (patch.exe with a clock on its patch sequence)
#             at the same three sizes: start-up, look-up, pre-flight, each
#             payload's staging and the progress reports within it, commit,
#             message; and its peak commit and private memory
#   image     patch.exe's size, its payloads, its own overhead, its imports
#   look-up   the folders Windows records for the game, read with 600 other
#             shortcuts and 300 uninstall entries (tests/bench/lookup_bench.cpp,
#             which makes them and removes them again, and prints its own part)
# Every ratio comes from pairs of runs, the method and what it is measured
# against one right after the other, in turns (A B, B A, ...): the median of
# the pairs' ratios is the figure, printed with the lowest and the highest. A
# slow moment of a shared machine then spoils a pair or two, not one method's
# whole block of runs. Absolute times vary between runs and machines; the
# ratios are the figures. Pairs: BENCH_PAIRS (41 unless set) for the copies
# and the transaction; BENCH_PROCESS_PAIRS (15) for whole programs; at 1 GiB
# BENCH_LARGE_PAIRS (3) for both. Runs of patch_timed.exe: BENCH_PATCH_RUNS
# (5; at 1 GiB at most BENCH_LARGE_PAIRS). The first build makes the 1 GiB
# archive and the four programs that embed it (some 5 GB in build/bench).
set -u
cd "$(dirname "$0")/.."
: "${BUILD_DIR:=build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
export BUILD_DIR
export WINEPREFIX="$BUILD_DIR/bench-prefix"
. scripts/wine-env.sh
began=$(date +%s)
if [ -z "${I386_VM:-}" ]; then
    echo "bench: building the bench programs (the big archives and what embeds them are made once)"
    cmake --build "$BUILD_DIR" --target bench_tools -j2 >"$BUILD_DIR/bench-build.log" 2>&1 ||
        { cat "$BUILD_DIR/bench-build.log" >&2; exit 1; }
fi
built=$(date +%s)
# Built above on this machine even when the runs go to the emulated one.
wine_runs_i386 || exec scripts/i386-vm.sh scripts/bench.sh "$@"
. scripts/xvfb.sh
PAIRS="${BENCH_PAIRS:-41}"
PROCESS_PAIRS="${BENCH_PROCESS_PAIRS:-15}"
LARGE_PAIRS="${BENCH_LARGE_PAIRS:-3}"
PATCH_RUNS="${BENCH_PATCH_RUNS:-5}"

cleanup() { wineserver -k 2>/dev/null; stop_xvfb; }
trap cleanup EXIT
start_xvfb || exit 1
wine_prefix_init
wine_unmanaged_windows

rows="$BUILD_DIR/bench/rows.txt"
: >"$rows"
echo "bench: copies ($PAIRS pairs of runs for each ratio)"
wine "$BUILD_DIR/bench/copier_bench.exe" 'C:\bench-copies' "$PAIRS" >>"$rows" || { echo "bench: copier_bench failed" >&2; exit 1; }
for size in 1m 64m 1g; do
    pairs=$PAIRS
    [ "$size" = 1g ] && pairs=$LARGE_PAIRS
    echo "bench: the two-file patch with a $size archive ($pairs pairs of runs for each ratio)"
    wine "$BUILD_DIR/bench/$size/transaction_bench.exe" 'C:\bench-pair' "$pairs" "$size" >>"$rows" ||
        { echo "bench: transaction_bench ($size) failed" >&2; exit 1; }
done
echo "bench: patch.exe against its start-up floor and NSIS ($PROCESS_PAIRS pairs, $LARGE_PAIRS at 1g), and in parts ($PATCH_RUNS runs)"
wine "$BUILD_DIR/bench/patch_bench.exe" "$PATCH_RUNS" "$PROCESS_PAIRS" "$LARGE_PAIRS" >>"$rows" ||
    { echo "bench: patch_bench failed" >&2; exit 1; }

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
MiB = 1024 * 1024

def ratio_line(group, method, against, label):
    r = ratios[(group, method, against)]
    mbps = r["bytes"] / 1e6 / (r["ms"] / 1000) if r["ms"] > 0 else float("inf")
    print(f"{label:<9} {r['bytes']:>13,}  {method:<11} {r['ms']:>9.2f} {mbps:>7.1f}  {against:<11} {r['against_ms']:>9.2f}"
          f"  {r['median']:>6.3f}  [{r['lowest']:.3f} .. {r['highest']:.3f}]  {r['ms'] / (r['bytes'] / MiB):>7.3f}")

def goal(group, method, against, limit, text):
    r = ratios.get((group, method, against))
    if r is None:
        print(f"goal: {text}: not measured")
        return
    verdict = "met" if r["median"] <= limit else "not met"
    print(f"goal: {text}: {verdict} ({(r['median'] - 1) * 100:+.1f}%, median of {r['pairs']} pairs,"
          f" {(r['lowest'] - 1) * 100:+.1f}% to {(r['highest'] - 1) * 100:+.1f}%)")

header = (f"{'':<9} {'bytes':>13}  {'method':<11} {'ms':>9} {'MB/s':>7}  {'against':<11} {'ms':>9}"
          f"  {'ratio':>6}  [lowest .. highest pair]  ms/MiB")
pair_counts = sorted({r["pairs"] for r in ratios.values()})
print()
print(f"Each ratio: time / time of what it is measured against, the median of the ratios of"
      f" {'/'.join(map(str, pair_counts))} pairs of runs taken in turns; ms: each one's median in those pairs;"
      f" ms/MiB: the method's")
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
print()
print("The two-file patch at three archive sizes (the transaction: both staged and checked, swapped, the old pair gone)")
print(header)
for size in ("1m", "64m", "1g"):
    for method, against in (("transaction", "floor"), ("unchecked", "floor"), ("transaction", "unchecked")):
        if (f"pair-{size}", method, against) in ratios:
            ratio_line(f"pair-{size}", method, against, f"pair {size}")
goal("pair-64m", "transaction", "floor", 1.10, "two-file transaction within 1.10 of its floor on 64 MiB")
goal("pair-1g", "transaction", "floor", 1.10, "two-file transaction within 1.10 of its floor on 1 GiB")
steps = [r for r in rows if r[0] == "step"]
for size in ("64m", "1g"):
    mine = [r for r in steps if r[1] == size]
    if mine:
        print(f"its steps at {size} (median of each over the checked transaction's and the floor's runs)")
        for kind in ("transaction", "floor"):
            for r in mine:
                if r[2] == kind:
                    print(f"  {kind:<11} {r[3]:<48} {float(r[4]):>9.3f} ms")
print()
print("patch.exe against the least start-up and against NSIS (processes: from CreateProcess)")
print(header)
if ("startup", "patch", "emptydialog") in ratios:
    ratio_line("startup", "patch", "emptydialog", "start-up")
for size in ("real", "64m", "1g"):
    if (f"nsis-{size}", "patch", "nsis") in ratios:
        ratio_line(f"nsis-{size}", "patch", "nsis", f"NSIS {size}")
goal("startup", "patch", "emptydialog", 1.20, "start-up to the visible dialog within 1.2 of an empty dialog's")
goal("nsis-64m", "patch", "nsis", 1.00, "patch.exe no slower than NSIS with a 64 MiB archive")
goal("nsis-1g", "patch", "nsis", 1.00, "patch.exe no slower than NSIS with a 1 GiB archive")
parts = {}
for r in rows:
    if r[0] == "part":
        parts.setdefault(r[1], {})[r[2]] = (float(r[3]), int(r[4]))
reports = {}
for r in rows:
    if r[0] == "reports":
        reports.setdefault(r[1], {})[r[2]] = (int(r[3]), float(r[4]))
memory = {r[1]: (int(r[2]), int(r[3]), int(r[4])) for r in rows if r[0] == "memory"}
if parts:
    sizes = [s for s in ("real", "64m", "1g") if s in parts]
    print()
    print("patch_timed.exe in parts, ms (median of runs; the fix button pressed once the dialog has settled)")
    print(f"  {'':<40}" + "".join(f"{s:>12}" for s in sizes))
    labels = [("start-up", "start-up to the visible dialog"), ("fix-to-complete", "fix click to completion message"),
              ("look-up", "  look-up (the folder settled)"), ("preparation", "  pre-flight (repair, checks, room)"),
              ("staging-system.xp3", "  staging system.xp3"), ("reports:system.xp3", "    of which progress reports"),
              ("staging-system.xp3.sig", "  staging system.xp3.sig"),
              ("reports:system.xp3.sig", "    of which progress reports"),
              ("commit", "  commit (swaps, old files gone)"), ("completion-message", "  completion message showing")]
    for key, label in labels:
        cells = []
        for s in sizes:
            if key.startswith("reports:"):
                count, ms = reports.get(s, {}).get(key[8:], (0, 0.0))
                cells.append(f"{ms:>7.1f} ({count})")
            else:
                cells.append(f"{parts[s].get(key, (0.0, 0))[0]:>12.1f}")
        print(f"  {label:<40}" + "".join(f"{c:>12}" for c in cells))
    print(f"  {'runs':<40}" + "".join(f"{parts[s]['start-up'][1]:>12}" for s in sizes))
    if memory:
        print("  peak commit, MiB (GetProcessMemoryInfo's PagefileUsage,"
              " Windows' PrivateUsage; under Wine the whole process's anonymous memory)")
        print(f"  {'':<40}" + "".join(f"{memory[s][0] / MiB:>12.2f}" for s in sizes if s in memory))
        print("  private committed memory at the completion message, MiB (VirtualQueryEx)")
        print(f"  {'':<40}" + "".join(f"{memory[s][1] / MiB:>12.2f}" for s in sizes if s in memory))
        worst = max(max(m[0], m[1]) for m in memory.values())
        verdict = "met" if worst < 16 * MiB else "not met"
        print(f"goal: private memory under 16 MiB at every size: {verdict} (at most {worst / MiB:.2f} MiB)")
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
echo
echo "bench: built in $((built - began)) s, measured in $(($(date +%s) - built)) s"
