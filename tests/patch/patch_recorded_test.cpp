// The game installed outside the usual folders, found where Windows records
// it: each route alone (a Start menu or desktop shortcut, an uninstall
// entry in either registry view or under HKCU, App Paths) leads the real
// installer there without asking, and so do records of the one folder in
// five spellings; a leftover default folder without the game stays
// untouched; two installed copies and a shortcut to a removed game bring
// the prompt; 600 other shortcuts neither hide the game nor stop the window
// answering; the close box and the exit button end the program within a
// second during the look-up, even one held up in a call. The same
// executable runs some rows again in the 64-bit and the code page 1252
// prefixes (tests/records.cmake).
#include "tests/patch/installer_session.h"

#include <shlobj.h>

#include <algorithm>

#include "res/resource.h"
#include "tests/support/answer_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_link.h"
#include "tests/support/process_threads.h"
#include "tests/support/recorded_entries.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_scale.h"
#include "tests/support/wide_text.h"

namespace {

const char EntryName[] = "ころもり (patch test)";
const char UninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ころもり (patch test)";
const char AppPathsEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vomel.exe";
// What the look-up's LOOKUP_DONE command is (dialog/patch_sequence.h).
const WPARAM LookupDone = 1030;

// The prefix in screenshot names, so the runs in the other prefixes keep
// their own.
std::string PrefixTag()
{
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    return GetACP() != 932 ? "-cp1252" : wow64 ? "-win64" : "";
}

class PatchRecordedTest : public InstallerSession {
protected:
    void SetUp() override
    {
        InstallerSession::SetUp();
        game = gameBase.Path() + "\\ゲーム\\ころもり";
        ASSERT_NO_FATAL_FAILURE(MakeGame(game));
    }
    void TearDown() override
    {
        if (!link.empty()) {
            EXPECT_TRUE(RemoveHostLink(link)) << link;
        }
        InstallerSession::TearDown();
    }
    void MakeGame(const std::string &folder)
    {
        ASSERT_TRUE(MakeFolders(folder)) << folder;
        ASSERT_TRUE(WriteFileBytes(JoinedPath(folder, "vomel.exe"), "the target program")) << folder;
    }
    // The fix button, and no prompt: the completion message over the game's
    // folder, the payloads there beside vomel.exe.
    void ExpectPatchedWithoutAsking(const std::string &folder, const std::string &shot)
    {
        ASSERT_TRUE(PressButton(dialog, IDOK));
        ASSERT_NO_FATAL_FAILURE(ExpectCompletion(folder, (shot + PrefixTag()).c_str()));
        ExpectPayloadsIn(folder, "system.xp3,system.xp3.sig,vomel.exe");
    }

    TempFolder gameBase{"recgame"};
    std::string game;
    std::string link;  // a host link the test made, removed before gameBase
    RecordedEntries entries;
};

// One route to the game's folder.
struct Route {
    const char *name;
    int csidl;            // a shortcut to vomel.exe below this folder; -1: a registry value
    const char *shortcut;
    HKEY root;
    REGSAM view;
    const char *key;
    const char *valueName;  // NULL: the default value
    const char *before;     // the value is before + the game's folder + after
    const char *after;
};

const Route Routes[] = {
    {"StartMenuForAllUsers", CSIDL_COMMON_PROGRAMS, "ころもり (patch test)\\ころもり.lnk", NULL, 0, NULL, NULL, NULL,
     NULL},
    {"DesktopOfTheUser", CSIDL_DESKTOPDIRECTORY, "ころもり (patch test).lnk", NULL, 0, NULL, NULL, NULL, NULL},
    {"UninstallEntry32", -1, NULL, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", "",
     ""},
    {"UninstallEntry64", -1, NULL, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UninstallEntry, "InstallLocation", "",
     "\\"},
    {"DisplayIconOnlyForTheUser", -1, NULL, HKEY_CURRENT_USER, 0, UninstallEntry, "DisplayIcon", "\"",
     "\\vomel.exe\",0"},
    {"AppPaths", -1, NULL, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, AppPathsEntry, NULL, "", "\\vomel.exe"},
};

void PrintTo(const Route &row, std::ostream *out)
{
    *out << row.name;
}

std::string RouteName(const ::testing::TestParamInfo<Route> &info)
{
    return info.param.name;
}

class PatchRecordedRoute : public PatchRecordedTest, public ::testing::WithParamInterface<Route> {};

TEST_P(PatchRecordedRoute, LeadsToTheGameWithoutAsking)
{
    const Route &row = GetParam();
    if (row.csidl >= 0) {
        ASSERT_TRUE(entries.AddShortcut(row.csidl, row.shortcut, JoinedPath(game, "vomel.exe")));
    } else {
        ASSERT_TRUE(entries.SetValue(row.root, row.view, row.key, row.valueName, row.before + game + row.after))
            << "error " << GetLastError();
    }
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_NO_FATAL_FAILURE(ExpectPatchedWithoutAsking(game, std::string("recorded-") + row.name));
    EXPECT_FALSE(PathPresent(DefaultRoot)) << "the default folder was made";
    ExitWithCode1();
}

INSTANTIATE_TEST_SUITE_P(Routes, PatchRecordedRoute, ::testing::ValuesIn(Routes), RouteName);

// A default folder that an uninstall left behind (old files, no vomel.exe)
// is not the game: the game where Windows records it is patched.
TEST_F(PatchRecordedTest, LeftoverDefaultFolderStaysAndTheInstalledGameIsPatched)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(game, "vomel.exe")));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_NO_FATAL_FAILURE(ExpectPatchedWithoutAsking(game, "recorded-leftover"));
    ExpectOlderFilesKept();
    ExitWithCode1();
}

// The game in its usual folder: patched at once, whatever the records say
// (here: two other copies, which would otherwise bring the prompt).
TEST_F(PatchRecordedTest, UsualFolderHoldingTheGameComesFirst)
{
    std::string second = gameBase.Path() + "\\別の場所\\ころもり";
    ASSERT_NO_FATAL_FAILURE(MakeGame(second));
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_TRUE(WriteFileBytes(JoinedPath(DefaultFolder, "vomel.exe"), "the target program"));
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(game, "vomel.exe")));
    ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", second));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_NO_FATAL_FAILURE(ExpectPatchedWithoutAsking(DefaultFolder, "recorded-usual-first"));
    EXPECT_EQ("vomel.exe", ListFolder(game));
    EXPECT_EQ("vomel.exe", ListFolder(second));
    ExitWithCode1();
}

// Two copies recorded (and a leftover default folder): the user is asked,
// nothing is written before the choice, and only the chosen copy after it.
TEST_F(PatchRecordedTest, TwoInstalledCopiesAreAskedFor)
{
    std::string second = gameBase.Path() + "\\別の場所\\ころもり";
    ASSERT_NO_FATAL_FAILURE(MakeGame(second));
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(game, "vomel.exe")));
    ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", second));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    EXPECT_EQ(IdleView().Text(), Current().Text());
    EXPECT_EQ("vomel.exe", ListFolder(game)) << "written before the user chose";
    EXPECT_EQ("vomel.exe", ListFolder(second)) << "written before the user chose";
    ExpectOlderFilesKept();
    Screenshot(browser, ("recorded-two-copies" + PrefixTag()).c_str());

    ASSERT_NO_FATAL_FAILURE(ChooseFolder(browser, second));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(second, ("recorded-chosen" + PrefixTag()).c_str()));
    ExpectPayloadsIn(second, "system.xp3,system.xp3.sig,vomel.exe");
    EXPECT_EQ("vomel.exe", ListFolder(game)) << "the copy not chosen was written";
    ExpectOlderFilesKept();
    ExitWithCode1();
}

// The one folder recorded in five spellings ("." at its end, "..", forward
// slashes, capitals, a link to it, its short name) is one installed copy:
// patched without asking, under the first record's spelling cleaned.
TEST_F(PatchRecordedTest, OneFolderInFiveSpellingsIsPatchedWithoutAsking)
{
    link = gameBase.Path() + "\\link";
    ASSERT_TRUE(MakeHostLink(link, game)) << link;
    std::wstring upper = Wide(game);
    CharUpperBuffW(&upper[0], (DWORD)upper.size());
    wchar_t shortPath[MAX_PATH];
    DWORD length = GetShortPathNameW(Wide(JoinedPath(game, "vomel.exe")).c_str(), shortPath, ARRAYSIZE(shortPath));
    ASSERT_TRUE(length > 0 && length < ARRAYSIZE(shortPath)) << "error " << GetLastError();
    ASSERT_TRUE(entries.SetValue(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation", game + "\\."));
    std::string slashed = gameBase.Path() + "/ゲーム/../ゲーム/ころもり/";
    ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", slashed));
    ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, AppPathsEntry, NULL,
                                 Sjis(upper) + "\\VOMEL.EXE"));
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(link, "vomel.exe")));
    ASSERT_TRUE(entries.AddShortcut(CSIDL_DESKTOPDIRECTORY, std::string(EntryName) + ".lnk", Sjis(shortPath)));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_NO_FATAL_FAILURE(ExpectPatchedWithoutAsking(game, "recorded-spellings"));
    ExitWithCode1();
}

// The game on a network drive (N: of tests/game_folder/lookup_drives.sh, a local
// folder that Wine calls one): its records count for nothing, so the user
// is asked, and the folder can be picked in the browser and is patched.
TEST_F(PatchRecordedTest, GameOnANetworkDriveIsAskedForAndCanBePicked)
{
    ASSERT_EQ((UINT)DRIVE_REMOTE, GetDriveTypeW(L"N:\\")) << "not the network drive of tests/game_folder/lookup_drives.sh";
    char top[MAX_PATH];
    wsprintfA(top, "N:\\recorded-patch-%lu", GetCurrentProcessId());
    RemoveTree(top);
    TempFolder onNetwork = TempFolder::At(top);
    std::string networkGame = onNetwork.Path() + "\\ころもり";
    ASSERT_NO_FATAL_FAILURE(MakeGame(networkGame));
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(networkGame, "vomel.exe")));
    ASSERT_TRUE(entries.SetValue(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation", networkGame));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    EXPECT_EQ("vomel.exe", ListFolder(networkGame)) << "written before the user chose";
    ASSERT_NO_FATAL_FAILURE(ChooseFolder(browser, networkGame));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(networkGame, "recorded-network"));
    ExpectPayloadsIn(networkGame, "system.xp3,system.xp3.sig,vomel.exe");
    EXPECT_EQ("vomel.exe", ListFolder(game));
    ExitWithCode1();
}

// A shortcut left behind by a game that was removed leads nowhere: the
// prompt, as with no record at all. A forged LOOKUP_DONE changes nothing
// before the fix button or after the prompt was cancelled.
TEST_F(PatchRecordedTest, ShortcutToARemovedGameBringsThePrompt)
{
    std::string removed = gameBase.Path() + "\\removed";
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(removed, "vomel.exe")));
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, LookupDone, 0)) << GetLastError();
    ASSERT_TRUE(SyncWithWindow(dialog));
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged LOOKUP_DONE opened a window";
    EXPECT_EQ(IdleView().Text(), Current().Text());

    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    ASSERT_NO_FATAL_FAILURE(Answer(browser, IDCANCEL));
    ExpectViewSoon(IdleView());
    ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, LookupDone, 0)) << GetLastError();
    ASSERT_TRUE(SyncWithWindow(dialog));
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged LOOKUP_DONE opened a window";
    EXPECT_EQ(IdleView().Text(), Current().Text());
    EXPECT_FALSE(PathPresent(removed));
    EXPECT_FALSE(PathPresent(DefaultRoot));
    EXPECT_EQ("vomel.exe", ListFolder(game));
    ExitWithCode1();
}

// A crowded system: 600 shortcuts to other programs in 60 folders of the
// Start menu, the game's own among them, and 300 uninstall entries of
// other programs.
class PatchCrowdedStartMenuTest : public PatchRecordedTest {
protected:
    void SetUp() override
    {
        PatchRecordedTest::SetUp();
        ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                        JoinedPath(game, "vomel.exe")));
        for (int maker = 0; maker < 60; ++maker) {
            for (int program = 0; program < 10; ++program) {
                char relative[MAX_PATH], target[MAX_PATH];
                wsprintfA(relative, "patch test maker %02d\\program %d.lnk", maker, program);
                wsprintfA(target, "C:\\Program Files\\Maker %02d\\program%d.exe", maker, program);
                ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, relative, target)) << relative;
            }
        }
        for (int program = 0; program < 300; ++program) {
            char key[MAX_PATH], folder[MAX_PATH];
            wsprintfA(key, "%s\\patch test program %03d", UninstallKey, program);
            wsprintfA(folder, "C:\\Program Files\\Maker %03d\\Program", program);
            ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "InstallLocation", folder)) << key;
            ASSERT_TRUE(entries.SetValue(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, key, "DisplayIcon",
                                         std::string(folder) + "\\program.exe,0"))
                << key;
        }
    }
};

// Found, with the window answering every probe throughout: the look-up
// runs off its thread. Commands forged right after the click (they come
// while the shortcuts are being read) change nothing.
TEST_F(PatchCrowdedStartMenuTest, GameIsFoundWithTheWindowAnswering)
{
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    AnswerProbe probe;
    ASSERT_TRUE(probe.Start(dialog)) << GetLastError();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    for (WPARAM command : {LookupDone, (WPARAM)IDOK, (WPARAM)1000, (WPARAM)1020, LookupDone})
        ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, command, 0)) << GetLastError();
    ASSERT_TRUE(NextOwned() != NULL) << "no message after the click";
    probe.Stop();
    EXPECT_LE(probe.LongestUnansweredMs(), (double)ScaledWaitMs(300))
        << "the dialog left the probe unanswered for " << probe.LongestUnansweredMs() << " ms";
    printf("longest unanswered stretch: %.1f ms in %.0f ms watched\n", probe.LongestUnansweredMs(),
           probe.WatchedMs());
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(game, ("recorded-crowded" + PrefixTag()).c_str()));
    ExpectPayloadsIn(game, "system.xp3,system.xp3.sig,vomel.exe");
    ExitWithCode1();
}

// Commands forged while the look-up is held still (its worker suspended)
// are not its end: the dialog goes on answering, opens nothing and stays as
// it was; once the worker goes on, the game is patched.
TEST_F(PatchCrowdedStartMenuTest, ForgedCommandsDuringTheLookUpChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    std::vector<DWORD> started;
    DWORD start = GetTickCount();
    while (started.empty() && GetTickCount() - start < GuiWaitMs)
        for (DWORD id : ThreadIdsOf(patch.Id()))
            if (std::find(threadsBefore.begin(), threadsBefore.end(), id) == threadsBefore.end())
                started.push_back(id);
    FrozenThreads frozen;
    ASSERT_TRUE(frozen.Freeze(started)) << "cannot suspend the look-up, error " << GetLastError();
    ASSERT_EQ(IdleView().Text(), Current().Text()) << "the look-up was not caught under way";

    for (WPARAM command : {LookupDone, (WPARAM)IDOK, (WPARAM)1000, (WPARAM)1010, (WPARAM)1020, LookupDone})
        ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, command, 0)) << GetLastError();
    ASSERT_TRUE(SyncWithWindow(dialog, ScaledWaitMs(3000))) << "the dialog does not answer";
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged command opened a window";
    EXPECT_EQ(IdleView().Text(), Current().Text());
    EXPECT_EQ("vomel.exe", ListFolder(game));

    frozen.Thaw();
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(game, ("recorded-forged" + PrefixTag()).c_str()));
    ExpectPayloadsIn(game, "system.xp3,system.xp3.sig,vomel.exe");
    ExitWithCode1();
}

// The close box while the shortcuts are read: the look-up is cut short and
// the program ends with 1 within a second (the installer built with its own
// payloads and a seam that nothing here sets, whose windows Wine hides
// without waiting for a window manager), and nothing is written.
TEST_F(PatchCrowdedStartMenuTest, CloseBoxDuringTheLookUpEndsAtOnce)
{
    UnmanagedWindows unmanaged("patch_sweep.exe");
    ASSERT_TRUE(unmanaged.made) << "cannot set Wine's X11 setting for patch_sweep.exe";
    ASSERT_NO_FATAL_FAILURE(Launch(TestBuildDir() + "\\tests\\patch_sweep.exe"));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
    DWORD code = 0;
    ASSERT_TRUE(patch.WaitForExit(ScaledWaitMs(1000), &code)) << "the installer still runs after 1 s";
    EXPECT_EQ(1u, code);
    EXPECT_EQ("vomel.exe", ListFolder(game));
    EXPECT_FALSE(PathPresent(DefaultRoot));
}

// The look-up held up for good in a call, as by a drive that never answers
// (patch_sweep.exe's seam holds it at its first look on disk): the window
// still answers, and the close box or the exit button ends the program
// with 1 within a second, nothing written.
TEST_F(PatchRecordedTest, CloseDuringALookUpHeldUpInACallEndsAtOnce)
{
    const struct {
        const char *name;
        int closeBox;  // else the exit button
    } rows[] = {{"close box", 1}, {"exit button", 0}};
    UnmanagedWindows unmanaged("patch_sweep.exe");
    ASSERT_TRUE(unmanaged.made) << "cannot set Wine's X11 setting for patch_sweep.exe";
    ASSERT_TRUE(entries.AddShortcut(CSIDL_COMMON_PROGRAMS, std::string(EntryName) + "\\ころもり.lnk",
                                    JoinedPath(game, "vomel.exe")));
    char name[64];
    wsprintfA(name, "patch-test-lookup-stalled-%lu", GetCurrentProcessId());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        HANDLE stalled = CreateEventA(NULL, TRUE, FALSE, name);
        ASSERT_NE((HANDLE)NULL, stalled) << GetLastError();
        SetEnvironmentVariableA("LOOKUP_STALL", name);
        Launch(TestBuildDir() + "\\tests\\patch_sweep.exe");
        SetEnvironmentVariableA("LOOKUP_STALL", NULL);
        DWORD waited = WAIT_FAILED;
        if (!HasFatalFailure() && PressButton(dialog, IDOK))
            waited = WaitForSingleObject(stalled, GuiWaitMs);
        CloseHandle(stalled);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(WAIT_OBJECT_0, waited) << "the fix button was not pressed, or the look-up was not held up on disk";
        ASSERT_TRUE(SyncWithWindow(dialog, ScaledWaitMs(3000))) << "the dialog does not answer";
        EXPECT_EQ(IdleView().Text(), Current().Text());
        DWORD start = GetTickCount();
        if (row.closeBox) {
            ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
        } else {
            ASSERT_TRUE(PressButton(dialog, IDCANCEL));
        }
        DWORD code = 0;
        ASSERT_TRUE(patch.WaitForExit(ScaledWaitMs(1000), &code)) << "the installer still runs after 1 s";
        printf("%s: ended %lu ms after it\n", row.name, GetTickCount() - start);
        EXPECT_EQ(1u, code);
        EXPECT_EQ("vomel.exe", ListFolder(game));
        EXPECT_FALSE(PathPresent(DefaultRoot));
    }
}

}  // namespace
