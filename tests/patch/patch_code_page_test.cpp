// The installer on a Windows whose language for non-Unicode programs is not
// Japanese: this test runs in a prefix of its own whose code page is 1252,
// as on a Western Windows (the UTF-8 option, code page 65001, fails the
// same way for an ANSI program and cannot be set in Wine). Everything is
// read from outside through the W calls: the buttons against UTF-16
// literals, the rest through code page 932 like every other end-to-end test.
#include "tests/patch/installer_session.h"

#include "res/resource.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process_threads.h"
#include "tests/support/test_paths.h"
#include "tests/support/wide_text.h"

namespace {

class PatchCodePageTest : public InstallerSession {
protected:
    void SetUp() override
    {
        // On 932 every A call would pass as well: this test would show nothing.
        ASSERT_EQ(1252u, GetACP()) << "this test must run in the prefix with code page 1252";
        InstallerSession::SetUp();
    }
};

TEST_F(PatchCodePageTest, WholePatchShowsJapaneseAndWritesTheDefaultFolder)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    std::string archive = JoinedPath(DefaultFolder, "system.xp3");
    // The 64 MiB archive, so that the copy can be caught under way.
    ASSERT_NO_FATAL_FAILURE(Launch(TestBuildDir() + "\\tests\\patch_big.exe"));
    EXPECT_EQ(std::wstring(L"\u4FEE\u6B63"), WindowTextOfWide(GetDlgItem(dialog, IDOK))) << "fix button";
    EXPECT_EQ(std::wstring(L"\u7D42\u4E86"), WindowTextOfWide(GetDlgItem(dialog, IDCANCEL))) << "exit button";
    Screenshot(dialog, "cp1252-idle");

    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    FrozenThreads frozen;
    ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(archive, threadsBefore, &frozen));
    DialogView copying = Current();
    EXPECT_EQ(View("コピー中．．．", archive, 0, 0, copying.bar).Text(), copying.Text());
    EXPECT_EQ(std::wstring(L"\u30B3\u30D4\u30FC\u4E2D\uFF0E\uFF0E\uFF0E"),
              WindowTextOfWide(GetDlgItem(dialog, IDC_STATUS)));
    Screenshot(dialog, "cp1252-copying");
    frozen.Thaw();

    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "cp1252"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig", TestBuildDir() + "\\tests\\patch-big-payloads");
    ExitWithCode1();
}

TEST_F(PatchCodePageTest, HeldArchiveIsToldInJapanese)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    std::string archive = JoinedPath(DefaultFolder, "system.xp3");
    HANDLE held = CreateFileW(Wide(archive).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << archive << " error " << GetLastError();

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND box = NextOwned();
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, archive, {"使用中"}));
    Screenshot(box, "cp1252-failure-message");
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ExpectViewSoon(View("コピー失敗", archive, 1, 1, 0));
    CloseHandle(held);
    ExpectOlderFilesKept();
    ExitWithCode1();
}

TEST_F(PatchCodePageTest, JapaneseFolderIsChosenInTheBrowser)
{
    TempFolder base{"cp1252pick"};
    // ソ (83 5C) last: its trail byte looks like a backslash.
    std::string folder = base.Child("ころもりソ");
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), NULL)) << folder << " error " << GetLastError();
    ASSERT_TRUE(WriteFileBytes(JoinedPath(folder, "vomel.exe"), "the target program"));

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    Screenshot(browser, "cp1252-browser");
    ASSERT_NO_FATAL_FAILURE(ChooseFolder(browser, folder));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(folder, "cp1252-chosen"));
    ExpectPayloadsIn(folder, "system.xp3,system.xp3.sig,vomel.exe");
    EXPECT_FALSE(PathPresent(DefaultRoot)) << "the default folder was made";
    ExitWithCode1();
}

// Every name in a folder given by a path Shift-JIS may not hold.
std::vector<std::wstring> NamesIn(const std::wstring &folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

TEST_F(PatchCodePageTest, FolderNameOutsideShiftJisIsToldAndNothingIsWritten)
{
    static const char Explanation[] =
        "選択したフォルダの名前には、このインストーラーでは扱えない文字が含まれています。\n"
        "フォルダの名前を変更するか、別のフォルダを選択してください。";
    TempFolder base{"cp1252korean"};
    // 한국 has no Shift-JIS code: as "??" it would name another folder.
    std::wstring folder = Wide(base.Path()) + L"\\\uD55C\uAD6D";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), NULL)) << "error " << GetLastError();
    HANDLE program = CreateFileW((folder + L"\\vomel.exe").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, program) << "error " << GetLastError();
    CloseHandle(program);

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    ASSERT_TRUE(ChooseFolderInBrowserWide(browser, folder)) << "cannot choose the folder";
    HWND box = NextOwned(browser);
    ASSERT_NO_FATAL_FAILURE(ExpectMessageBox(box, "報告", Explanation));
    Screenshot(box, "cp1252-unusable-folder");
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));

    // As for a folder without the program: asked again; cancel leaves it idle.
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    ASSERT_NO_FATAL_FAILURE(Answer(browser, IDCANCEL));
    ExpectViewSoon(IdleView());
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a window is still open";

    std::vector<std::wstring> names = NamesIn(folder);
    EXPECT_TRUE(names == std::vector<std::wstring>{L"vomel.exe"})
        << names.size() << " names: something was written into the chosen folder";
    EXPECT_EQ(1u, NamesIn(Wide(base.Path())).size()) << "something was written beside it";
    EXPECT_FALSE(PathPresent(DefaultRoot)) << "the default folder was made";
    ExitWithCode1();
}

}  // namespace
