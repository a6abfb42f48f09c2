// Links where the patch writes, as someone who may write into the game's
// folder (a folder made below C:\ lets every user do that) could plant them
// for an installer that runs elevated. The links are the host's own (Wine
// opens one as the file it points at, and a delete or rename through Windows
// acts on that file), made with the host's ln (tests/support/host_link.h).
//   - A link at any name the patch writes, sets aside or removes, in the
//     folder or in the VirtualStore mirror, stops the patch before it
//     changes anything, naming the link; the file it points at keeps its
//     bytes and its place.
//   - A game folder that is itself a link to where the game really lives is
//     patched there.
//   - The folder swapped for a link to another folder at any step of a
//     patch: nothing in that other folder is written, moved or removed; the
//     real folder, once back, is repaired by the next patch.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/failure_message.h"
#include "payload/patch_transaction.h"
#include "tests/payload/patch_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/host_link.h"
#include "tests/support/step_plan.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/wide_text.h"

namespace {

const char Victim[] = "a file of someone else's, outside the game's folder";

// The folder swap of the third test, run by the step plan right before
// the chosen step: the folder's parent moves away and a link to the decoy
// takes its place.
std::string SwapParent, SwapMoved, SwapDecoy;
int Swapped = 0;
void SwapForLink(void)
{
    Swapped = MoveFileW(Wide(SwapParent).c_str(), Wide(SwapMoved).c_str()) && MakeHostLink(SwapParent, SwapDecoy);
}

class PlantedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[MAX_PATH];
        wsprintfA(name, "C:\\Program Files\\links-%lu", GetCurrentProcessId());
        parent = name;
        folder = parent + "\\game";
        wsprintfA(name, "C:\\outside-%lu", GetCurrentProcessId());
        outside = name;
        mirror = VirtualStoreMirrorOf(folder);
        ASSERT_FALSE(mirror.empty()) << "no local application data folder";
        for (int row = 0; row < 2; ++row)
            ASSERT_TRUE(ReadFileBytes(TestPayloadPath(row == 0 ? "system.xp3" : "system.xp3.sig"), &payloads[row]));
        ASSERT_TRUE(MakeFolders(outside));
        ASSERT_TRUE(WriteFileBytes(outside + "\\victim", Victim));
    }
    void TearDown() override
    {
        StopStepPlan();
        // Links first, by the host: through Windows their targets would go.
        for (const std::string &link : links)
            RemoveHostLink(link);
        if (PathPresent(parent + "-moved") && RemoveHostLink(parent))
            MoveFileW(Wide(parent + "-moved").c_str(), Wide(parent).c_str());
        RemoveTree(parent);
        RemoveTree(outside);
        RemoveTree(mirror);
        RemoveDirectoryA(mirror.substr(0, mirror.rfind('\\')).c_str());
    }

    void Plant(const std::string &link, const std::string &target)
    {
        ASSERT_TRUE(MakeHostLink(link, target)) << link;
        links.push_back(link);
    }
    void ExpectVictimUntouched()
    {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(outside + "\\victim", &bytes)) << "the linked file is gone from its place";
        EXPECT_EQ(Victim, bytes) << "the linked file was written";
        EXPECT_EQ("victim", ListFolder(outside));
    }
    std::string FolderWithSlash() const { return folder + "\\"; }
    Snapshot Take() const { return TakeSnapshot(folder, mirror); }

    std::string parent, folder, outside, mirror;
    std::string payloads[2];
    std::vector<std::string> links;
};

TEST_F(PlantedLinkTest, LinkAtAnyNameOfThePatchStopsItBeforeAnythingChanges)
{
    const struct {
        const char *name;
        int inMirror;
    } rows[] = {
        {"system.xp3~new~new", 0}, {"system.xp3~new", 0},      {"system.xp3~old", 0},
        {"system.xp3~none", 0},    {"system.xp3.sig~new~new", 0}, {"system.xp3.sig~new", 0},
        {"system.xp3.sig~old", 0}, {"system.xp3.sig~none", 0},  {"system.xp3", 0},
        {"system.xp3.sig", 0},     {"system.xp3", 1},          {"system.xp3~old", 1},
        {"system.xp3.sig~old", 1},
    };
    for (const auto &row : rows) {
        std::string link = (row.inMirror ? mirror : folder) + "\\" + row.name;
        SCOPED_TRACE(link);
        ASSERT_TRUE(LayFolderStart(FolderStarts[3], folder, mirror));  // an old pair and mirror copies
        RemoveTree(link);
        ASSERT_NO_FATAL_FAILURE(Plant(link, outside + "\\victim"));
        const Snapshot before = Take();
        TransactionFailure failure;
        EXPECT_EQ(0, DrivePatch(FolderWithSlash().c_str(), &failure));
        EXPECT_EQ(ERROR_OUTSIDE_FOLDER, failure.error);
        EXPECT_EQ(link, failure.path);
        char text[FAILURE_TEXT_SIZE];
        FormatFailureText(text, sizeof(text), failure.path, failure.error, failure.shortage);
        EXPECT_NE(std::string::npos, std::string(text).find("フォルダの外")) << text;
        ASSERT_NO_FATAL_FAILURE(ExpectVictimUntouched());
        EXPECT_EQ(Described(before), Described(Take())) << "the patch changed the folder";

        // Once the link is gone, the patch goes through.
        ASSERT_TRUE(RemoveHostLink(link));
        links.pop_back();
        EXPECT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure)) << "error " << failure.error;
    }
}

TEST_F(PlantedLinkTest, GameFolderThatIsALinkIsPatchedWhereTheGameLives)
{
    std::string real = outside + "\\real game";
    ASSERT_TRUE(LayFolderStart(FolderStarts[1], real, mirror));
    ASSERT_TRUE(MakeFolders(parent));
    ASSERT_NO_FATAL_FAILURE(Plant(folder, real));
    const Snapshot before = TakeSnapshot(real, mirror);
    StartStepPlan(NULL, 0, NULL, NULL);
    TransactionFailure failure;
    ASSERT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure)) << "error " << failure.error << " on " << failure.path;
    std::vector<RecordedStep> steps = RecordedSteps();
    StopStepPlan();
    EXPECT_TRUE(TakeSnapshot(real, mirror) == PatchedSnapshot(before, payloads)) << Described(TakeSnapshot(real, mirror));
    ASSERT_FALSE(steps.empty());
    for (const RecordedStep &step : steps)
        EXPECT_EQ(0u, Sjis(step.path).find(real + "\\")) << "a step away from the real folder: " << Sjis(step.path);
    EXPECT_EQ(ListFolder(real), ListFolder(folder)) << "the link no longer leads to the real folder";
}

TEST_F(PlantedLinkTest, FolderSwappedForALinkDuringAPatchRedirectsNothing)
{
    // The decoy holds a file at every name a redirected step could reach.
    std::string decoy = outside + "\\decoy";
    SwapParent = parent;
    SwapMoved = parent + "-moved";
    SwapDecoy = decoy;
    const char *const decoyNames[] = {"system.xp3",     "system.xp3.sig",     "system.xp3~new",
                                      "system.xp3.sig~new", "system.xp3~old", "system.xp3.sig~old",
                                      "system.xp3~new~new", "system.xp3.sig~new~new"};
    ASSERT_TRUE(LayFolderStart(FolderStarts[1], folder, mirror));
    const Snapshot before = Take();
    const Snapshot after = PatchedSnapshot(before, payloads);
    StartStepPlan(NULL, 0, NULL, NULL);
    TransactionFailure failure;
    ASSERT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure));
    const int count = (int)RecordedSteps().size();
    StopStepPlan();

    for (int k = 1; k <= count; ++k) {
        char where[32];
        wsprintfA(where, "swapped before step %d", k);
        SCOPED_TRACE(where);
        ASSERT_TRUE(LayFolderStart(FolderStarts[1], folder, mirror));
        ASSERT_TRUE(RemoveTree(decoy) && MakeFolders(decoy + "\\game"));
        for (const char *name : decoyNames)
            ASSERT_TRUE(WriteFileBytes(decoy + "\\game\\" + name, Victim));
        const Snapshot decoyBefore = TakeSnapshot(decoy + "\\game", mirror);
        Swapped = 0;
        StepFault swap = {k, ACT_CALL_BEFORE, 0};
        StartStepPlan(&swap, 1, SwapForLink, NULL);
        DrivePatch(FolderWithSlash().c_str(), &failure);
        StopStepPlan();
        ASSERT_TRUE(Swapped) << "the folder could not be swapped";
        EXPECT_EQ(Described(decoyBefore), Described(TakeSnapshot(decoy + "\\game", mirror)))
            << "a step went through the link";
        EXPECT_TRUE(TakeSnapshot(decoy + "\\game", mirror) == decoyBefore) << "the decoy's bytes changed";

        // The real folder back: the next patch repairs it and completes.
        ASSERT_TRUE(RemoveHostLink(parent));
        ASSERT_TRUE(MoveFileW(Wide(SwapMoved).c_str(), Wide(parent).c_str())) << GetLastError();
        PatchTransaction transaction;
        ASSERT_EQ(1, PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure))
            << "error " << failure.error << " on " << failure.path;
        AbandonTransaction(&transaction);  // nothing staged: only the folders close
        Snapshot repaired = Take();
        EXPECT_TRUE(repaired == before || repaired == after) << Described(repaired);
        ASSERT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure)) << "error " << failure.error;
        EXPECT_TRUE(Take() == after) << Described(Take());
    }
}

}  // namespace
