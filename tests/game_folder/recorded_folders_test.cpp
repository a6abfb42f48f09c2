// FindRecordedFolder against shortcuts and registry entries made here, one
// route at a time and several together: each route alone finds the game's
// folder; what is gone, names another file, stores no path or is relative
// finds nothing; one folder by several routes and in several spellings
// counts once; two folders count as several. Every look on disk goes
// through the probe seam, which sees the error mode that keeps Windows from
// asking for a disk. Runs in the Japanese prefix and again in the 64-bit and
// the code page 1252 ones (tests/records.cmake), where the registry views
// and the conversions differ; the drives of tests/game_folder/lookup_drives.sh (a
// second letter for a folder, a network drive, a disc drive) only in the
// first.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game_folder/recorded_folders.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_link.h"
#include "tests/support/recorded_entries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "win32/shortcut_target.h"

namespace {

const char EntryName[] = "ころもり (recorded folders test)";

// The network drive of tests/game_folder/lookup_drives.sh.
const wchar_t NetworkDrive = L'N';

// A path the look-up was about to look at on disk, and whether the thread's
// error mode kept Windows from asking for a disk then.
struct Probe {
    std::wstring path;
    int failCriticalErrors;
};
std::vector<Probe> Probes;

// 1 for a share's path or one on the network drive.
int OnNetwork(const std::wstring &path)
{
    return path.size() >= 2 &&
           ((path[0] == L'\\' && path[1] == L'\\') || ((path[0] | 0x20) == (NetworkDrive | 0x20) && path[1] == L':'));
}

// The probe seam: records the probe, and keeps the look-up off the network
// whatever it does.
int RecordProbe(const wchar_t *path)
{
    Probes.push_back(Probe{path, (GetThreadErrorMode() & SEM_FAILCRITICALERRORS) != 0});
    return !OnNetwork(path);
}

// One record: a shortcut (csidl >= 0) or a registry value. In where and
// text, {F} stands for the game's folder, {P} for its vomel.exe, {S} for
// that file's short path, {SF} for the folder's, {FU} for the folder in
// capitals, {L} for a host link to the folder, {B} for the test's own
// temporary folder, {D} for the game's folder on the drives of
// lookup_drives.sh without its drive letter.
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

        std::wstring upper = Wide(game);
        CharUpperBuffW(&upper[0], (DWORD)upper.size());
        gameUpper = Sjis(upper);
        RecordProbeSeam = RecordProbe;

        // Nothing in the prefix records a vomel.exe already, or every row
        // below would be looking at it.
        std::string found;
        ASSERT_EQ(RECORDED_NONE, Find(&found)) << "the prefix already records " << found;
    }
    void TearDown() override
    {
        RecordProbeSeam = NULL;
        Probes.clear();
        if (!link.empty()) {
            EXPECT_TRUE(RemoveHostLink(link)) << link;
        }
        SetCurrentDirectoryW(savedDirectory);
        SetEnvironmentVariableW(L"RECORDED_TEST_BASE", NULL);
    }

    std::string Expand(const char *text)
    {
        std::string out = Replaced(text, "{FU}", gameUpper);
        out = Replaced(out, "{F}", game);
        out = Replaced(out, "{L}", link);
        out = Replaced(out, "{D}", onDrives);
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

    // What a shortcut record's shortcut stores, read as the look-up reads
    // it (empty when it names no vomel.exe): a row whose shortcut does not
    // keep the path it was given would prove nothing.
    std::string StoredTarget(const Record &record)
    {
        ShortcutReader reader;
        HRESULT com = CoInitialize(NULL);
        char target[MAX_PATH] = "";
        if (OpenShortcutReader(&reader)) {
            std::string path = ShellFolderPath(record.csidl) + "\\" + Expand(record.where);
            ReadShortcutTarget(&reader, path.c_str(), "vomel.exe", target);
            CloseShortcutReader(&reader);
        }
        if (SUCCEEDED(com))
            CoUninitialize();
        return target;
    }

    // FindRecordedFolder into a sentinel-filled buffer; *found is what it
    // holds afterwards ("(unchanged)" when still the sentinel). Every look
    // on disk had the error mode on, and the thread's own mode is as before.
    int Find(std::string *found, const std::atomic<LONG> *stop = NULL)
    {
        char folder[MAX_PATH];
        memset(folder, 0x7E, sizeof(folder));
        folder[sizeof(folder) - 1] = '\0';
        Probes.clear();
        DWORD before = SEM_NOOPENFILEERRORBOX;
        EXPECT_TRUE(SetThreadErrorMode(before, NULL)) << GetLastError();
        int count = FindRecordedFolder("vomel.exe", folder, stop);
        EXPECT_EQ(before, GetThreadErrorMode()) << "the thread's error mode was not put back";
        for (const Probe &probe : Probes)
            EXPECT_TRUE(probe.failCriticalErrors) << "looked at " << Sjis(probe.path) << " with the disk prompt on";
        *found = folder[0] == 0x7E ? std::string("(unchanged)") : std::string(folder);
        return count;
    }
    // How many probes were of a path on the network, and which.
    int NetworkProbes(std::string *which)
    {
        int count = 0;
        for (const Probe &probe : Probes)
            if (OnNetwork(probe.path)) {
                ++count;
                *which += Sjis(probe.path) + " ";
            }
        return count;
    }

    TempFolder base{"recorded"};
    std::string game, gameUpper, other, shortProgram, shortFolder, link, onDrives;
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

// One folder in five spellings: a short name with forward slashes and ".",
// capitals, ".." with forward slashes, a link to it, a short path. The
// first record read (the user's uninstall entry) gives the folder, cleaned.
TEST_F(RecordedFoldersTest, OneFolderInAnySpellingCountsOnce)
{
    link = base.Path() + "\\link";
    ASSERT_TRUE(MakeHostLink(link, game)) << link;
    RecordedEntries entries;
    const Record records[] = {
        Value(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation", "{SF}/./"),
        Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "DisplayIcon", "\"{FU}\\VOMEL.EXE\",0"),
        Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, AppPathsEntry, NULL, "{B}/ゲーム/../ゲーム/ころもり/vomel.exe"),
        Shortcut(CSIDL_COMMON_PROGRAMS, "{E}\\ころもり.lnk", "{L}\\vomel.exe"),
        Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "{S}"),
    };
    for (const Record &record : records)
        ASSERT_NO_FATAL_FAILURE(Make(&entries, record));
    ASSERT_EQ(link + "\\vomel.exe", StoredTarget(records[3])) << "the shortcut does not keep the link's path";
    std::string found;
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ(game + "\\", found) << "not the first record's folder as a clean full path";
    EXPECT_GE(Probes.size(), (size_t)5) << "not every spelling was looked at";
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

// The drives of tests/game_folder/lookup_drives.sh: J: and K: one folder, N: the
// same folder as a network drive, R: as a disc drive. The game is made in
// it, at {D} below each letter.
class RecordedDrivesTest : public RecordedFoldersTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RecordedFoldersTest::SetUp());
        const struct {
            const wchar_t *root;
            UINT type;
        } drives[] = {{L"J:\\", DRIVE_FIXED}, {L"K:\\", DRIVE_FIXED}, {L"N:\\", DRIVE_REMOTE}, {L"R:\\", DRIVE_CDROM}};
        for (const auto &drive : drives)
            ASSERT_EQ(drive.type, GetDriveTypeW(drive.root))
                << Sjis(drive.root) << ": not the drive of tests/game_folder/lookup_drives.sh";
        char top[MAX_PATH];
        wsprintfA(top, "\\recorded-%lu", GetCurrentProcessId());
        onDrives = std::string(top) + "\\ゲーム\\ころもり";
        RemoveTree(std::string("J:") + top);
        driveFolder.reset(new TempFolder(TempFolder::At(std::string("J:") + top)));
        ASSERT_TRUE(MakeFolders("J:" + onDrives));
        ASSERT_TRUE(WriteFileBytes("J:" + onDrives + "\\vomel.exe", "the game"));
        for (const char *letter : {"K:", "N:", "R:"})
            ASSERT_TRUE(PathPresent(letter + onDrives + "\\vomel.exe")) << letter << " is not J:'s folder";
    }
    // The game's folder on the drives, removed with the test.
    std::unique_ptr<TempFolder> driveFolder;
};

// A letter that subst (or a second mapping) gives the same folder is no
// second copy.
TEST_F(RecordedDrivesTest, SecondDriveLetterIsTheSameFolder)
{
    RecordedEntries entries;
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation", "J:{D}")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Value(HKEY_CURRENT_USER, 0, AppPathsEntry, NULL, "k:/{D}/VOMEL.EXE")));
    ASSERT_NO_FATAL_FAILURE(Make(&entries, Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "K:{D}\\vomel.exe")));
    std::string found;
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ("J:" + onDrives + "\\", found);
}

// A share's path or a path on a network drive counts for nothing and is
// never looked at, each alone and all of them beside the game on J:.
TEST_F(RecordedDrivesTest, NetworkRecordsAreNeverLookedAt)
{
    const struct {
        const char *name;
        Record record;
    } rows[] = {
        {"shortcut to a share", Shortcut(CSIDL_COMMON_PROGRAMS, "{E}.lnk", "\\\\nas.invalid\\games{D}\\vomel.exe")},
        {"InstallLocation on a share", Value(HKEY_CURRENT_USER, 0, UninstallEntry, "InstallLocation",
                                             "\\\\nas.invalid\\games{D}")},
        {"InstallLocation on a share, forward slashes",
         Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", "//nas.invalid/games{D}/")},
        {"DisplayIcon on the network drive", Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry,
                                                   "DisplayIcon", "\"N:{D}\\vomel.exe\",0")},
        {"App Paths on the network drive, forward slashes",
         Value(HKEY_CURRENT_USER, 0, AppPathsEntry, NULL, "n:/{D}/vomel.exe")},
        {"shortcut on the network drive", Shortcut(CSIDL_DESKTOPDIRECTORY, "{E}.lnk", "N:{D}\\vomel.exe")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RecordedEntries entries;
        ASSERT_NO_FATAL_FAILURE(Make(&entries, row.record));
        if (row.record.csidl >= 0) {
            ASSERT_TRUE(OnNetwork(Wide(StoredTarget(row.record))))
                << "the shortcut stores " << StoredTarget(row.record);
        }
        std::string found, which;
        EXPECT_EQ(RECORDED_NONE, Find(&found));
        EXPECT_EQ("(unchanged)", found);
        EXPECT_EQ(0, NetworkProbes(&which)) << which;
        EXPECT_TRUE(entries.RemoveAll()) << "cannot remove what the row made";
    }
    RecordedEntries all;
    for (const auto &row : rows)
        ASSERT_NO_FATAL_FAILURE(Make(&all, row.record));
    ASSERT_NO_FATAL_FAILURE(Make(&all, Shortcut(CSIDL_PROGRAMS, "{E}.lnk", "J:{D}\\vomel.exe")));
    std::string found, which;
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ("J:" + onDrives + "\\", found);
    EXPECT_EQ(0, NetworkProbes(&which)) << which;
    EXPECT_FALSE(Probes.empty()) << "the game on J: was found without a probe: the seam sees nothing";
}

// A disc or card drive still counts; the look at it was made with the error
// mode on (Find checks every probe), so an empty one would not ask for a
// disk.
TEST_F(RecordedDrivesTest, RecordOnADiscDriveCounts)
{
    RecordedEntries entries;
    ASSERT_NO_FATAL_FAILURE(
        Make(&entries, Value(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, UninstallEntry, "InstallLocation", "R:{D}")));
    std::string found;
    EXPECT_EQ(RECORDED_ONE, Find(&found));
    EXPECT_EQ("R:" + onDrives + "\\", found);
    int onDisc = 0;
    for (const Probe &probe : Probes)
        onDisc += (probe.path[0] | 0x20) == L'r';
    EXPECT_EQ(1, onDisc) << "probes of R: " << onDisc;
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
