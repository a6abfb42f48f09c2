// Links in the game's folder, with the real installer driven from this
// process. Links planted at the names the patch stages under, pointing at
// files outside the folder, stop the patch before it changes anything: the
// message names the link, the files it points at keep their bytes and their
// place, and once the links are gone the patch goes through. A folder at
// such a name is told at once as in the way. A game folder that is itself a
// link to where the game lives is patched there. The links
// are the host's (tests/support/host_link.h), which Wine opens as the files
// they point at.
#include "tests/patch/installer_session.h"

#include "tests/support/file_bytes.h"
#include "tests/support/host_link.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_scale.h"

namespace {

class PatchLinkTest : public InstallerSession {
protected:
    void SetUp() override
    {
        InstallerSession::SetUp();
        char name[MAX_PATH];
        wsprintfA(name, "C:\\outside-%lu", GetCurrentProcessId());
        outside = name;
        ASSERT_TRUE(MakeFolders(outside));
    }
    void TearDown() override
    {
        // By the host: through Windows the files they point at would go.
        for (const std::string &link : links)
            EXPECT_TRUE(RemoveHostLink(link)) << link;
        InstallerSession::TearDown();
        RemoveTree(outside);
    }
    void Plant(const std::string &link, const std::string &target)
    {
        ASSERT_TRUE(MakeHostLink(link, target)) << link;
        links.push_back(link);
    }

    std::string outside;
    std::vector<std::string> links;
};

TEST_F(PatchLinkTest, LinksAtTheStagingNamesStopThePatchBeforeAnythingChanges)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    const char *const victims[] = {"someone's archive", "someone's signature"};
    const char *const staged[] = {"system.xp3~new", "system.xp3.sig~new"};
    for (int row = 0; row < 2; ++row) {
        std::string victim = outside + "\\" + (row == 0 ? "one" : "two");
        ASSERT_TRUE(WriteFileBytes(victim, victims[row]));
        ASSERT_NO_FATAL_FAILURE(Plant(JoinedPath(DefaultFolder, staged[row]), victim));
    }
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND box = NextOwned();
    ASSERT_NO_FATAL_FAILURE(
        ExpectFailureBox(box, JoinedPath(DefaultFolder, "system.xp3~new"), {"フォルダの外", "削除"}));
    Screenshot(box, "patch-failure-link-outside");
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ExpectViewSoon(View("コピー失敗", JoinedPath(DefaultFolder, "system.xp3~new"), 1, 1, 0));
    for (int row = 0; row < 2; ++row) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(outside + "\\" + (row == 0 ? "one" : "two"), &bytes) && bytes == victims[row])
            << "the file a link points at was written or moved";
    }
    EXPECT_EQ("one,two", ListFolder(outside));
    std::string archive, signature;
    ASSERT_TRUE(ReadFileBytes(JoinedPath(DefaultFolder, "system.xp3"), &archive));
    ASSERT_TRUE(ReadFileBytes(JoinedPath(DefaultFolder, "system.xp3.sig"), &signature));
    EXPECT_TRUE(archive == olderArchive && signature == olderSignature) << "the old pair changed";
    EXPECT_EQ("system.xp3,system.xp3.sig,system.xp3.sig~new,system.xp3~new", ListFolder(DefaultFolder));

    // The user removes the links; 修正 again.
    for (const std::string &link : links)
        ASSERT_TRUE(RemoveHostLink(link)) << link;
    links.clear();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-link-removed"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig");
    ExitWithCode1();
}

// A folder where the patch stages the archive (an unpacker made one): the
// message comes at once, names that folder as in the way, and never asks
// to run as administrator; the folder and its file stay. Moved away, the
// patch goes through.
TEST_F(PatchLinkTest, FolderAtAStagingNameIsToldAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    std::string inTheWay = JoinedPath(DefaultFolder, "system.xp3~new");
    ASSERT_TRUE(MakeFolders(inTheWay) && WriteFileBytes(inTheWay + "\\readme.txt", "the player's"));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    DWORD start = GetTickCount();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND box = NextOwned();
    DWORD elapsed = GetTickCount() - start;
    std::string text;
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, inTheWay,
                                             {"この名前のフォルダがあるため、書き込めませんでした。",
                                              "このフォルダを別の場所に移すか名前を変えてから"},
                                             &text));
    EXPECT_EQ(std::string::npos, text.find("管理者")) << text;
    EXPECT_LT(elapsed, (DWORD)ScaledWaitMs(1000)) << "the message came after waiting";
    Screenshot(box, "patch-failure-folder-in-the-way");
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ExpectViewSoon(View("コピー失敗", inTheWay, 1, 1, 0));
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(inTheWay + "\\readme.txt", &bytes) && bytes == "the player's");
    EXPECT_EQ("system.xp3,system.xp3.sig,system.xp3~new", ListFolder(DefaultFolder));

    ASSERT_TRUE(MoveFileA(inTheWay.c_str(), (outside + "\\moved").c_str())) << GetLastError();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-folder-moved"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig");
    ExitWithCode1();
}

// Players move a game to another drive and leave a link where it was.
TEST_F(PatchLinkTest, GameFolderThatIsALinkIsPatchedWhereTheGameLives)
{
    std::string realRoot = outside + "\\ころもり";
    std::string realFolder = realRoot + std::string(DefaultFolder).substr(std::string(DefaultRoot).size());
    ASSERT_TRUE(MakeFolders(realFolder));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(realFolder, "system.xp3"), "old archive"));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(realFolder, "system.xp3.sig"), "old signature"));
    ASSERT_NO_FATAL_FAILURE(Plant(DefaultRoot, realRoot));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-folder-link"));
    ExpectPayloadsIn(realFolder, "system.xp3,system.xp3.sig");
    ExitWithCode1();
}

}  // namespace
