// The installer as a 32-bit program on 64-bit Windows: this test runs in a
// 64-bit prefix, where a 32-bit game is installed under
// "C:\Program Files (x86)", and where an old game that ran without elevation
// may have left copies of its files in the user's VirtualStore mirror.
#include "tests/patch/installer_session.h"

#include "res/resource.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/test_paths.h"

namespace {

const char X86Root[] = "C:\\Program Files (x86)\\ころもり";
const char X86Folder[] = "C:\\Program Files (x86)\\ころもり\\ケルバノ\\ころもり";

class PatchWin64Test : public InstallerSession {
protected:
    void SetUp() override
    {
        BOOL wow64 = FALSE;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64) && wow64)
            << "this test must run as a 32-bit program in a 64-bit prefix";
        mirrorRoot = VirtualStoreMirrorOf(X86Root);
        mirror = VirtualStoreMirrorOf(X86Folder);
        ASSERT_FALSE(mirror.empty()) << "no local application data folder";
        RemoveTree(X86Root);
        RemoveTree(mirrorRoot);
        InstallerSession::SetUp();
    }
    void TearDown() override
    {
        InstallerSession::TearDown();
        EXPECT_TRUE(RemoveTree(X86Root)) << X86Root;
        EXPECT_TRUE(RemoveTree(mirrorRoot)) << mirrorRoot;
    }
    void MakeX86Folder()
    {
        ASSERT_TRUE(MakeFolders(X86Folder));
        ASSERT_TRUE(WriteFileBytes(JoinedPath(X86Folder, "system.xp3"), "x86 archive"));
        ASSERT_TRUE(WriteFileBytes(JoinedPath(X86Folder, "system.xp3.sig"), "x86 signature"));
    }
    std::string mirrorRoot, mirror;
};

TEST_F(PatchWin64Test, GameUnderProgramFilesX86IsFoundWithoutAsking)
{
    ASSERT_NO_FATAL_FAILURE(MakeX86Folder());
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    // No prompt: the next window is the completion message, and the file
    // line names the folder under Program Files (x86).
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(X86Folder, "win64-x86"));
    ExpectPayloadsIn(X86Folder, "system.xp3,system.xp3.sig");
    EXPECT_FALSE(PathPresent(DefaultRoot)) << "the fixed default folder was made";
    ExitWithCode1();
}

TEST_F(PatchWin64Test, FixedDefaultComesFirst)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(MakeX86Folder());
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "win64-default"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig");
    std::string archive, signature;
    EXPECT_TRUE(ReadFileBytes(JoinedPath(X86Folder, "system.xp3"), &archive));
    EXPECT_TRUE(ReadFileBytes(JoinedPath(X86Folder, "system.xp3.sig"), &signature));
    EXPECT_EQ("x86 archive", archive) << "the folder under Program Files (x86) was touched";
    EXPECT_EQ("x86 signature", signature);
    EXPECT_EQ("system.xp3,system.xp3.sig", ListFolder(X86Folder));
    ExitWithCode1();
}

// The game under Program Files (x86) beside a fixed default folder that an
// uninstall left behind (old files, no vomel.exe): the usual folder that
// holds the game comes first, and the leftover stays as it was.
TEST_F(PatchWin64Test, GameUnderProgramFilesX86ComesBeforeALeftoverDefault)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(MakeX86Folder());
    ASSERT_TRUE(WriteFileBytes(JoinedPath(X86Folder, "vomel.exe"), "the target program"));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(X86Folder, "win64-x86-game"));
    ExpectPayloadsIn(X86Folder, "system.xp3,system.xp3.sig,vomel.exe");
    ExpectOlderFilesKept();
    ExitWithCode1();
}

TEST_F(PatchWin64Test, StaleVirtualStoreCopiesGoAndTheGamesOwnFileStays)
{
    ASSERT_NO_FATAL_FAILURE(MakeX86Folder());
    ASSERT_TRUE(MakeFolders(mirror)) << mirror;
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "system.xp3"), "stale archive"));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "system.xp3.sig"), "stale signature"));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "savedata.dat"), "the game's"));

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(X86Folder, "win64-virtualstore"));
    // What the game reads now is the real folder's new pair.
    ExpectPayloadsIn(X86Folder, "system.xp3,system.xp3.sig");
    EXPECT_EQ("savedata.dat", ListFolder(mirror));
    std::string game;
    EXPECT_TRUE(ReadFileBytes(JoinedPath(mirror, "savedata.dat"), &game));
    EXPECT_EQ("the game's", game);
    ExitWithCode1();
}

// The game's view: the mirror's copy where there is one, the real file
// otherwise, as "archive|signature".
std::string GameView(const std::string &mirror)
{
    std::string view;
    for (const char *name : {"system.xp3", "system.xp3.sig"}) {
        std::string bytes = "(none)";
        if (!ReadFileBytes(JoinedPath(mirror, name), &bytes))
            ReadFileBytes(JoinedPath(X86Folder, name), &bytes);
        if (bytes.size() > 32)
            bytes = "(payload)";
        view += (view.empty() ? "" : "|") + bytes;
    }
    return view;
}

// Killed through the transaction's seam between the two swaps, with stale
// copies in the mirror: both copies are set aside by then, and the game sees
// the new archive beside the real folder's old signature (the one instant
// the swap has always had) until the next run, whose repair (here followed
// by a pre-flight that fails on purpose) brings the stale pair back whole.
TEST_F(PatchWin64Test, KillBetweenTheSwapsIsRepairedWithTheMirrorCopies)
{
    ASSERT_NO_FATAL_FAILURE(MakeX86Folder());
    ASSERT_TRUE(MakeFolders(mirror)) << mirror;
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "system.xp3"), "stale archive"));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "system.xp3.sig"), "stale signature"));
    ASSERT_TRUE(WriteFileBytes(JoinedPath(mirror, "savedata.dat"), "the game's"));
    std::string seam = TestBuildDir() + "\\tests\\patch_seam.exe";

    SetEnvironmentVariableA("PATCH_SEAM", "aside:1:kill");
    ASSERT_NO_FATAL_FAILURE(Launch(seam));
    SetEnvironmentVariableA("PATCH_SEAM", NULL);
    ASSERT_TRUE(PressButton(dialog, IDOK));
    DWORD code = 0;
    ASSERT_TRUE(patch.WaitForExit(GuiWaitMs, &code)) << "the seam did not end the installer";
    EXPECT_EQ(0x5EAu, code);
    EXPECT_EQ("(payload)|x86 signature", GameView(mirror)) << "not killed between the swaps";
    EXPECT_EQ("savedata.dat,system.xp3.sig~old,system.xp3~old", ListFolder(mirror));

    // ERROR_WRITE_PROTECT at the first target's check, after the repair.
    SetEnvironmentVariableA("PATCH_SEAM", "check:0:19");
    ASSERT_NO_FATAL_FAILURE(Launch(seam));
    SetEnvironmentVariableA("PATCH_SEAM", NULL);
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND box = NextOwned();
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, JoinedPath(X86Folder, "system.xp3"), {"書き込み禁止"}));
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ExpectViewSoon(View("コピー失敗", JoinedPath(X86Folder, "system.xp3"), 1, 1, 0));
    EXPECT_EQ("stale archive|stale signature", GameView(mirror));
    EXPECT_EQ("savedata.dat,system.xp3,system.xp3.sig", ListFolder(mirror));
    EXPECT_EQ("system.xp3,system.xp3.sig", ListFolder(X86Folder));
    std::string archive;
    EXPECT_TRUE(ReadFileBytes(JoinedPath(X86Folder, "system.xp3"), &archive));
    EXPECT_EQ("x86 archive", archive) << "the real folder's old archive is not back";
    ExitWithCode1();
}

}  // namespace
