// make bench: the look-up of the folders Windows records for the game, on a
// crowded system: 600 shortcuts to other programs in 60 folders of the all
// users' Start menu, 300 uninstall entries of other programs (HKLM, the
// 32-bit view), and the game in a folder of its own with one Start menu
// shortcut. All of it is made in the bench prefix here and removed at the
// end. Timed:
//   look-up   FindRecordedFolder in this process, and of that the registry
//             alone (VisitRegistryRecords)
//   patch     patch_timed.exe (patch.exe with a clock on its patch
//             sequence): the fix click to the folder settled and to the
//             start of the copy (the pre-flight passed), with the longest
//             time the dialog left a probe from here unanswered meanwhile
// Prints its own section of the report, medians of the runs.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog/patch_sequence.h"
#include "game_folder/recorded_folders.h"
#include "game_folder/registry_records.h"
#include "res/resource.h"
#include "tests/bench/bench_clock.h"
#include "tests/bench/timed_patch.h"
#include "tests/support/answer_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/gui_driver.h"
#include "tests/support/recorded_entries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"

static const char DefaultRoot[] = "C:\\Program Files\\ころもり";
static const char CompletedText[] = "完了しました。";

static int Fail(const char *what)
{
    fprintf(stderr, "lookup_bench: %s\n", what);
    return 1;
}

static int CountRecord(void *context, const char *path, int kind)
{
    (void)path;
    (void)kind;
    ++*(int *)context;
    return 1;
}

// One patch by patch_timed.exe into the recorded folder: the click to the
// folder settled and to the copy's start, and the longest unanswered probe.
static int RunPatch(const std::string &workDir, double *settled, double *copyStart, double *unanswered)
{
    std::string marksPath = workDir + "\\marks.txt";
    SetEnvironmentVariableA("PATCH_MARKS", marksPath.c_str());
    DrivenProcess process;
    int launched = process.Launch(TestBuildDir() + "\\bench\\real\\patch_timed.exe", workDir);
    SetEnvironmentVariableA("PATCH_MARKS", NULL);
    if (!launched)
        return !Fail("cannot start patch_timed.exe");
    HWND dialog = WaitForProcessWindow(process.Id(), "#32770", "Ozk", GuiWaitMs, 1);
    if (!dialog || !SyncWithWindow(dialog))
        return !Fail("no dialog");
    Sleep(200);
    AnswerProbe probe;
    probe.Start(dialog);
    double clicked = Now();
    if (!PressButton(dialog, IDOK))
        return !Fail("the fix button cannot be pressed");
    HWND box = WaitForOwnedWindow(dialog, "#32770", GuiWaitMs, NULL, 1);
    probe.Stop();
    if (!box || MessageBoxText(box) != CompletedText)
        return !Fail("no completion message: the game was not found without asking");
    if (!EndAfterCompletion(&process, dialog, box))
        return !Fail("patch_timed.exe did not end with exit code 1");
    std::string marks;
    if (!ReadFileBytes(marksPath, &marks))
        return !Fail("patch_timed.exe left no marks");
    DeleteFileA(marksPath.c_str());
    double handled = MarkMs(marks, MARK_FIX_HANDLED, 0), prepared = MarkMs(marks, MARK_PREPARED, 0);
    if (handled == 0 || prepared == 0)
        return !Fail("a mark is missing");
    *settled = handled - clicked;
    *copyStart = prepared - clicked;
    *unanswered = probe.LongestUnansweredMs();
    return 1;
}

// Makes the crowd and the game's record; 0 after telling what failed.
static int MakeCrowd(RecordedEntries *entries, const std::string &game)
{
    if (!MakeFolders(game) || !WriteFileBytes(game + "\\vomel.exe", "program"))
        return !Fail("cannot make the game's folder");
    for (int maker = 0; maker < 60; ++maker) {
        for (int program = 0; program < 10; ++program) {
            char relative[MAX_PATH], target[MAX_PATH];
            wsprintfA(relative, "bench maker %02d\\program %d.lnk", maker, program);
            wsprintfA(target, "C:\\Program Files\\Maker %02d\\program%d.exe", maker, program);
            if (!entries->AddShortcut(CSIDL_COMMON_PROGRAMS, relative, target))
                return !Fail("cannot make a shortcut");
        }
    }
    for (int program = 0; program < 300; ++program) {
        char key[MAX_PATH], folder[MAX_PATH];
        wsprintfA(key, "%s\\bench program %03d", UninstallKey, program);
        wsprintfA(folder, "C:\\Program Files\\Maker %03d\\Program", program);
        if (!entries->SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "InstallLocation", folder) ||
            !entries->SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "DisplayIcon",
                               std::string(folder) + "\\program.exe,0"))
            return !Fail("cannot make an uninstall entry");
    }
    if (!entries->AddShortcut(CSIDL_COMMON_PROGRAMS, "ころもり (bench)\\ころもり.lnk", game + "\\vomel.exe"))
        return !Fail("cannot make the game's shortcut");
    return 1;
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 7;
    int patchRuns = argc > 2 ? atoi(argv[2]) : 5;
    if (runs < 1)
        runs = 1;
    if (patchRuns < 1)
        patchRuns = 1;
    if (PathPresent(DefaultRoot))
        return Fail("the default installation folder exists in this prefix: the look-up would not run");
    TempFolder work("lookupbench");
    std::string game = work.Path() + "\\ゲーム\\ころもり";
    RecordedEntries entries;
    if (!MakeCrowd(&entries, game))
        return 1;

    std::vector<double> lookup, registry, settled, copyStart, unanswered;
    for (int run = 0; run < runs; ++run) {
        char folder[MAX_PATH];
        double begin = Now();
        int found = FindRecordedFolder("vomel.exe", folder, NULL);
        double end = Now();
        if (found != RECORDED_ONE || game + "\\" != folder)
            return Fail("the look-up did not find the game");
        lookup.push_back(end - begin);
        int records = 0;
        begin = Now();
        VisitRegistryRecords("vomel.exe", CountRecord, &records, NULL);
        registry.push_back(Now() - begin);
        if (records < 600)
            return Fail("fewer registry records than were made");
    }
    for (int run = 0; run < patchRuns; ++run) {
        double toSettled = 0, toCopy = 0, longest = 0;
        if (!RunPatch(work.Path(), &toSettled, &toCopy, &longest))
            return 1;
        settled.push_back(toSettled);
        copyStart.push_back(toCopy);
        unanswered.push_back(longest);
    }
    if (!entries.RemoveAll())
        return Fail("cannot remove every shortcut and entry made");

    double toCopy = Median(copyStart);
    printf("\nThe look-up of the folders Windows records: 600 other shortcuts in 60 Start menu folders,\n"
           "300 uninstall entries, the game's one shortcut (median of runs)\n");
    printf("  look-up in-process (FindRecordedFolder)  %8.1f ms  (%d runs; the first %.1f ms)\n", Median(lookup), runs,
           lookup[0]);
    printf("    of which the registry                  %8.1f ms\n", Median(registry));
    printf("    of which the shortcuts                 %8.1f ms\n", Median(lookup) - Median(registry));
    printf("  patch_timed.exe, fix click to:\n");
    printf("    the folder settled                     %8.1f ms  (%d runs)\n", Median(settled), patchRuns);
    printf("    the start of the copy                  %8.1f ms\n", toCopy);
    printf("  longest the dialog left a probe unanswered %6.1f ms\n", Median(unanswered));
    printf("goal: fix click to the start of the copy under 500 ms: %s\n", toCopy < 500 ? "met" : "not met");
    return 0;
}
