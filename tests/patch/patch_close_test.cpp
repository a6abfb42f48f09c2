// The close box during a patch, with the real installer driven from this
// process: it never ends a patch half way. Whenever it comes, the patch
// turns back (or, once both new files are in place, finishes), the window
// answering meanwhile, and only then does the installer end with exit code 1,
// the folder holding the old pair or the new one exactly and nothing of
// ours. An old file that cannot be put back is told before the end.
//
// The close box is pressed at every step of a patch (the seam build under a
// step plan, tests/support/step_plan.h, presses it right before the step),
// at moments spread over a whole patch, and while the rollback waits for a
// virus scanner; a file of ours that a scanner keeps is named before the
// end.
#include "tests/patch/installer_session.h"

#include "file_steps/file_steps.h"
#include "res/resource.h"
#include "tests/support/answer_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/step_plan.h"
#include "tests/support/sweep_subset.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_scale.h"
#include "tests/support/wide_text.h"
#include "tests/transaction/patch_driver.h"
#include "transaction/preparation.h"

namespace {

std::string PatchSweepExePath()
{
    return TestBuildDir() + "\\tests\\patch_sweep.exe";
}

std::string PatchSeamExePath()
{
    return TestBuildDir() + "\\tests\\patch_seam.exe";
}

// Each step as "<name>:<file>", the file relative to the folder or mirror.
std::string Listed(const std::vector<RecordedStep> &steps, const std::string &folder, const std::string &mirror)
{
    std::string listed;
    for (const RecordedStep &step : steps)
        listed += std::string(listed.empty() ? "" : " ") + StepName(step.step) + ":" +
                  SnapshotKey(Sjis(step.path), folder, mirror);
    return listed;
}

// Another program holding a file without sharing for a while, from a thread
// of this process: a virus scanner looking at a fresh file.
struct Scanner {
    std::string path;
    DWORD holdMs;
    HANDLE holding;   // set once the file is open
    HANDLE released;  // set once it is closed again
};

DWORD WINAPI Scan(LPVOID parameter)
{
    Scanner *scanner = (Scanner *)parameter;
    HANDLE file = CreateFileW(Wide(scanner->path).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    SetEvent(scanner->holding);
    Sleep(scanner->holdMs);
    CloseHandle(file);
    SetEvent(scanner->released);
    return 0;
}

class PatchCloseTest : public InstallerSession {
protected:
    void SetUp() override
    {
        InstallerSession::SetUp();
        mirrorRoot = VirtualStoreMirrorOf(DefaultRoot);
        mirror = VirtualStoreMirrorOf(DefaultFolder);
        ASSERT_FALSE(mirror.empty()) << "no local application data folder";
        for (int row = 0; row < 2; ++row)
            ASSERT_TRUE(ReadFileBytes(TestPayloadPath(row == 0 ? "system.xp3" : "system.xp3.sig"), &payloads[row]));
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("PATCH_STEP_PLAN", NULL);
        SetEnvironmentVariableA("PATCH_STEP_LOG", NULL);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        InstallerSession::TearDown();
        EXPECT_TRUE(RemoveTree(mirrorRoot)) << mirrorRoot;
    }

    Snapshot Take() const { return TakeSnapshot(DefaultFolder, mirror); }

    // The installer under plan (empty: only recording into log).
    void LaunchUnderPlan(const char *plan, const std::string &log)
    {
        SetEnvironmentVariableA("PATCH_STEP_PLAN", plan);
        SetEnvironmentVariableW(L"PATCH_STEP_LOG", log.empty() ? NULL : Wide(log).c_str());
        Launch(PatchSweepExePath());
        SetEnvironmentVariableA("PATCH_STEP_PLAN", NULL);
        SetEnvironmentVariableA("PATCH_STEP_LOG", NULL);
    }

    // Waits for the installer to end by itself; a message box it shows
    // instead is a failure, with its text.
    void ExpectEndsWithCode1()
    {
        DWORD code = 0;
        if (!patch.WaitForExit(GuiWaitMs, &code)) {
            std::vector<HWND> owned = OwnedWindows(dialog);
            FAIL() << "the installer still runs, "
                   << (owned.empty() ? std::string("showing no message") : "showing: " + MessageBoxText(owned[0]));
        }
        EXPECT_EQ(1u, code);
    }

    // A whole patch of start by the installer; its steps in *steps.
    void RecordInstallerPatch(std::vector<RecordedStep> *steps)
    {
        std::string log = workFolder.Child("steps.log");
        ASSERT_NO_FATAL_FAILURE(LaunchUnderPlan("", log));
        ASSERT_TRUE(PressButton(dialog, IDOK));
        HWND box = NextOwned();
        ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(box, "報告", "完了しました。"));
        ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
        ExpectViewSoon(View("修正完了", JoinedPath(DefaultFolder, "system.xp3.sig"), 0, 1, 100));
        ASSERT_NO_FATAL_FAILURE(ExitWithCode1());
        ASSERT_TRUE(ReadStepLog(Wide(log), steps)) << log;
    }

    std::string mirrorRoot, mirror;
    std::string payloads[2];
    HANDLE held = INVALID_HANDLE_VALUE;
};

// The installer's own sequence of steps for each kind of folder (the same
// as the driven patch's of tests/transaction/transaction_sweep_test.cpp, which
// fails and kills every one of them), and the close box right before each.
TEST_F(PatchCloseTest, CloseBoxAtEveryStepEndsWithAWholePair)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    ASSERT_TRUE(unmanaged.made) << "cannot set Wine's X11 setting for patch_sweep.exe";
    int cases = 0;
    for (const FolderStart &start : FolderStarts) {
        SCOPED_TRACE(start.name);
        ASSERT_TRUE(LayFolderStart(start, DefaultFolder, mirror));
        const Snapshot before = Take();
        const Snapshot after = PatchedSnapshot(before, payloads);
        std::vector<RecordedStep> steps;
        ASSERT_NO_FATAL_FAILURE(RecordInstallerPatch(&steps));
        EXPECT_EQ(Described(after), Described(Take()));

        ASSERT_TRUE(LayFolderStart(start, DefaultFolder, mirror));
        StartStepPlan(NULL, 0, NULL, NULL);
        TransactionFailure failure;
        int driven = DrivePatch((std::string(DefaultFolder) + "\\").c_str(), &failure);
        std::vector<RecordedStep> drivenSteps = RecordedSteps();
        StopStepPlan();
        ASSERT_EQ(1, driven) << "error " << failure.error << " on " << failure.path;
        EXPECT_EQ(Listed(steps, DefaultFolder, mirror), Listed(drivenSteps, DefaultFolder, mirror))
            << "the driven patch does not make the installer's steps";

        int lastPlace = 0;
        for (int k = 1; k <= (int)steps.size(); ++k)
            if (steps[k - 1].step == STEP_PLACE)
                lastPlace = k;
        ASSERT_GT(lastPlace, 0);
        // On the emulated machine, each kind of step on either side of the
        // last new file put in place (tests/support/sweep_subset.h).
        SweepStrata strata;
        for (int k = 1; k <= (int)steps.size(); ++k) {
            if (!strata.Take(StratumKey(k > lastPlace, steps[k - 1].step)))
                continue;
            char where[64];
            wsprintfA(where, "closed before step %d (%s)", k, StepName(steps[k - 1].step));
            SCOPED_TRACE(where);
            ASSERT_TRUE(LayFolderStart(start, DefaultFolder, mirror));
            char plan[32];
            wsprintfA(plan, "call@%d", k);
            ASSERT_NO_FATAL_FAILURE(LaunchUnderPlan(plan, std::string()));
            ASSERT_TRUE(PressButton(dialog, IDOK));
            ASSERT_NO_FATAL_FAILURE(ExpectEndsWithCode1());
            ++cases;
            // Before the second new file is in place the patch turns back;
            // after it, only old files are being removed, and that finishes.
            const Snapshot &expected = k > lastPlace ? after : before;
            EXPECT_EQ(Described(expected), Described(Take()));
            EXPECT_TRUE(Take() == expected) << "the bytes or read-only bits differ";
        }
        printf("%s: %d steps, the close box before %s\n", start.name, (int)steps.size(),
               strata.subset ? "each kind (the subset)" : "each");
    }
    printf("%d cases of the close box\n", cases);
}

// An old file that cannot be put back after the close box: the failure box
// names the ~old file that holds it before the installer ends, and ends it
// with 1 only after OK; the next patch repairs the folder.
TEST_F(PatchCloseTest, RollbackFailureAfterTheCloseBoxIsToldBeforeTheEnd)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    ASSERT_TRUE(LayFolderStart(FolderStarts[1], DefaultFolder, mirror));
    const Snapshot before = Take();
    std::vector<RecordedStep> steps;
    ASSERT_NO_FATAL_FAILURE(RecordInstallerPatch(&steps));
    int asideSignature = 0;
    for (int k = 1; k <= (int)steps.size(); ++k)
        if (steps[k - 1].step == STEP_SET_ASIDE && steps[k - 1].row == 1)
            asideSignature = k;
    ASSERT_GT(asideSignature, 0);

    // Closed right before the signature is set aside, with the archive
    // swapped; putting the old archive back (the next step) fails.
    ASSERT_TRUE(LayFolderStart(FolderStarts[1], DefaultFolder, mirror));
    char plan[64];
    wsprintfA(plan, "call@%d;fail:%lu@%d", asideSignature, (unsigned long)ERROR_WRITE_PROTECT, asideSignature + 1);
    ASSERT_NO_FATAL_FAILURE(LaunchUnderPlan(plan, std::string()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND box = NextOwned();
    std::string archive = JoinedPath(DefaultFolder, "system.xp3");
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, archive, {"元のファイルを戻せませんでした", archive + "~old"}));
    Screenshot(box, "patch-close-rollback-failure");
    EXPECT_TRUE(patch.Running()) << "the installer ended under its message";
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithCode1());
    EXPECT_EQ("system.xp3,system.xp3.sig,system.xp3.sig~new,system.xp3~old,vomel.exe",
              ListFolder(DefaultFolder))
        << "the new archive was not left beside its staged files for the repair";

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-close-repaired"));
    ASSERT_NO_FATAL_FAILURE(ExitWithCode1());
    EXPECT_TRUE(Take() == PatchedSnapshot(before, payloads)) << Described(Take());
}

// The close box at moments spread over a whole patch, from the click on:
// every time exit code 1 and a whole pair, nothing of ours. A close that
// comes while the completion message is up is not taken (the dialog is
// disabled under it, as for a click on its close box); the message is
// answered and the close box pressed again.
TEST_F(PatchCloseTest, CloseBoxAtMomentsSpreadOverAPatchEndsWithAWholePair)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    const DWORD delays[] = {0, 15, 30, 50, 75, 100, 140, 180, 230, 300, 400, 600};
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    const Snapshot before = Take();
    const Snapshot after = PatchedSnapshot(before, payloads);
    int oldPairs = 0, newPairs = 0;
    for (DWORD delay : delays) {
        char where[32];
        wsprintfA(where, "after %lu ms", delay);
        SCOPED_TRACE(where);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        ASSERT_NO_FATAL_FAILURE(LaunchUnderPlan(NULL, std::string()));
        ASSERT_TRUE(PressButton(dialog, IDOK));
        Sleep(delay);
        ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
        DWORD code = 0;
        DWORD start = GetTickCount();
        while (!patch.WaitForExit(20, &code) && OwnedWindows(dialog).empty() && GetTickCount() - start < GuiWaitMs)
            ;
        if (patch.Running()) {
            HWND box = NextOwned();
            ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(box, "報告", "完了しました。"));
            ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
            ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
            ASSERT_TRUE(patch.WaitForExit(GuiWaitMs, &code)) << "the installer stays after the message";
        }
        EXPECT_EQ(1u, code);
        Snapshot left = Take();
        EXPECT_TRUE(left == before || left == after) << Described(left);
        oldPairs += left == before;
        newPairs += left == after;
    }
    printf("closed at %d moments: %d left the old pair, %d the new one\n", (int)(sizeof(delays) / sizeof(delays[0])),
           oldPairs, newPairs);
}

// A game holds the signature, so the commit waits on its set-aside with the
// new archive already in place; a virus scanner opens that new archive for
// 1.5 s; the close box. The commit gives up at once, but putting the old
// archive back waits for the scanner (4 tries, 1 s apart), the window
// answering with its buttons greyed, and only then does the installer end:
// the old pair is whole and nothing of ours is left.
TEST_F(PatchCloseTest, CloseBoxWhileTheRollbackWaitsForAScannerKeepsTheOldPair)
{
    UnmanagedWindows unmanaged("patch_seam.exe");
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(Launch(PatchSeamExePath()));
    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    std::string archive = JoinedPath(DefaultFolder, "system.xp3");
    std::string signature = JoinedPath(DefaultFolder, "system.xp3.sig");
    {
        FrozenThreads frozen;
        ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(signature, threadsBefore, &frozen));
        held = CreateFileW(Wide(signature).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    }
    const char waiting[] = "system.xp3,system.xp3.sig,system.xp3.sig~new,system.xp3~old";
    DWORD start = GetTickCount();
    while (ListFolder(DefaultFolder) != waiting && GetTickCount() - start < GuiWaitMs)
        Sleep(10);
    ASSERT_EQ(waiting, ListFolder(DefaultFolder)) << "the commit does not wait on the signature";
    std::string placed;
    ASSERT_TRUE(ReadFileBytes(archive, &placed));
    ASSERT_EQ(payloads[0].size(), placed.size()) << "the new archive is not in place";

    Scanner scanner = {archive, 1500, CreateEventA(NULL, TRUE, FALSE, NULL), CreateEventA(NULL, TRUE, FALSE, NULL)};
    HANDLE thread = CreateThread(NULL, 0, Scan, &scanner, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(scanner.holding, GuiWaitMs)) << "the scanner cannot open it";
    AnswerProbe probe;
    ASSERT_TRUE(probe.Start(dialog)) << GetLastError();
    ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
    ASSERT_TRUE(SyncWithWindow(dialog));
    DialogView view = Current();
    EXPECT_EQ(0, view.fixEnabled);
    EXPECT_EQ(0, view.exitEnabled);
    DWORD code = 0;
    ASSERT_TRUE(patch.WaitForExit(GuiWaitMs, &code)) << "the installer does not end";
    EXPECT_EQ(1u, code);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(scanner.released, 0))
        << "the installer ended while the scanner still held the new archive";
    probe.Stop();
    EXPECT_LE(probe.LongestUnansweredMs(), (double)ScaledWaitMs(300))
        << "the dialog left the probe unanswered for " << probe.LongestUnansweredMs() << " ms";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(scanner.holding);
    CloseHandle(scanner.released);
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    ExpectOlderFilesKept();
}

// A virus scanner holds the staged archive past every try while the close
// box turns the patch back: that file of ours cannot be removed, and a
// message names it before the installer ends (with 1, after OK). The old
// pair is whole; once the scanner lets go, the next patch removes the file.
TEST_F(PatchCloseTest, FileOfOursThatCannotBeRemovedAfterTheCloseBoxIsNamed)
{
    UnmanagedWindows unmanaged("patch_seam.exe");
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(Launch(PatchSeamExePath()));
    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    std::string staged = JoinedPath(DefaultFolder, "system.xp3~new");
    {
        FrozenThreads frozen;
        ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(JoinedPath(DefaultFolder, "system.xp3.sig"), threadsBefore, &frozen));
        held = CreateFileW(Wide(staged).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    }
    ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
    HWND box = NextOwned();
    std::string told = "修正のために作ったファイルを削除できませんでした。\r\n" + staged +
                       "\r\nころもりの動作には影響しません。このファイルは次に「修正」を押したときに削除されます。"
                       "手で削除してもかまいません。";
    ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(box, "報告", told.c_str(), 1));
    Screenshot(box, "patch-close-leftover");
    EXPECT_TRUE(patch.Running()) << "the installer ended under its message";
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithCode1());
    CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    EXPECT_EQ("system.xp3,system.xp3.sig,system.xp3~new", ListFolder(DefaultFolder));

    PatchTransaction transaction;
    TransactionFailure failure;
    ASSERT_EQ(1, PrepareTransaction(&transaction, (std::string(DefaultFolder) + "\\").c_str(), &failure))
        << "error " << failure.error << " on " << failure.path;
    AbandonTransaction(&transaction);
    ExpectOlderFilesKept();
}

}  // namespace
