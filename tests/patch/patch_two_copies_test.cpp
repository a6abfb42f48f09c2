// Two copies of the installer patching the same folder, as a player who
// double-clicked twice would press 修正 in both windows. The second is
// pressed at moments spread over the first's patch (together with it;
// while the archive stages; while the signature stages; in the commit),
// the first held at that moment by the seam build's gate
// (tests/patch/patch_seam.cpp). The first always completes; the second
// either completes or is told at once that another patch.exe is patching the
// folder, never a false cause; at the end the folder holds the new pair and
// nothing of ours. The folder stays the first's until its last message is
// answered.
#include "tests/patch/installer_session.h"

#include "file_steps/file_steps.h"
#include "res/resource.h"
#include "tests/support/file_bytes.h"
#include "tests/support/step_plan.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_scale.h"
#include "tests/support/wide_text.h"

namespace {

const char Pair[] = "system.xp3,system.xp3.sig";

std::string PatchSweepExePath()
{
    return TestBuildDir() + "\\tests\\patch_sweep.exe";
}

class PatchTwoCopiesTest : public InstallerSession {
protected:
    void SetUp() override
    {
        InstallerSession::SetUp();
        char name[64];
        wsprintfA(name, "patch-gate-%lu", GetCurrentProcessId());
        gate = name;
        reached = CreateEventA(NULL, TRUE, FALSE, (gate + "-reached").c_str());
        go = CreateEventA(NULL, TRUE, FALSE, (gate + "-go").c_str());
    }
    void TearDown() override
    {
        SetEvent(go);
        second.Kill();
        SetEnvironmentVariableA("PATCH_STEP_PLAN", NULL);
        SetEnvironmentVariableA("PATCH_STEP_LOG", NULL);
        SetEnvironmentVariableA("PATCH_STEP_GATE", NULL);
        CloseHandle(reached);
        CloseHandle(go);
        InstallerSession::TearDown();
    }

    // The first copy: the seam build, stopped before step k (0: not at all).
    void LaunchFirst(int k, const std::string &log)
    {
        char plan[32] = "";
        if (k > 0)
            wsprintfA(plan, "call@%d", k);
        LaunchFirstWith(plan, log);
    }
    // ... or under any step plan.
    void LaunchFirstWith(const char *plan, const std::string &log)
    {
        SetEnvironmentVariableA("PATCH_STEP_PLAN", plan);
        SetEnvironmentVariableW(L"PATCH_STEP_LOG", log.empty() ? NULL : Wide(log).c_str());
        SetEnvironmentVariableA("PATCH_STEP_GATE", gate.c_str());
        Launch(PatchSweepExePath());
        SetEnvironmentVariableA("PATCH_STEP_PLAN", NULL);
        SetEnvironmentVariableA("PATCH_STEP_LOG", NULL);
        SetEnvironmentVariableA("PATCH_STEP_GATE", NULL);
    }
    void LaunchSecond()
    {
        ASSERT_TRUE(second.Launch(TestPatchExePath(), workFolder.Path())) << GetLastError();
        secondDialog = WaitForProcessWindow(second.Id(), "#32770", "Ozk");
        ASSERT_TRUE(secondDialog != NULL) << "no dialog of the second copy";
        ASSERT_TRUE(SyncWithWindow(secondDialog));
    }

    // What a copy's 修正 led to: 1 completed, 0 told that another copy is
    // patching (the message checked), the message answered either way.
    void Outcome(HWND window, int *completed)
    {
        HWND box = WaitForOwnedWindow(window, "#32770");
        ASSERT_TRUE(box != NULL) << "no message";
        std::string text = MessageBoxText(box);
        *completed = text == "完了しました。";
        if (!*completed) {
            HWND kept = dialog;
            dialog = window;  // ExpectFailureBox looks at the owner
            ExpectFailureBox(box, JoinedPath(DefaultFolder, "system.xp3"),
                             {"別の patch.exe がこのフォルダを修正しているため、書き込めませんでした。",
                              "その patch.exe が終わってから、もう一度「修正」を押してください。"});
            dialog = kept;
        }
        ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
        // The copy's patch has ended once its dialog thread has left the
        // command that showed the message: only then is the folder free.
        ASSERT_TRUE(SyncWithWindow(window));
    }

    std::string gate;
    HANDLE reached = NULL, go = NULL;
    DrivenProcess second;
    HWND secondDialog = NULL;
};

TEST_F(PatchTwoCopiesTest, SecondCopyAtAnyMomentOfTheFirstsPatch)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    // The first copy's steps, to stop it at the moments wanted.
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    std::string log = workFolder.Child("steps.log");
    ASSERT_NO_FATAL_FAILURE(LaunchFirst(0, log));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    int completed = 0;
    ASSERT_NO_FATAL_FAILURE(Outcome(dialog, &completed));
    ASSERT_TRUE(completed);
    patch.Kill();
    std::vector<RecordedStep> steps;
    ASSERT_TRUE(ReadStepLog(Wide(log), &steps));
    int stageArchive = 0, stageSignature = 0, commit = 0;
    for (int k = 1; k <= (int)steps.size(); ++k) {
        int step = steps[k - 1].step;
        if (step == STEP_STAGE && stageArchive == 0)
            stageArchive = k;
        else if (step == STEP_STAGE)
            stageSignature = k;
        else if (step == STEP_SET_ASIDE && commit == 0)
            commit = k;
    }
    ASSERT_TRUE(stageArchive > 0 && stageSignature > 0 && commit > 0);

    const struct {
        const char *name;
        int k;  // the first stops before this step; 0: both pressed together
    } rows[] = {
        {"both pressed together", 0},
        {"while the archive stages", stageArchive + 1},
        {"while the signature stages", stageSignature + 1},
        {"in the commit", commit + 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        ResetEvent(reached);
        ResetEvent(go);
        ASSERT_NO_FATAL_FAILURE(LaunchFirst(row.k, std::string()));
        ASSERT_NO_FATAL_FAILURE(LaunchSecond());
        int firstCompleted = 0, secondCompleted = 0;
        if (row.k == 0) {
            ASSERT_TRUE(PressButton(dialog, IDOK));
            ASSERT_TRUE(PressButton(secondDialog, IDOK));
            ASSERT_NO_FATAL_FAILURE(Outcome(dialog, &firstCompleted));
            ASSERT_NO_FATAL_FAILURE(Outcome(secondDialog, &secondCompleted));
            // Whichever took the folder first completes.
            EXPECT_TRUE(firstCompleted || secondCompleted) << "neither copy completed";
        } else {
            ASSERT_TRUE(PressButton(dialog, IDOK));
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(reached, GuiWaitMs)) << "the first copy never got there";
            ASSERT_TRUE(PressButton(secondDialog, IDOK));
            ASSERT_NO_FATAL_FAILURE(Outcome(secondDialog, &secondCompleted));
            EXPECT_FALSE(secondCompleted) << "the second copy patched while the first was in the middle";
            SetEvent(go);
            ASSERT_NO_FATAL_FAILURE(Outcome(dialog, &firstCompleted));
            EXPECT_TRUE(firstCompleted) << "the first copy did not complete";
        }
        ExpectPayloadsIn(DefaultFolder, Pair);
        // The one told presses 修正 again, now the other has ended.
        HWND told = !secondCompleted ? secondDialog : (!firstCompleted ? dialog : NULL);
        if (told != NULL) {
            DWORD start = GetTickCount();
            while (!PressButton(told, IDOK) && GetTickCount() - start < GuiWaitMs)
                Sleep(20);
            int again = 0;
            ASSERT_NO_FATAL_FAILURE(Outcome(told, &again));
            EXPECT_TRUE(again) << "the copy told to wait did not complete afterwards";
        }
        ExpectPayloadsIn(DefaultFolder, Pair);
        patch.Kill();
        second.Kill();
    }
}

// The first copy's patch has ended only once its last message is answered:
// under its completion or failure message (which may still tell the player
// what to do with the folder) the second copy is told to wait, and goes
// through afterwards.
TEST_F(PatchTwoCopiesTest, FolderIsHeldUntilTheFirstsLastMessageIsAnswered)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    char failing[32];
    wsprintfA(failing, "fail:%lu@1", (unsigned long)ERROR_WRITE_PROTECT);
    const struct {
        const char *name;
        const char *plan;
        const char *firstLine;
    } rows[] = {
        {"its completion message", "", "完了しました。"},
        {"its failure message", failing, "コピー失敗"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        ASSERT_NO_FATAL_FAILURE(LaunchFirstWith(row.plan, std::string()));
        ASSERT_NO_FATAL_FAILURE(LaunchSecond());
        ASSERT_TRUE(PressButton(dialog, IDOK));
        HWND box = NextOwned();
        ASSERT_TRUE(box != NULL) << "no message of the first copy";
        ASSERT_EQ(0u, MessageBoxText(box).find(row.firstLine)) << MessageBoxText(box);
        ASSERT_TRUE(PressButton(secondDialog, IDOK));
        int secondCompleted = 0;
        ASSERT_NO_FATAL_FAILURE(Outcome(secondDialog, &secondCompleted));
        EXPECT_FALSE(secondCompleted) << "the second copy patched under the first's message";
        ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
        // The first's dialog thread has left the command that showed it.
        ASSERT_TRUE(SyncWithWindow(dialog));
        ASSERT_TRUE(PressButton(secondDialog, IDOK));
        ASSERT_NO_FATAL_FAILURE(Outcome(secondDialog, &secondCompleted));
        EXPECT_TRUE(secondCompleted) << "the second copy did not go through afterwards";
        ExpectPayloadsIn(DefaultFolder, Pair);
        patch.Kill();
        second.Kill();
    }
}

}  // namespace
