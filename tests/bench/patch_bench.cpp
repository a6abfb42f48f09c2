// make bench: the real installer, timed from outside as a person would see
// it, with the default installation folder in place (no folder browser).
//   patch_bench <runs> <pairs> <pairs at 1g> [size: only its parts]
// Each run starts a fresh process. Windows and files are polled every
// millisecond (the test driver's default of 50 ms would swamp the figures).
//
// 1. Start-up: CreateProcess until the dialog is visible, patch.exe against
//    empty_dialog.exe (the same build's start-up showing the patch dialog's
//    template without its controls), in pairs taken in turns (bench_clock.h):
//      ratio|startup|<patch.exe's bytes>|patch|emptydialog|...
// 2. Against NSIS, at each size (real: the build's own payloads, then 64m
//    and 1g): from CreateProcess until both files are written. patch.exe:
//    the dialog visible, the fix button pressed at once, the completion
//    message visible (the commit is done just before it). nsis_patch.exe
//    (tests/bench/nsis_patch.nsi, given the folder with /D=): the file it
//    writes after both payloads appears. In pairs taken in turns; each run
//    replaces the pair the one before left:
//      ratio|nsis-<size>|<bytes of both payloads>|patch|nsis|...
//    After each size's runs the folder's two files are compared with the
//    payloads byte for byte.
// 3. patch_timed.exe of each size (patch.exe with a clock on its patch
//    sequence, tests/bench/patch_timed.cpp), runs of it with its memory
//    watched from here, each part's median:
//      part|<size>|<part>|<median ms>|<runs>
//      reports|<size>|<row>|<reports>|<median ms all told>|<runs>
//      memory|<size>|<peak commit bytes>|<private bytes>|<runs>
//    The peak commit is the highest PagefileUsage of GetProcessMemoryInfo
//    (Windows' PrivateUsage is the same figure; Wine 8 fills only the
//    shorter PROCESS_MEMORY_COUNTERS and counts there the Unix process's
//    anonymous memory, its own libraries' included) read every 2 ms from
//    start to the completion message; the private bytes are the committed
//    private memory of its address space (VirtualQueryEx) with the
//    completion message showing, the largest of the runs.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/patch_sequence.h"
#include "payloads/payload_table.h"
#include "res/resource.h"
#include "tests/bench/bench_clock.h"
#include "tests/bench/timed_patch.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gui_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

static const char InstallRoot[] = "C:\\Program Files\\ころもり";
static const char InstallFolder[] = "C:\\Program Files\\ころもり\\ケルバノ\\ころもり";
static const char WrittenMarker[] = "C:\\Program Files\\ころもり\\ケルバノ\\ころもり\\bench-written";
static const char CompletedText[] = "完了しました。";
static const DWORD InstallerWaitMs = 120000;

static int Fail(const char *what)
{
    fprintf(stderr, "patch_bench: %s\n", what);
    return 0;
}

// The installers of one size, in build/bench/<folder>.
struct Size {
    const char *name;
    const char *folder;
};
static const Size Sizes[] = {{"real", "real"}, {"64m", "64m"}, {"1g", "1g"}};

static std::string BenchPath(const char *folder, const char *file)
{
    return TestBuildDir() + "\\bench\\" + folder + "\\" + file;
}

static std::string PatchExe(const Size &size)
{
    return lstrcmpA(size.name, "real") == 0 ? TestPatchExePath() : BenchPath(size.folder, "patch.exe");
}

static std::string PayloadPath(const Size &size, int row)
{
    if (lstrcmpA(size.name, "real") == 0)
        return TestBuildDir() + "\\payloads\\" + PayloadFileNames[row];
    return BenchPath(size.folder, "payloads\\") + PayloadFileNames[row];
}

// Ends a dialog that is idle with IDCANCEL, as its close box would (the
// floor's dialog has no exit button to press), and waits for the end.
static int EndIdle(DrivenProcess *process, HWND dialog)
{
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    DWORD code = 0;
    return process->WaitForExit(InstallerWaitMs, &code) ? 1 : Fail("a dialog did not end at its exit button");
}

// CreateProcess until exe's dialog is visible, then its exit button.
static int TimeStartup(const std::string &exe, const std::string &workDir, double *ms)
{
    DrivenProcess process;
    double launched = Now();
    if (!process.Launch(exe, workDir))
        return Fail("cannot start a program");
    HWND dialog = WaitForProcessWindow(process.Id(), "#32770", "Ozk", InstallerWaitMs, 1);
    double shown = Now();
    if (!dialog || !SyncWithWindow(dialog))
        return Fail("no dialog");
    *ms = shown - launched;
    return EndIdle(&process, dialog);
}

// Watches a process's commit from another thread (see the top comment).
struct MemoryWatch {
    HANDLE process;
    volatile LONG stop;
    SIZE_T peak;
};

static DWORD WINAPI WatchMemory(void *parameter)
{
    MemoryWatch *watch = (MemoryWatch *)parameter;
    while (!watch->stop) {
        PROCESS_MEMORY_COUNTERS counters;
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(watch->process, &counters, sizeof(counters))) {
            SIZE_T seen = counters.PeakPagefileUsage > counters.PagefileUsage ? counters.PeakPagefileUsage
                                                                            : counters.PagefileUsage;
            if (seen > watch->peak)
                watch->peak = seen;
        }
        Sleep(2);
    }
    return 0;
}

// The committed private memory of process's address space.
static SIZE_T PrivateBytes(HANDLE process)
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char *at = NULL;
    while (VirtualQueryEx(process, at, &region, sizeof(region)) == sizeof(region)) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        const char *next = (const char *)region.BaseAddress + region.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// One run of patch.exe to its completion message: CreateProcess, the
// dialog, the fix button (at once, or once settled when settle), the
// message. Then the message answered, the exit button and the end. With a
// watch, its process is set and the completion's private bytes kept.
struct PatchRun {
    double launched, shown, clicked, completed;
    SIZE_T privateBytes;
};

static int RunPatch(const std::string &exe, const std::string &workDir, int settle, MemoryWatch *watch,
                    PatchRun *run)
{
    DrivenProcess process;
    run->launched = Now();
    if (!process.Launch(exe, workDir))
        return Fail("cannot start the installer");
    HANDLE watcher = NULL;
    if (watch != NULL) {
        watch->process = process.Handle();
        watch->stop = 0;
        watch->peak = 0;
        watcher = CreateThread(NULL, 0, WatchMemory, watch, 0, NULL);
    }
    HWND dialog = WaitForProcessWindow(process.Id(), "#32770", "Ozk", InstallerWaitMs, 1);
    run->shown = Now();
    int ok = dialog != NULL;
    if (ok && settle) {
        ok = SyncWithWindow(dialog);
        Sleep(200);
    }
    run->clicked = Now();
    ok = ok && PressButton(dialog, IDOK);
    HWND box = ok ? WaitForOwnedWindow(dialog, "#32770", InstallerWaitMs, NULL, 1) : NULL;
    run->completed = Now();
    if (watcher != NULL) {
        run->privateBytes = PrivateBytes(process.Handle());
        watch->stop = 1;
        WaitForSingleObject(watcher, INFINITE);
        CloseHandle(watcher);
    }
    if (!ok)
        return Fail("no dialog, or its fix button cannot be pressed");
    if (!box || MessageBoxText(box) != CompletedText)
        return Fail("no completion message");
    return EndAfterCompletion(&process, dialog, box) ? 1 : Fail("the installer did not end with exit code 1");
}

// One run of nsis_patch.exe: CreateProcess until its marker appears, then
// its end.
static int RunNsis(const std::string &exe, double *ms)
{
    DeleteFileA(WrittenMarker);
    DrivenProcess process;
    double launched = Now();
    if (!process.Launch(exe, std::string(), std::string("/D=") + InstallFolder))
        return Fail("cannot start the NSIS installer");
    while (GetFileAttributesA(WrittenMarker) == INVALID_FILE_ATTRIBUTES) {
        if (!process.Running() || Now() - launched > InstallerWaitMs)
            return Fail("the NSIS installer ended or waited without writing its files");
        Sleep(1);
    }
    *ms = Now() - launched;
    DWORD code = 0;
    if (!process.WaitForExit(InstallerWaitMs, &code) || code != 0)
        return Fail("the NSIS installer did not end with exit code 0");
    DeleteFileA(WrittenMarker);
    return 1;
}

// 1 when both files hold the same bytes; read a piece at a time, since two
// gigabyte files do not fit in this process at once.
static int SameBytes(const std::string &one, const std::string &other)
{
    HANDLE files[2];
    files[0] = CreateFileA(one.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    files[1] = CreateFileA(other.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    static char pieces[2][1 << 20];
    int same = files[0] != INVALID_HANDLE_VALUE && files[1] != INVALID_HANDLE_VALUE;
    while (same) {
        DWORD got[2] = {0, 0};
        for (int i = 0; i < 2; ++i)
            same = same && ReadFile(files[i], pieces[i], sizeof(pieces[i]), &got[i], NULL);
        same = same && got[0] == got[1] && memcmp(pieces[0], pieces[1], got[0]) == 0;
        if (got[0] == 0)
            break;
    }
    for (HANDLE file : files)
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    return same;
}

// 1 when the folder holds exactly the payloads of size.
static int PairWritten(const Size &size)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        if (!SameBytes(std::string(InstallFolder) + "\\" + PayloadFileNames[row], PayloadPath(size, row)))
            return Fail("a written file is not its payload");
    return 1;
}

static unsigned long PayloadBytes(const Size &size)
{
    unsigned long total = 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(PayloadPath(size, row).c_str(), GetFileExInfoStandard, &data))
            total += data.nFileSizeLow;
    }
    return total;
}

// The parts of a patch_timed.exe run, each ending at the mark named (-1:
// the completion message visible); the first starts at the click.
struct Part {
    const char *name;
    int mark;
    int row;
};
static const Part Parts[] = {
    {"look-up", MARK_FIX_HANDLED, 0},
    {"preparation", MARK_PREPARED, 0},
    {"staging-system.xp3", MARK_STAGED, 0},
    {"staging-system.xp3.sig", MARK_STAGED, 1},
    {"commit", MARK_COMMITTED, 0},
    {"completion-message", -1, 0},
};
static const int PartCount = sizeof(Parts) / sizeof(Parts[0]);

// The reports line of row in a marks file: their count and ms all told.
static int ReportTotals(const std::string &marks, int row, int *count, double *ms)
{
    char prefix[16];
    wsprintfA(prefix, "r|%d|", row);
    size_t at = marks.find(prefix);
    if (at == std::string::npos)
        return 0;
    const char *text = marks.c_str() + at + lstrlenA(prefix);
    *count = atoi(text);
    const char *bar = strchr(text, '|');
    if (bar == NULL)
        return 0;
    *ms = atof(bar + 1) * 1000.0;
    return 1;
}

static int TimeParts(const Size &size, const std::string &workDir, int runs)
{
    std::string exe = BenchPath(size.folder, "patch_timed.exe");
    std::string marksPath = workDir + "\\marks.txt";
    std::vector<double> startup, total, parts[PartCount], reports[PAYLOAD_COUNT];
    int reportCounts[PAYLOAD_COUNT] = {0};
    SIZE_T peak = 0, privateBytes = 0;
    for (int run = 0; run < runs; ++run) {
        SetEnvironmentVariableA("PATCH_MARKS", marksPath.c_str());
        MemoryWatch watch;
        PatchRun times;
        int ran = RunPatch(exe, workDir, 1, &watch, &times);
        SetEnvironmentVariableA("PATCH_MARKS", NULL);
        std::string marks;
        if (!ran || !ReadFileBytes(marksPath, &marks))
            return Fail("patch_timed.exe did not patch, or left no marks");
        DeleteFileA(marksPath.c_str());
        double begin = times.clicked;
        for (int part = 0; part < PartCount; ++part) {
            double end = Parts[part].mark < 0 ? times.completed : MarkMs(marks, Parts[part].mark, Parts[part].row);
            if (end == 0)
                return Fail("a mark is missing");
            parts[part].push_back(end - begin);
            begin = end;
        }
        for (int row = 0; row < PAYLOAD_COUNT; ++row) {
            double ms = 0;
            if (!ReportTotals(marks, row, &reportCounts[row], &ms))
                return Fail("the reports' line is missing");
            reports[row].push_back(ms);
        }
        startup.push_back(times.shown - times.launched);
        total.push_back(times.completed - times.clicked);
        if (watch.peak > peak)
            peak = watch.peak;
        if (times.privateBytes > privateBytes)
            privateBytes = times.privateBytes;
    }
    printf("part|%s|start-up|%.1f|%d\n", size.name, Median(startup), runs);
    printf("part|%s|fix-to-complete|%.1f|%d\n", size.name, Median(total), runs);
    for (int part = 0; part < PartCount; ++part)
        printf("part|%s|%s|%.1f|%d\n", size.name, Parts[part].name, Median(parts[part]), runs);
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        printf("reports|%s|%s|%d|%.1f|%d\n", size.name, PayloadFileNames[row], reportCounts[row],
               Median(reports[row]), runs);
    printf("memory|%s|%lu|%lu|%d\n", size.name, (unsigned long)peak, (unsigned long)privateBytes, runs);
    fflush(stdout);
    return 1;
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    int pairs = argc > 2 ? atoi(argv[2]) : 15;
    int largePairs = argc > 3 ? atoi(argv[3]) : 3;
    if (runs < 1)
        runs = 1;
    if (pairs < 1)
        pairs = 1;
    if (largePairs < 1)
        largePairs = 1;
    if (PathPresent(InstallRoot))
        return !Fail("the default installation folder already exists in this prefix; not touching it");
    if (!MakeFolders(InstallFolder) || !WriteFileBytes(std::string(InstallFolder) + "\\vomel.exe", "program"))
        return !Fail("cannot make the installation folder");
    TempFolder work("patchbench");
    int ok = 1;
    // patch_bench <runs> <pairs> <pairs at 1g> <size>: that size's parts
    // alone, for a developer who changed one of them.
    if (argc > 4) {
        for (const Size &size : Sizes)
            if (lstrcmpA(size.name, argv[4]) == 0)
                ok = TimeParts(size, work.Path(), runs) + 1;
        RemoveTree(InstallRoot);
        return ok == 2 ? 0 : 1;
    }

    // Start-up against its floor; one of each first, so that both programs
    // have been read once.
    std::string emptyDialog = TestBuildDir() + "\\bench\\empty_dialog.exe";
    double ms = 0;
    ok = TimeStartup(TestPatchExePath(), work.Path(), &ms) && TimeStartup(emptyDialog, work.Path(), &ms);
    PairedTimes startup;
    if (ok) {
        auto patchRun = [&](double *t) { return TimeStartup(TestPatchExePath(), work.Path(), t); };
        auto floorRun = [&](double *t) { return TimeStartup(emptyDialog, work.Path(), t); };
        ok = TimePairs(pairs, patchRun, floorRun, &startup);
    }
    if (ok) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        unsigned long bytes = GetFileAttributesExA(TestPatchExePath().c_str(), GetFileExInfoStandard, &data)
                                  ? data.nFileSizeLow
                                  : 0;
        PrintRatio("startup", bytes, "patch", "emptydialog", startup);
    }

    // Against NSIS, then the parts, at each size; one run of each first.
    for (const Size &size : Sizes) {
        if (!ok)
            break;
        std::string patchExe = PatchExe(size);
        std::string nsisExe = BenchPath(size.folder, "nsis_patch.exe");
        PatchRun first;
        ok = RunPatch(patchExe, work.Path(), 0, NULL, &first) && RunNsis(nsisExe, &ms);
        PairedTimes versus;
        if (ok) {
            auto patchRun = [&](double *t) {
                PatchRun run;
                if (!RunPatch(patchExe, work.Path(), 0, NULL, &run))
                    return 0;
                *t = run.completed - run.launched;
                return 1;
            };
            auto nsisRun = [&](double *t) { return RunNsis(nsisExe, t); };
            ok = TimePairs(lstrcmpA(size.name, "1g") == 0 ? largePairs : pairs, patchRun, nsisRun, &versus) &&
                 PairWritten(size);
        }
        if (ok) {
            std::string group = std::string("nsis-") + size.name;
            PrintRatio(group.c_str(), PayloadBytes(size), "patch", "nsis", versus);
            ok = TimeParts(size, work.Path(), lstrcmpA(size.name, "1g") == 0 && runs > largePairs ? largePairs : runs);
        }
    }
    RemoveTree(InstallRoot);
    return ok ? 0 : 1;
}
