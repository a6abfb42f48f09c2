// Every step of a patch, proven. A patch of each kind of folder (a first
// install, an old pair, a read-only old pair, an old pair hidden by copies in
// the user's VirtualStore mirror) is run once to record the transaction's own
// sequence of file steps through the step seam; then, for every step k of
// that sequence:
//   - k fails for good (a lock held for good, access denied, a full disk):
//     the failure names the user's file, and the folder and the mirror hold
//     the old pair exactly (bytes, read-only bit, an absent file still
//     absent) with nothing of ours left;
//   - a child process patching the folder is ended just before k and just
//     after it: what the game reads is a whole pair unless the swap was
//     under way, the next patch's preparation leaves the old pair or the new
//     one exactly, and the next patch completes;
//   - after a failure at k, each step j of the rollback fails for good in
//     turn: every other old file is put back all the same (what the game
//     reads, mirror first, is all the rollback could put back), an old file
//     that is not back is told by its ~old file, and the next patch repairs
//     the folder.
// The sequence is recorded at run time, so a step added to the transaction
// later is covered without editing this test. On the emulated machine it
// makes a stratified subset (tests/support/sweep_subset.h): one fault at
// every step, and every case whose phase, step and fault are new. The
// patches run in this process (tests/transaction/patch_driver.h);
// tests/patch/patch_close_test.cpp shows that the installer's own patch
// makes the same steps.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialog/failure_message.h"
#include "file_steps/file_steps.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/gui_driver.h"
#include "tests/support/step_plan.h"
#include "tests/support/sweep_subset.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/wide_text.h"
#include "tests/transaction/patch_driver.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"

namespace {

const char *const PayloadNames[] = {"system.xp3", "system.xp3.sig"};

// A fault a step meets, and how often the step must be tried before its
// error counts: 4 tries, 1 s apart, for a held file (the README's figure).
struct Fault {
    const char *name;
    DWORD error;
    int tries;
};
// A permission is no lock: waiting does not change it.
const Fault Faults[] = {
    {"held for good", ERROR_SHARING_VIOLATION, 4},
    {"access denied", ERROR_ACCESS_DENIED, 1},
    {"disk full", ERROR_DISK_FULL, 1},
};
const int FaultCount = sizeof(Faults) / sizeof(Faults[0]);

// A step's file with our suffixes taken off: the user's file it stands for.
std::string UserFileOf(const std::wstring &path)
{
    std::string file = Sjis(path);
    for (const char *suffix : {"~new~new", "~new", "~old", "~none"}) {
        size_t length = strlen(suffix);
        if (file.size() > length && file.compare(file.size() - length, length, suffix) == 0)
            return file.substr(0, file.size() - length);
    }
    return file;
}

class TransactionSweepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char where[MAX_PATH];
        wsprintfA(where, "C:\\Program Files\\sweep-%lu", GetCurrentProcessId());
        folder = where;
        mirror = VirtualStoreMirrorOf(folder);
        ASSERT_FALSE(mirror.empty()) << "no local application data folder";
        for (int row = 0; row < 2; ++row)
            ASSERT_TRUE(ReadFileBytes(TestPayloadPath(PayloadNames[row]), &payloads[row]));
        // Hundreds of held files are waited out; their tries are counted,
        // not timed (that the waits are a second apart shows elsewhere).
        LockRetryDelayMs = 1;
    }
    void TearDown() override
    {
        StopStepPlan();
        LockRetryDelayMs = LOCK_RETRY_DELAY_MS;
        RemoveTree(folder);
        RemoveTree(mirror);
        std::string above = mirror.substr(0, mirror.rfind('\\'));
        RemoveDirectoryA(above.c_str());  // VirtualStore\Program Files, if empty
        RemoveDirectoryA(above.substr(0, above.rfind('\\')).c_str());
    }

    std::string FolderWithSlash() const { return folder + "\\"; }

    void Lay(const FolderStart &start) { ASSERT_TRUE(LayFolderStart(start, folder, mirror)) << start.name; }
    Snapshot Take() const { return TakeSnapshot(folder, mirror); }
    std::string KeyOf(const std::wstring &path) const { return SnapshotKey(Sjis(path), folder, mirror); }

    // A patch under plan; the steps it made in *steps.
    int PatchWith(const std::vector<StepFault> &plan, TransactionFailure *failure, std::vector<RecordedStep> *steps)
    {
        StartStepPlan(plan.data(), (int)plan.size(), NULL, NULL);
        int patched = DrivePatch(FolderWithSlash().c_str(), failure);
        *steps = RecordedSteps();
        StopStepPlan();
        return patched;
    }

    // The next patch: its preparation leaves exactly settled, and the patch
    // completes.
    void ExpectNextPatchRepairs(const Snapshot &settled, const Snapshot &patched)
    {
        PatchTransaction transaction;
        TransactionFailure failure;
        ASSERT_EQ(1, PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure))
            << "error " << failure.error << " on " << failure.path;
        AbandonTransaction(&transaction);  // nothing staged: only the folders close
        EXPECT_EQ(Described(settled), Described(Take())) << "after the next patch's preparation";
        EXPECT_TRUE(Take() == settled) << "the bytes differ after the next patch's preparation";
        ASSERT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure))
            << "the next patch failed: error " << failure.error << " on " << failure.path;
        EXPECT_TRUE(Take() == patched) << Described(Take());
    }

    std::string folder, mirror;
    std::string payloads[2];
    int cases = 0;
};

TEST_F(TransactionSweepTest, EveryStepFailsKillsAndRollsBackToAWholePair)
{
    for (const FolderStart &sequence : FolderStarts) {
        SCOPED_TRACE(sequence.name);
        ASSERT_NO_FATAL_FAILURE(Lay(sequence));
        const Snapshot before = Take();
        const Snapshot after = PatchedSnapshot(before, payloads);
        std::vector<RecordedStep> steps;
        TransactionFailure failure;
        ASSERT_EQ(1, PatchWith({}, &failure, &steps)) << "error " << failure.error << " on " << failure.path;
        ASSERT_EQ(Described(after), Described(Take()));
        const int count = (int)steps.size();
        // The swap: from the first step that changes what the game reads to
        // the second file in place.
        int firstChange = 0, lastPlace = 0;
        std::string listed;
        for (int k = 1; k <= count; ++k) {
            int step = steps[k - 1].step;
            if (firstChange == 0 && (step == STEP_MIRROR_ASIDE || step == STEP_SET_ASIDE || step == STEP_PLACE))
                firstChange = k;
            if (step == STEP_PLACE)
                lastPlace = k;
            listed += std::string(" ") + StepName(step) + ":" + KeyOf(steps[k - 1].path);
        }
        printf("%s: %d steps:%s\n", sequence.name, count, listed.c_str());
        ASSERT_GT(lastPlace, 0) << "no file was put in place";
        int sequenceCases = 0;
        // The patch's phase after done steps: nothing the game reads has
        // changed yet, the swap is under way, or both new files are in place.
        auto phaseAfter = [&](int done) { return done < firstChange ? 0 : done < lastPlace ? 1 : 2; };
        SweepStrata strata;
        int kills = 0;
        int made[FaultCount + 2] = {};  // cases of each fault, then killed before and after

        for (int k = 1; k <= count; ++k) {
            const RecordedStep &atK = steps[k - 1];
            std::string user = UserFileOf(atK.path);
            char where[64];
            wsprintfA(where, "step %d (%s)", k, StepName(atK.step));
            SCOPED_TRACE(where);

            // The step fails for good.
            for (const Fault &fault : Faults) {
                int f = (int)(&fault - Faults);
                if (!strata.Take(StratumKey(0, phaseAfter(k - 1), atK.step, f)) && f != k % FaultCount)
                    continue;
                SCOPED_TRACE(fault.name);
                ASSERT_NO_FATAL_FAILURE(Lay(sequence));
                std::vector<RecordedStep> run;
                int patched = PatchWith({{k, ACT_FAIL, fault.error}}, &failure, &run);
                ++sequenceCases;
                ++made[f];
                ASSERT_GE((int)run.size(), k);
                EXPECT_EQ(fault.tries, run[k - 1].tries);
                if (k > lastPlace) {
                    // Both new files are in place; an old file that cannot be
                    // removed now stays for the next repair.
                    EXPECT_EQ(1, patched);
                    Snapshot left = Take();
                    EXPECT_EQ(1u, left.erase(KeyOf(atK.path))) << "the file whose removal failed is gone";
                    EXPECT_EQ(Described(after), Described(left));
                    ASSERT_NO_FATAL_FAILURE(ExpectNextPatchRepairs(after, after));
                    continue;
                }
                EXPECT_EQ(0, patched);
                EXPECT_EQ(fault.error, failure.error);
                EXPECT_EQ(user, failure.path);
                EXPECT_EQ(0, failure.notWhole);
                char text[FAILURE_TEXT_SIZE];
                FormatFailureText(text, sizeof(text), failure.path, failure.error, failure.shortage);
                EXPECT_NE(std::string::npos, std::string(text).find(user)) << text;
                EXPECT_EQ(Described(before), Described(Take()));
                EXPECT_TRUE(Take() == before) << "the bytes or read-only bits differ";
            }

            // Ended on the spot just before the step and just after it.
            // (The subset ends the child once for each step kind and phase,
            // before the step and after it in turns.)
            int onlyKill = -1;  // both
            if (strata.subset)
                onlyKill = strata.Take(StratumKey(1, phaseAfter(k - 1), atK.step)) ? kills++ % 2 : 2;
            for (int after_ = 0; after_ < 2; ++after_) {
                if (onlyKill != -1 && onlyKill != after_)
                    continue;
                SCOPED_TRACE(after_ ? "killed after" : "killed before");
                ASSERT_NO_FATAL_FAILURE(Lay(sequence));
                char plan[32];
                wsprintfA(plan, "%s@%d", after_ ? "kill-after" : "kill-before", k);
                DrivenProcess child;
                ASSERT_TRUE(child.Launch(TestBuildDir() + "\\tests\\sweep_child.exe", std::string(),
                                         "\"" + FolderWithSlash() + "\\\" " + plan));
                DWORD code = 0;
                ASSERT_TRUE(child.WaitForExit(GuiWaitMs, &code)) << "the child does not end";
                ASSERT_EQ((DWORD)KILLED_BY_PLAN, code) << "the child was not ended at the step";
                ++sequenceCases;
                ++made[FaultCount + after_];
                int done = after_ ? k : k - 1;  // steps made before the end
                Snapshot left = Take();
                if (done < firstChange || done >= lastPlace) {
                    std::string view = GameView(left);
                    EXPECT_TRUE(view == GameView(before) || view == GameView(after))
                        << "the game reads neither pair: " << Described(left);
                }
                ASSERT_NO_FATAL_FAILURE(ExpectNextPatchRepairs(done >= lastPlace ? after : before, after));
            }

            // A second fault in the rollback after a failure at k.
            if (k > lastPlace)
                continue;
            ASSERT_NO_FATAL_FAILURE(Lay(sequence));
            std::vector<RecordedStep> failing;
            ASSERT_EQ(0, PatchWith({{k, ACT_FAIL, ERROR_WRITE_PROTECT}}, &failure, &failing));
            for (int j = k + 1; j <= (int)failing.size(); ++j) {
                const RecordedStep &atJ = failing[j - 1];
                if (!strata.Take(StratumKey(2, atK.step, atJ.step)))
                    continue;
                char again[64];
                wsprintfA(again, "rollback step %d (%s)", j, StepName(atJ.step));
                SCOPED_TRACE(again);
                ASSERT_TRUE(StepKeepsWaiting(atJ.step)) << "a forward step in the rollback";
                ASSERT_NO_FATAL_FAILURE(Lay(sequence));
                std::vector<RecordedStep> run;
                ASSERT_EQ(0, PatchWith({{k, ACT_FAIL, ERROR_WRITE_PROTECT}, {j, ACT_FAIL, ERROR_ACCESS_DENIED}},
                                       &failure, &run));
                ++sequenceCases;
                ASSERT_GE((int)run.size(), j);
                EXPECT_EQ(atJ.step, run[j - 1].step) << "the rollback went another way";
                std::string jUser = UserFileOf(atJ.path);
                // What the game reads, mirror first, is all the rollback could
                // put back: every old file but the one of the failed step
                // (in its place whatever the swap had left there, or, for a
                // mirror copy, the target it hid).
                const Snapshot left = Take();
                Snapshot readable = before;
                std::string jKey = SnapshotKey(jUser, folder, mirror);
                if (atJ.step == STEP_MIRROR_RESTORE) {
                    readable.erase(jKey);
                } else if (atJ.step == STEP_RESTORE || Sjis(atJ.path) == jUser) {
                    auto there = left.find(jKey);
                    if (there == left.end())
                        readable.erase(jKey);
                    else
                        readable[jKey] = there->second;
                }
                EXPECT_TRUE(GameView(readable) == GameView(left))
                    << "the game reads other than all that could be put back\nexpected " << Described(readable)
                    << "\nfound " << Described(left);
                if (atJ.step == STEP_RESTORE || atJ.step == STEP_MIRROR_RESTORE) {
                    // An old file is not back: told by the file that holds it.
                    EXPECT_EQ(1, failure.notWhole);
                    ASSERT_EQ(1, failure.keptCount);
                    EXPECT_EQ(Sjis(atJ.path), failure.kept[0]);
                    EXPECT_EQ(jUser, failure.path);
                    char text[FAILURE_TEXT_SIZE];
                    FormatRollbackFailureText(text, sizeof(text), failure.path, failure.kept, failure.keptCount,
                                              failure.error);
                    EXPECT_NE(std::string::npos, std::string(text).find(failure.kept[0])) << text;
                } else if (Sjis(atJ.path) == jUser) {
                    // A new file where there was none stays: told by its name.
                    EXPECT_EQ(1, failure.notWhole);
                    EXPECT_EQ(jUser, failure.path);
                    EXPECT_EQ(0, failure.keptCount);
                } else {
                    // Every old file is back; what is told is the first fault.
                    EXPECT_EQ(0, failure.notWhole);
                    EXPECT_EQ((DWORD)ERROR_WRITE_PROTECT, failure.error);
                    EXPECT_EQ(user, failure.path);
                }
                ASSERT_NO_FATAL_FAILURE(ExpectNextPatchRepairs(before, after));
            }
        }
        printf("%s: %d cases%s\n", sequence.name, sequenceCases, strata.subset ? " (the subset)" : "");
        for (int f = 0; f < FaultCount; ++f)
            EXPECT_GT(made[f], 0) << Faults[f].name << " never came";
        EXPECT_GT(made[FaultCount], 0) << "killed before never came";
        EXPECT_GT(made[FaultCount + 1], 0) << "killed after never came";
        cases += sequenceCases;
    }
    printf("%d cases in all (sequence, step, fault)\n", cases);
}

}  // namespace
