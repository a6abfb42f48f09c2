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
//   - A folder (or a link to one, as a junction is) at any of those names
//     stops the patch at once, waiting for nothing, naming that folder as
//     in the way; the folder and what it holds stay as they were.
//   - The folder swapped for a link to another folder at any step of a
//     patch: nothing in that other folder is written, moved or removed; the
//     real folder, once back, is repaired by the next patch. The same where
//     the platform gives no final path, and files are judged by their
//     volume, name and folder's file index instead.
//   - A VirtualStore mirror that a link sends outside the user's
//     VirtualStore folder is not the mirror Windows keeps: nothing there is
//     touched.
//   - A read-only file of ours with a hard-linked twin outside the folder
//     is not removed, and the twin keeps its read-only bit.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialog/failure_message.h"
#include "file_steps/file_steps.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/host_link.h"
#include "tests/support/step_plan.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_paths.h"
#include "tests/support/wide_text.h"
#include "tests/transaction/patch_driver.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"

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
// Or for the decoy itself: another folder of the same name. Windows lets no
// one rename a folder above one held open; Wine does.
void SwapForFolder(void)
{
    Swapped = MoveFileW(Wide(SwapParent).c_str(), Wide(SwapMoved).c_str()) &&
              MoveFileW(Wide(SwapDecoy).c_str(), Wide(SwapParent).c_str());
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
        NoFinalPaths = 0;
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

    // The folder swapped for a link (or another folder) right before each
    // step of a patch.
    void SwapBeforeEveryStep(int byLink);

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

// The names of the patch, in the folder and in the mirror.
struct PatchName {
    const char *name;
    int inMirror;
};
const PatchName PatchNames[] = {
    {"system.xp3~new~new", 0}, {"system.xp3~new", 0},      {"system.xp3~old", 0},
    {"system.xp3~none", 0},    {"system.xp3.sig~new~new", 0}, {"system.xp3.sig~new", 0},
    {"system.xp3.sig~old", 0}, {"system.xp3.sig~none", 0},  {"system.xp3", 0},
    {"system.xp3.sig", 0},     {"system.xp3", 1},          {"system.xp3~old", 1},
    {"system.xp3.sig~old", 1},
};

TEST_F(PlantedLinkTest, FolderAtAnyNameOfThePatchStopsItAtOnceNamingIt)
{
    const struct {
        const char *name;
        int linked;  // a link to a folder elsewhere, as a junction is
    } kinds[] = {{"a folder with a file inside", 0}, {"a link to a folder", 1}};
    const std::string elsewhere = outside + "\\a folder";
    for (const auto &kind : kinds) {
        for (const PatchName &row : PatchNames) {
            std::string entry = (row.inMirror ? mirror : folder) + "\\" + row.name;
            SCOPED_TRACE(std::string(kind.name) + " at " + entry);
            ASSERT_TRUE(LayFolderStart(FolderStarts[3], folder, mirror));  // an old pair and mirror copies
            RemoveTree(entry);
            std::string holder = kind.linked ? elsewhere : entry;
            ASSERT_TRUE(MakeFolders(holder) && WriteFileBytes(holder + "\\inside", Victim)) << holder;
            if (kind.linked) {
                ASSERT_NO_FATAL_FAILURE(Plant(entry, elsewhere));
            }
            const Snapshot before = Take();
            StartStepPlan(NULL, 0, NULL, NULL);
            TransactionFailure failure;
            DWORD start = GetTickCount();
            EXPECT_EQ(0, DrivePatch(FolderWithSlash().c_str(), &failure));
            DWORD elapsed = GetTickCount() - start;
            std::vector<RecordedStep> steps = RecordedSteps();
            StopStepPlan();
            EXPECT_EQ(ERROR_FOLDER_IN_WAY, failure.error);
            EXPECT_EQ(entry, failure.path);
            EXPECT_LT(elapsed, 1000u) << "not at once";
            EXPECT_TRUE(steps.empty()) << "a step was made, the first on " << Sjis(steps[0].path);
            char text[FAILURE_TEXT_SIZE];
            FormatFailureText(text, sizeof(text), failure.path, failure.error, failure.shortage);
            EXPECT_NE(std::string::npos, std::string(text).find("この名前のフォルダがあるため")) << text;
            EXPECT_EQ(std::string::npos, std::string(text).find("管理者")) << text;
            EXPECT_EQ(Described(before), Described(Take())) << "the patch changed the folder";
            std::string inside;
            EXPECT_TRUE(ReadFileBytes(holder + "\\inside", &inside) && inside == Victim) << "the folder's file changed";
            EXPECT_EQ("inside", ListFolder(holder));

            // Once the folder is moved away, the patch goes through.
            if (kind.linked) {
                ASSERT_TRUE(RemoveHostLink(entry));
                links.pop_back();
            }
            ASSERT_TRUE(RemoveTree(holder));
            EXPECT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure)) << "error " << failure.error;
        }
    }
}

// Only the mirror Windows keeps, below the user's own VirtualStore folder,
// wherever links lead: a mirror that a link sends elsewhere is left alone,
// files of the mirror's names there included.
TEST_F(PlantedLinkTest, MirrorThatALinkSendsElsewhereIsLeftAlone)
{
    std::string elsewhere = outside + "\\store";
    ASSERT_TRUE(LayFolderStart(FolderStarts[1], folder, mirror));
    ASSERT_TRUE(MakeFolders(elsewhere));
    for (const char *name : {"system.xp3", "system.xp3.sig", "system.xp3~old"})
        ASSERT_TRUE(WriteFileBytes(elsewhere + "\\" + name, Victim));
    ASSERT_TRUE(MakeFolders(mirror.substr(0, mirror.rfind('\\'))));
    ASSERT_NO_FATAL_FAILURE(Plant(mirror, elsewhere));
    const std::string noMirror = folder + "\\no mirror";
    const Snapshot before = TakeSnapshot(folder, noMirror);
    TransactionFailure failure;
    ASSERT_EQ(1, DrivePatch(FolderWithSlash().c_str(), &failure)) << "error " << failure.error << " on " << failure.path;
    EXPECT_TRUE(TakeSnapshot(folder, noMirror) == PatchedSnapshot(before, payloads))
        << Described(TakeSnapshot(folder, noMirror));
    EXPECT_EQ("system.xp3,system.xp3.sig,system.xp3~old", ListFolder(elsewhere)) << "a file there was moved or removed";
    for (const char *name : {"system.xp3", "system.xp3.sig", "system.xp3~old"}) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(elsewhere + "\\" + name, &bytes) && bytes == Victim) << name << " was written";
    }
}

// A read-only old file left by a killed run whose swap had finished, that
// is also a hard link to a file elsewhere: its read-only bit is the twin's
// too, so it is not cleared, and the removal is refused; once the twin is
// gone, the repair removes it.
TEST_F(PlantedLinkTest, ReadOnlyFileOfOursWithATwinElsewhereKeepsTheTwinsBit)
{
    std::string twin = outside + "\\twin";
    std::string backup = folder + "\\system.xp3~old";
    ASSERT_TRUE(LayFolderStart(FolderStarts[0], folder, mirror));
    for (int row = 0; row < 2; ++row)
        ASSERT_TRUE(WriteFileBytes(folder + "\\" + (row == 0 ? "system.xp3" : "system.xp3.sig"), payloads[row]));
    ASSERT_TRUE(WriteFileBytes(twin, Victim));
    ASSERT_TRUE(CreateHardLinkA(backup.c_str(), twin.c_str(), NULL)) << GetLastError();
    ASSERT_TRUE(SetFileAttributesA(twin.c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
    ASSERT_TRUE(GetFileAttributesA(backup.c_str()) & FILE_ATTRIBUTE_READONLY) << "the twins do not share the bit";

    PatchTransaction transaction;
    TransactionFailure failure;
    int prepared = PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure);
    if (prepared)
        AbandonTransaction(&transaction);  // the folder is held until then
    EXPECT_EQ(0, prepared);
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, failure.error);
    EXPECT_EQ(backup, failure.leftover);
    DWORD attributes = GetFileAttributesA(twin.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        << "the twin lost its read-only bit: " << attributes;
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(twin, &bytes) && bytes == Victim);
    EXPECT_TRUE(PathPresent(backup));

    ASSERT_TRUE(SetFileAttributesA(twin.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileA(twin.c_str()));
    ASSERT_TRUE(SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(1, PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure))
        << "error " << failure.error << " on " << failure.path;
    AbandonTransaction(&transaction);
    EXPECT_EQ("system.xp3,system.xp3.sig,vomel.exe", ListFolder(folder));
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
    // Without final paths a file's name on its volume may still read as in
    // the folder; the folder's file index tells it is another.
    const struct {
        const char *name;
        int noFinalPaths;
        int byLink;
    } rows[] = {
        {"a link, by final paths", 0, 1},
        {"a link, by volume, name and file index", 1, 1},
        {"another folder of the same name, by volume, name and file index", 1, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        NoFinalPaths = row.noFinalPaths;
        ASSERT_NO_FATAL_FAILURE(SwapBeforeEveryStep(row.byLink));
        NoFinalPaths = 0;
    }
}

void PlantedLinkTest::SwapBeforeEveryStep(int byLink)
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
        StartStepPlan(&swap, 1, byLink ? SwapForLink : SwapForFolder, NULL);
        DrivePatch(FolderWithSlash().c_str(), &failure);
        StopStepPlan();
        ASSERT_TRUE(Swapped) << "the folder could not be swapped";

        // The real folder back: the next patch repairs it and completes.
        if (byLink) {
            ASSERT_TRUE(RemoveHostLink(parent));
        } else {
            ASSERT_TRUE(MoveFileW(Wide(parent).c_str(), Wide(decoy).c_str())) << GetLastError();
        }
        ASSERT_TRUE(MoveFileW(Wide(SwapMoved).c_str(), Wide(parent).c_str())) << GetLastError();
        EXPECT_EQ(Described(decoyBefore), Described(TakeSnapshot(decoy + "\\game", mirror)))
            << "a step went to the decoy";
        EXPECT_TRUE(TakeSnapshot(decoy + "\\game", mirror) == decoyBefore) << "the decoy's bytes changed";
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
