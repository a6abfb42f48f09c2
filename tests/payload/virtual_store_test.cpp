// The transaction with copies of the targets in the user's VirtualStore
// mirror, as an old game that once wrote into its folder under Program Files
// without elevation leaves them: the game reads such a copy instead of the
// real file, so what the game sees ("the view": the mirror's copy where
// there is one, the real file otherwise) must be the old pair or the new
// one. Wine never redirects writes, so the copies are laid by hand where
// Windows would put them.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "payload/patch_transaction.h"
#include "payload/virtual_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "util/shell_folder.h"

namespace {

const char *const Names[] = {"system.xp3", "system.xp3.sig"};

std::string MirrorOf(const std::string &folder)
{
    char local[MAX_PATH];
    if (!GetShellFolder(CSIDL_LOCAL_APPDATA, local))
        return std::string();
    return std::string(local) + "VirtualStore" + folder.substr(2);
}

// A step that fails at once, for the seam: not one of a held file, so it is
// not tried again.
const DWORD Refused = ERROR_WRITE_PROTECT;
int FailStep = -1;
int FailRow = -1;
DWORD FailingStep(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    return tries > 0 && step == FailStep && row == FailRow ? Refused : ERROR_SUCCESS;
}
int Virtualized()
{
    return 1;
}

class VirtualStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mirror.empty()) << "no local application data folder";
        ASSERT_TRUE(MakeFolders(mirror)) << mirror;
        FailStep = FailRow = -1;
        TransactionHook = FailingStep;
    }
    void TearDown() override
    {
        TransactionHook = NULL;
        VirtualizationQuery = NULL;
        // The mirror of the temporary folder, and the folders above it up to
        // VirtualStore itself as far as they are empty.
        RemoveTree(mirror);
        std::string above = mirror;
        for (size_t cut; (cut = above.rfind('\\')) != std::string::npos && above.find("VirtualStore") < cut;) {
            above.erase(cut);
            if (!RemoveDirectoryA(above.c_str()))
                break;
        }
    }

    // "name=bytes" pairs joined by "," for each entry of a folder.
    static std::string Describe(const std::string &where)
    {
        std::string listing = ListFolder(where), described;
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find(',', start);
            if (end == std::string::npos)
                end = listing.size();
            std::string name = listing.substr(start, end - start), bytes;
            ReadFileBytes(where + "\\" + name, &bytes);
            described += (described.empty() ? "" : ",") + name + "=" + bytes;
            start = end + 1;
        }
        return described;
    }
    // What the game reads for the archive and the signature.
    std::string View() const
    {
        std::string view;
        for (const char *name : Names) {
            std::string bytes = "(none)";
            if (!ReadFileBytes(mirror + "\\" + name, &bytes))
                ReadFileBytes(folder.Child(name), &bytes);
            view += (view.empty() ? "" : ",") + bytes;
        }
        return view;
    }
    void Lay(const std::string &where, const std::vector<std::pair<const char *, const char *>> &files)
    {
        for (const auto &file : files)
            ASSERT_TRUE(WriteFileBytes(where + "\\" + file.first, file.second)) << file.first;
    }
    // The usual start: an old pair in the folder, stale copies of both and a
    // file of the game's own in the mirror.
    void LayStaleCopies()
    {
        ASSERT_NO_FATAL_FAILURE(Lay(folder.Path(), {{"system.xp3", "old"}, {"system.xp3.sig", "old"}}));
        ASSERT_NO_FATAL_FAILURE(
            Lay(mirror, {{"system.xp3", "stale"}, {"system.xp3.sig", "stale"}, {"savedata.dat", "game"}}));
    }
    int Prepare()
    {
        return PrepareTransaction(&transaction, (folder.Path() + "\\").c_str(), &failure);
    }
    // Prepared, both payloads staged as "new", then committed.
    int Patch()
    {
        if (!Prepare())
            return -1;
        for (int row = 0; row < PAYLOAD_COUNT; ++row)
            if (!WriteFileBytes(folder.Child(StagedName(row)), "new"))
                return -2;
        return CommitTransaction(&transaction, &failure);
    }

    TempFolder folder{"vstore"};
    std::string mirror = MirrorOf(folder.Path());
    PatchTransaction transaction;
    TransactionFailure failure;
};

TEST_F(VirtualStoreTest, StaleCopiesGoWithTheOldFilesAndTheGameSeesTheNewPair)
{
    ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
    ASSERT_EQ("stale,stale", View());
    EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("new,new", View());
    EXPECT_EQ("system.xp3=new,system.xp3.sig=new", Describe(folder.Path()));
    EXPECT_EQ("savedata.dat=game", Describe(mirror)) << "the mirror's own files are the game's";
}

TEST_F(VirtualStoreTest, NoMirrorFolderAndOneCopyOnly)
{
    RemoveTree(mirror);
    ASSERT_NO_FATAL_FAILURE(Lay(folder.Path(), {{"system.xp3", "old"}, {"system.xp3.sig", "old"}}));
    EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("new,new", View());
    EXPECT_FALSE(PathPresent(mirror)) << "a mirror folder was made";

    ASSERT_TRUE(MakeFolders(mirror));
    ASSERT_NO_FATAL_FAILURE(Lay(mirror, {{"system.xp3.sig", "stale"}}));
    EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("new,new", View());
    EXPECT_EQ("", Describe(mirror));
}

// A failed step of the commit puts every old file back, mirror copies too.
TEST_F(VirtualStoreTest, FailedSwapRollsBackTheMirrorToo)
{
    const struct {
        const char *name;
        int step;
        int row;
        bool mirrorNamed;
    } rows[] = {
        {"second target not set aside", STEP_SET_ASIDE, 1, false},
        {"second copy not set aside", STEP_MIRROR_ASIDE, 1, true},
        {"second payload not placed", STEP_PLACE, 1, false},
        {"first copy not set aside", STEP_MIRROR_ASIDE, 0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(RemoveTree(folder.Path()) && MakeFolders(folder.Path()));
        ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
        FailStep = row.step;
        FailRow = row.row;
        EXPECT_EQ(0, Patch());
        EXPECT_EQ(Refused, failure.error);
        std::string named = (row.mirrorNamed ? mirror : folder.Path()) + "\\" + Names[row.row];
        EXPECT_EQ(named, failure.path);
        EXPECT_EQ("", std::string(failure.backupPath));
        EXPECT_EQ("stale,stale", View());
        EXPECT_EQ("system.xp3=old,system.xp3.sig=old", Describe(folder.Path()));
        EXPECT_EQ("savedata.dat=game,system.xp3=stale,system.xp3.sig=stale", Describe(mirror));
    }
}

// A held file is found before anything changes, in the folder or the mirror.
TEST_F(VirtualStoreTest, HeldFileFailsThePreFlightWithNothingChanged)
{
    for (bool inMirror : {false, true}) {
        SCOPED_TRACE(inMirror ? "copy in the mirror held" : "signature in the folder held");
        ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
        std::string held = (inMirror ? mirror : folder.Path()) + "\\system.xp3.sig";
        HANDLE holding = CreateFileA(held.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, holding) << GetLastError();
        EXPECT_EQ(-1, Patch());
        CloseHandle(holding);
        EXPECT_EQ((DWORD)ERROR_SHARING_VIOLATION, failure.error);
        EXPECT_EQ(held, failure.path);
        EXPECT_EQ("stale,stale", View());
        EXPECT_EQ("system.xp3=old,system.xp3.sig=old", Describe(folder.Path()));
        EXPECT_EQ("savedata.dat=game,system.xp3=stale,system.xp3.sig=stale", Describe(mirror));
    }
}

// What a run killed at each point of the commit leaves, in the folder and
// the mirror; the next preparation brings back a matching view.
TEST_F(VirtualStoreTest, KilledCommitIsRepairedToAMatchingView)
{
    typedef std::vector<std::pair<const char *, const char *>> Files;
    const struct {
        const char *name;
        Files inFolder;
        Files inMirror;
        const char *view;
    } rows[] = {
        {"killed with the first copy set aside",
         {{"system.xp3", "old"}, {"system.xp3~new", "new"}, {"system.xp3.sig", "old"}, {"system.xp3.sig~new", "new"}},
         {{"system.xp3~old", "stale"}, {"system.xp3.sig", "stale"}},
         "stale,stale"},
        {"killed between the two swaps",
         {{"system.xp3", "new"}, {"system.xp3~old", "old"}, {"system.xp3.sig", "old"}, {"system.xp3.sig~new", "new"}},
         {{"system.xp3~old", "stale"}, {"system.xp3.sig", "stale"}},
         "stale,stale"},
        {"killed with the second copy set aside",
         {{"system.xp3", "new"}, {"system.xp3~old", "old"}, {"system.xp3.sig", "old"}, {"system.xp3.sig~new", "new"}},
         {{"system.xp3~old", "stale"}, {"system.xp3.sig~old", "stale"}},
         "stale,stale"},
        {"killed removing the old files",
         {{"system.xp3", "new"}, {"system.xp3.sig", "new"}},
         {{"system.xp3.sig~old", "stale"}},
         "new,new"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(RemoveTree(folder.Path()) && MakeFolders(folder.Path()));
        ASSERT_TRUE(RemoveTree(mirror) && MakeFolders(mirror));
        ASSERT_NO_FATAL_FAILURE(Lay(folder.Path(), row.inFolder));
        ASSERT_NO_FATAL_FAILURE(Lay(mirror, row.inMirror));
        ASSERT_NO_FATAL_FAILURE(Lay(mirror, {{"savedata.dat", "game"}}));
        EXPECT_EQ(1, Prepare()) << "error " << failure.error << " on " << failure.path;
        EXPECT_EQ(row.view, View());
        std::string pair = std::string("system.xp3=") + (row.view[0] == 'n' ? "new" : "old") +
                           ",system.xp3.sig=" + (row.view[0] == 'n' ? "new" : "old");
        EXPECT_EQ(pair, Describe(folder.Path())) << "files of ours left in the folder";
        EXPECT_EQ(row.view[0] == 'n' ? "savedata.dat=game"
                                     : "savedata.dat=game,system.xp3=stale,system.xp3.sig=stale",
                  Describe(mirror));
    }
}

// An installer whose own writes Windows redirects writes what the game
// reads; the mirror is none of its business then.
TEST_F(VirtualStoreTest, VirtualizedInstallerLeavesTheMirrorAlone)
{
    ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
    VirtualizationQuery = Virtualized;
    wchar_t none[MAX_PATH];
    wmemset(none, L'x', MAX_PATH);
    EXPECT_EQ(0, VirtualStoreMirror((folder.Path() + "\\").c_str(), none));
    EXPECT_EQ(L'\0', none[0]);
    EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("system.xp3=new,system.xp3.sig=new", Describe(folder.Path()));
    EXPECT_EQ("savedata.dat=game,system.xp3=stale,system.xp3.sig=stale", Describe(mirror));
}

TEST(VirtualStoreMirror, IsBelowTheUsersLocalApplicationData)
{
    char local[MAX_PATH];
    ASSERT_TRUE(GetShellFolder(CSIDL_LOCAL_APPDATA, local));
    const struct {
        const char *folder;
        int result;
        std::string mirror;
    } rows[] = {
        {"C:\\Program Files (x86)\\ころもり\\ソ\\", 1,
         std::string(local) + "VirtualStore\\Program Files (x86)\\ころもり\\ソ"},
        {"\\\\server\\share\\game\\", 0, ""},
        {"Z:\\game\\", 0, ""},  // another drive than the system's
    };
    for (const auto &row : rows) {
        wchar_t mirror[MAX_PATH];
        wmemset(mirror, L'x', MAX_PATH);
        EXPECT_EQ(row.result, VirtualStoreMirror(row.folder, mirror)) << row.folder;
        EXPECT_EQ(row.mirror, Sjis(mirror)) << row.folder;
    }
}

}  // namespace
