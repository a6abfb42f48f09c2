// FindRecordedFolder against shortcuts and registry entries made here, one
// route at a time and several together: each route alone finds the game's
// folder; what is gone, names another file, stores no path or is relative
// finds nothing; one folder by several routes counts once; two folders
// count as several. Runs in the Japanese prefix and again in the 64-bit and
// the code page 1252 ones (tests/app.cmake), where the registry views and
// the conversions differ.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "app/recorded_folders.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recorded_entries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

namespace {

const char EntryName[] = "ころもり (recorded folders test)";

// One record: a shortcut (csidl >= 0) or a registry value. In where and
// text, {F} stands for the game's folder, {P} for its vomel.exe, {S} for
// that file's short path, {SF} for the folder's, {B} for the test's own
// temporary folder.
struct Record {
    int csidl;          // -1: a registry value
    const char *where;  // the shortcut below csidl, or the key below root ({E}: EntryName)
    HKEY root;
    REGSAM view;
    const char *valueName;  // NULL: the default value
    DWORD type;
    const char *text;
};

Record Shortcut(int csidl, const char *where, const char *target)
{
    return Record{csidl, where, NULL, 0, NULL, REG_SZ, target};
}

Record Value(HKEY root, REGSAM view, const char *key, const char *name, const char *text, DWORD type = REG_SZ)
{
    return Record{-1, key, root, view, name, type, text};
}

const char UninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{E}";
const char AppPathsEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vomel.exe";

std::string Replaced(std::string text, const char *mark, const std::string &by)
{
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, strlen(mark), by);
    return text;
}

class RecordedFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BOOL wow64 = FALSE;
        IsWow64Process(GetCurrentProcess(), &wow64);
        onWin64 = wow64;
        game = base.Path() + "\\ゲーム\\ころもり";
        other = base.Path() + "\\別の場所\\ころもり";
        for (const std::string &folder : {game, other}) {
            ASSERT_TRUE(MakeFolders(folder)) << folder;
            ASSERT_TRUE(WriteFileBytes(folder + "\\vomel.exe", "the game")) << folder;
        }
        ASSERT_TRUE(WriteFileBytes(game + "\\readme.txt", "read me"));
        ASSERT_TRUE(WriteFileBytes(game + "\\uninst.exe", "uninstaller"));
        ASSERT_TRUE(MakeFolders(base.Path() + "\\empty"));
        wchar_t shortPath[MAX_PATH];
        DWORD n = GetShortPathNameW(Wide(game + "\\vomel.exe").c_str(), shortPath, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH) << "error " << GetLastError();
        shortProgram = Sjis(shortPath);
        ASSERT_NE(game + "\\vomel.exe", shortProgram) << "no short name: the short-path rows would prove nothing";
        n = GetShortPathNameW(Wide(game).c_str(), shortPath, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH) << "error " << GetLastError();
        shortFolder = Sjis(shortPath);
        ASSERT_TRUE(SetEnvironmentVariableW(L"RECORDED_TEST_BASE", Wide(base.Path()).c_str()));
        // Relative paths would be looked up from here.
        GetCurrentDirectoryW(MAX_PATH, savedDirectory);
        ASSERT_TRUE(SetCurrentDirectoryW(Wide(base.Path()).c_str()));

        // Nothing in the prefix records a vomel.exe already, or every row
        // below would be looking at it.
        std::string found;
        ASSERT_EQ(RECORDED_NONE, Find(&found)) << "the prefix already records " << found;
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(savedDirectory);
        SetEnvironmentVariableW(L"RECORDED_TEST_BASE", NULL);
    }

    std::string Expand(const char *text)
    {
        std::string out = Replaced(text, "{F}", game);
        out = Replaced(out, "{P}", game + "\\vomel.exe");
        out = Replaced(out, "{SF}", shortFolder);
        out = Replaced(out, "{S}", shortProgram);
        out = Replaced(out, "{B}", base.Path());
        return Replaced(out, "{E}", EntryName);
    }

    void Make(RecordedEntries *entries, const Record &record)
    {
        if (record.csidl >= 0) {
            ASSERT_TRUE(entries->AddShortcut(record.csidl, Expand(record.where), Expand(record.text)))
                << "cannot make the shortcut " << Expand(record.where);
            return;
        }
        std::string key = Expand(record.where);
        ASSERT_TRUE(entries->SetValue(record.root, record.view, key, record.valueName, Expand(record.text),
                                      record.type))
            << "cannot set " << key << " error " << GetLastError();
        if (onWin64 && record.root == HKEY_LOCAL_MACHINE && record.view == KEY_WOW64_32KEY) {
            // A 32-bit installer's entry is where the 64-bit view shows it
            // under WOW6432Node, or this row is not the one it claims.
            std::string redirected = "Software\\WOW6432Node" + key.substr(strlen("Software"));
            HKEY seen = NULL;
            ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(redirected).c_str(), 0,
                                                   KEY_QUERY_VALUE | KEY_WOW64_64KEY, &seen))
                << redirected;
            RegCloseKey(seen);
        }
    }

    // FindRecordedFolder into a sentinel-filled buffer; *found is what it
    // holds afterwards ("(unchanged)" when still the sentinel).
    int Find(std::string *found, const std::atomic<LONG> *stop = NULL)
    {
        char folder[MAX_PATH];
        memset(folder, 0x7E, sizeof(folder));
        folder[sizeof(folder) - 1] = '\0';
        int count = FindRecordedFolder("vomel.exe", folder, stop);
        *found = folder[0] == 0x7E ? std::string("(unchanged)") : std::string(folder);
        return count;
    }

    TempFolder base{"recorded"};
    std::string game, other, shortProgram, shortFolder;
    int onWin64 = 0;
    wchar_t savedDirectory[MAX_PATH];
};

TEST_F(RecordedFoldersTest, EachRouteAloneFindsTheGame)
{
    const struct {
        const char *name;
        Record record;
    } rows[] = {
        {"all users' Start menu", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}\\ころもり.lnk", "{P}")},
        {"current user's Start menu, two folders down",
         Shortcut(CSIDL_PROGRAMS, "Test Maker\\{E}\\遊ぶ.lnk", "{P}")},
        {"all users' desktop", Shortcut(CSIDL_COMMON_DESKTOPDIRECTORY, "{E}.lnk", "{P}")},
        {"current user's desktop", Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "{P}")},
        {"shortcut naming VOMEL.EXE", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{F}\\VOMEL.EXE")},
        {"shortcut with the short path", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{S}")},
        {"InstallLocation, HKLM 32-bit view", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                    "InstallLocation", "{F}")},
        {"InstallLocation, HKLM 64-bit view", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, UninstallEntry,
                                                    "InstallLocation", "{F}")},
        {"InstallLocation with the short path", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                      "InstallLocation", "{SF}")},
        {"InstallLocation quoted, with a backslash", Value(HKEY_CURRENT_USER, 0, UninstallEntry,
                                                           "InstallLocation", "\"{F}\\\"")},
        {"InstallLocation to expand", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                            "InstallLocation", "%RECORDED_TEST_BASE%\\ゲーム\\ころもり",
                                            REG_EXPAND_SZ)},
        {"DisplayIcon quoted with its index", Value(HKEY_CURRENT_USER, 0, UninstallEntry, "DisplayIcon",
                                                    "\"{P}\",0")},
        {"DisplayIcon with a negative index", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                    "DisplayIcon", "{P}, -101")},
        {"DisplayIcon alone", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "DisplayIcon", "{P}")},
        {"App Paths, HKLM", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, AppPathsEntry, NULL, "{P}")},
        {"App Paths, HKCU, quoted", Value(HKEY_CURRENT_USER, 0, AppPathsEntry, NULL, "\"{P}\"")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedEntries entries;
        ASSERT_NO_FATAL_FAILURE(Make(&entries, row.record));
        std::string found;
        EXPECT_EQ(RECORDED_ONE, Find(&found));
        EXPECT_EQ(game + "\\", found);
        EXPECT_TRUE(entries.RemoveAll()) << "cannot remove what the row made";
    }
}

TEST_F(RecordedFoldersTest, WhatDoesNotLeadToTheProgramNowFindsNothing)
{
    const struct {
        const char *name;
        Record record;
    } rows[] = {
        {"shortcut to a removed game", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{B}\\removed\\vomel.exe")},
        {"shortcut to another file of the game",
         Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{F}\\readme.txt")},
        {"shortcut to a file named like a folder", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{F}")},
        {"shortcut that stores no file path", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "")},
        {"shortcut in a desktop's subfolder", Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}\\ころもり.lnk", "{P}")},
        {"InstallLocation without the program", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                      "InstallLocation", "{B}\\empty")},
        {"InstallLocation relative to the current folder",
         Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", "ゲーム\\ころもり")},
        {"InstallLocation with a variable left unexpanded",
         Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation",
               "%RECORDED_TEST_BASE%\\ゲーム\\ころもり")},
        {"DisplayIcon of the uninstaller", Value(HKEY_CURRENT_USER, 0, UninstallEntry, "DisplayIcon",
                                                 "\"{F}\\uninst.exe\",0")},
        {"DisplayIcon of a removed game", Value(HKEY_CURRENT_USER, 0, UninstallEntry, "DisplayIcon",
                                                "{B}\\removed\\vomel.exe,0")},
        {"App Paths of a removed game", Value(HKEY_CURRENT_USER, 0, AppPathsEntry, NULL,
                                              "{B}\\removed\\vomel.exe")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedEntries entries;
        ASSERT_NO_FATAL_FAILURE(Make(&entries, row.record));
        std::string found;
        EXPECT_EQ(RECORDED_NONE, Find(&found));
        EXPECT_EQ("(unchanged)", found);
        EXPECT_TRUE(entries.RemoveAll()) << "cannot remove what the row made";
    }
}

TEST_F(RecordedFoldersTest, OneFolderByEveryRouteCountsOnce)
{
    RecordedEntries entries;
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Shortcut(CSIDL_COMMON_PROGRAMS, "{E}\\ころもり.lnk", "{P}")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "{S}")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                 "InstallLocation", "{F}\\")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                 "DisplayIcon", "\"{SF}\\VOMEL.EXE\",0")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_CURRENT_USER, 0, AppPathsEntry, NULL, "{P}")));
    std::string found;
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ(game + "\\", found) << "not the long name";
}

TEST_F(RecordedFoldersTest, TwoCopiesAreSeveralWhateverTheRoutes)
{
    const struct {
        const char *name;
        Record first, second;
    } rows[] = {
        {"two shortcuts", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{P}"),
         Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "{B}\\別の場所\\ころもり\\vomel.exe")},
        {"a shortcut and an uninstall entry", Shortcut(CSIDL_PROGRAMS, "{E}\\ころもり.lnk", "{P}"),
         Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", "{B}\\別の場所\\ころもり")},
        {"two registry entries", Value(HKEY_CURRENT_USER, 0, UninstallEntry, "DisplayIcon", "{P},0"),
         Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, AppPathsEntry, NULL, "{B}\\別の場所\\ころもり\\vomel.exe")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedEntries entries;
        ASSERT_NO_FATAL_FAILURE(Make(&entries, row.first));
        ASSERT_NO_FATAL_FAILURE(Make(&entries, row.second));
        std::string found;
        EXPECT_EQ(RECORDED_SEVERAL, Find(&found));
        EXPECT_EQ("(unchanged)", found);
        EXPECT_TRUE(entries.RemoveAll()) << "cannot remove what the row made";
    }
}

// Names Shift-JIS cannot hold: a game folder named in Korean, and a Start
// menu folder named so that holds a shortcut to the real game. Both are
// passed over; the reading goes on and still finds what it can use.
TEST_F(RecordedFoldersTest, NamesShiftJisCannotHoldArePassedOver)
{
    std::wstring korean = Wide(base.Path()) + L"\\\uD55C\uAD6D";
    ASSERT_TRUE(CreateDirectoryW(korean.c_str(), NULL)) << GetLastError();
    HANDLE program = CreateFileW((korean + L"\\vomel.exe").c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, program) << GetLastError();
    CloseHandle(program);
    RecordedEntries entries;
    std::wstring menu = Wide(ShellFolderPath(CSIDL_COMMON_PROGRAMS));
    std::wstring koreanMenu = menu + L"\\\uD55C\uAD6D (recorded folders test)";
    ASSERT_TRUE(entries.AddShortcutAt(menu + L"\\" + Wide(EntryName) + L".lnk", korean + L"\\vomel.exe"));
    ASSERT_TRUE(entries.AddFolderAt(koreanMenu)) << GetLastError();
    ASSERT_TRUE(entries.AddShortcutAt(koreanMenu + L"\\" + Wide("ころもり.lnk"), Wide(game + "\\vomel.exe")));
    std::string found;
    EXPECT_EQ(RECORDED_NONE, Find(&found)) << found;

    ASSERT_NO_FATAL_FAILURE(Make(&entries, Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "{P}")));
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ(game + "\\", found);
}

TEST_F(RecordedFoldersTest, StopEndsTheReadingWithNothingFound)
{
    RecordedEntries entries;
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "{P}")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation", "{F}")));
    std::atomic<LONG> stop(1);
    std::string found;
    EXPECT_EQ(RECORDED_NONE, Find(&found, &stop));
    EXPECT_EQ("(unchanged)", found);
    stop = 0;
    EXPECT_EQ(RECORDED_ONE, Find(&found, &stop));
}

}  // namespace
