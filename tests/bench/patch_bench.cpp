// make bench: the real patch.exe, timed from outside as a person would see
// it. With the default installation folder in place (no folder browser):
//   startup   CreateProcess until the dialog is visible
//   patch     the fix button's click until the completion message is visible
// Each run starts a fresh process; the median of the runs is printed as
//   patch|<what>|<median ms>|<runs>
// Then the same runs of patch_timed.exe (patch.exe with a clock on its patch
// sequence, tests/bench/patch_timed.cpp) split the click to the completion
// message at the sequence's marks, each part's median printed as
//   part|<what>|<median ms>|<runs>
// Windows are polled every millisecond (the test driver's default of 50 ms
// would swamp the figures).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/patch_sequence.h"
#include "res/resource.h"
#include "tests/bench/bench_clock.h"
#include "tests/bench/timed_patch.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gui_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

static const char InstallRoot[] = "C:\\Program Files\\ころもり";
static const char InstallFolder[] = "C:\\Program Files\\ころもり\\ケルバノ\\ころもり";
static const char CompletedText[] = "完了しました。";

static int Fail(const char *what)
{
    fprintf(stderr, "patch_bench: %s\n", what);
    return 1;
}

// The parts of the click to the completion message, from the marks of
// patch_timed.exe: each ends at the mark named, the first starts at the click
// and the last ends when the message is visible.
struct Part {
    const char *name;
    int mark;  // -1: the completion message visible
    int row;
};
static const Part Parts[] = {
    {"click-handled", MARK_FIX_HANDLED, 0},
    {"preparation", MARK_PREPARED, 0},
    {"staging-system.xp3", MARK_STAGED, 0},
    {"staging-system.xp3.sig", MARK_STAGED, 1},
    {"commit", MARK_COMMITTED, 0},
    {"completion-message", -1, 0},
};
static const int PartCount = sizeof(Parts) / sizeof(Parts[0]);

// Reads the marks file of patch_timed.exe: the time in ms of each part's
// end into ends (the last one, the message, is the caller's). 0 when a mark
// is missing.
static int ReadMarks(const std::string &path, double *ends)
{
    std::string text;
    if (!ReadFileBytes(path, &text))
        return 0;
    for (int part = 0; part + 1 < PartCount; ++part) {
        ends[part] = MarkMs(text, Parts[part].mark, Parts[part].row);
        if (ends[part] == 0)
            return 0;
    }
    return 1;
}

// One run of exe: start-up to a visible dialog, then the fix click to the
// completion message, then the exit button. With marksPath, exe is
// patch_timed.exe and each part's length goes into parts. 0 after telling
// what failed.
static int RunOnce(const std::string &exe, const std::string &workDir, const std::string &marksPath,
                   double *startup, double *patch, double *parts)
{
    SetEnvironmentVariableA("PATCH_MARKS", marksPath.empty() ? NULL : marksPath.c_str());
    DrivenProcess process;
    double launched = Now();
    int launchedOk = process.Launch(exe, workDir);
    SetEnvironmentVariableA("PATCH_MARKS", NULL);
    if (!launchedOk)
        return !Fail("cannot start the installer");
    HWND dialog = WaitForProcessWindow(process.Id(), "#32770", "Ozk", GuiWaitMs, 1);
    double shown = Now();
    if (!dialog || !SyncWithWindow(dialog))
        return !Fail("no dialog");
    // Settled first: the click is timed from an idle dialog.
    Sleep(200);
    double clicked = Now();
    if (!PressButton(dialog, IDOK))
        return !Fail("the fix button cannot be pressed");
    HWND box = WaitForOwnedWindow(dialog, "#32770", GuiWaitMs, NULL, 1);
    double completed = Now();
    if (!box || MessageBoxText(box) != CompletedText)
        return !Fail("no completion message");
    *startup = shown - launched;
    *patch = completed - clicked;
    if (!EndAfterCompletion(&process, dialog, box))
        return !Fail("the installer did not end with exit code 1");
    if (marksPath.empty())
        return 1;
    double ends[PartCount];
    if (!ReadMarks(marksPath, ends))
        return !Fail("patch_timed.exe left no marks");
    DeleteFileA(marksPath.c_str());
    ends[PartCount - 1] = completed;
    double begin = clicked;
    for (int part = 0; part < PartCount; ++part) {
        parts[part] = ends[part] - begin;
        begin = ends[part];
    }
    return 1;
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 5;
    if (runs < 1)
        runs = 1;
    if (PathPresent(InstallRoot))
        return Fail("the default installation folder already exists in this prefix; not touching it");
    if (!MakeFolders(InstallFolder) || !WriteFileBytes(std::string(InstallFolder) + "\\vomel.exe", "program"))
        return Fail("cannot make the installation folder");
    TempFolder work("patchbench");

    std::vector<double> startup, patch, timedPatch;
    std::vector<double> parts[PartCount];
    std::string timedExe = TestBuildDir() + "\\bench\\patch_timed.exe";
    std::string marksPath = work.Child("marks.txt");
    int failed = 0;
    for (int run = 0; run < runs && !failed; ++run) {
        double started = 0, patched = 0;
        if (!RunOnce(TestPatchExePath(), work.Path(), std::string(), &started, &patched, NULL)) {
            failed = 1;
            break;
        }
        startup.push_back(started);
        patch.push_back(patched);
    }
    for (int run = 0; run < runs && !failed; ++run) {
        double started = 0, patched = 0, lengths[PartCount];
        if (!RunOnce(timedExe, work.Path(), marksPath, &started, &patched, lengths)) {
            failed = 1;
            break;
        }
        timedPatch.push_back(patched);
        for (int part = 0; part < PartCount; ++part)
            parts[part].push_back(lengths[part]);
    }
    RemoveTree(InstallRoot);
    if (failed)
        return 1;
    printf("patch|startup|%.1f|%d\n", Median(startup), runs);
    printf("patch|fix-to-complete|%.1f|%d\n", Median(patch), runs);
    printf("part|fix-to-complete|%.1f|%d\n", Median(timedPatch), runs);
    for (int part = 0; part < PartCount; ++part)
        printf("part|%s|%.1f|%d\n", Parts[part].name, Median(parts[part]), runs);
    return 0;
}
