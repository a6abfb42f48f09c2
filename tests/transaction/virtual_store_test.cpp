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

#include "file_steps/step_folder.h"
#include "file_steps/step_retries.h"
#include "tests/support/file_bytes.h"
#include "tests/support/folder_snapshot.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "transaction/commit.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"
#include "transaction/virtual_store.h"
#include "win32/shell_folder.h"

namespace {

const char *const Names[] = {"system.xp3", "system.xp3.sig"};

// A fresh name below the system's 32-bit Program Files folder.
std::string ProtectedFolderFor(const char *tag)
{
    char programs[MAX_PATH];
    if (!GetShellFolder(CSIDL_PROGRAM_FILESX86, programs))
        return std::string();
    static int counter = 0;
    char name[64];
    wsprintfA(name, "%s-%lu-%d", tag, GetCurrentProcessId(), ++counter);
    return std::string(programs) + name;
}

// Steps that fail at once, for the seam: not one of a held file, so none is
// tried again.
const DWORD Refused = ERROR_WRITE_PROTECT;
struct FailingStep {
    int step;
    int row;
};
std::vector<FailingStep> Failing;
DWORD FailSteps(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    for (const FailingStep &failing : Failing)
        if (tries > 0 && step == failing.step && row == failing.row)
            return Refused;
    return ERROR_SUCCESS;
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
        Failing.clear();
        TransactionHook = FailSteps;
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

    // Below the 32-bit Program Files folder, where a 32-bit game is
    // installed and Windows mirrors it.
    TempFolder folder = TempFolder::At(ProtectedFolderFor("vstore"));
    std::string mirror = VirtualStoreMirrorOf(folder.Path());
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
        Failing = {{row.step, row.row}};
        EXPECT_EQ(0, Patch());
        EXPECT_EQ(Refused, failure.error);
        std::string named = (row.mirrorNamed ? mirror : folder.Path()) + "\\" + Names[row.row];
        EXPECT_EQ(named, failure.path);
        EXPECT_EQ(0, failure.keptCount);
        EXPECT_EQ("stale,stale", View());
        EXPECT_EQ("system.xp3=old,system.xp3.sig=old", Describe(folder.Path()));
        EXPECT_EQ("savedata.dat=game,system.xp3=stale,system.xp3.sig=stale", Describe(mirror));
    }
}

// Old files that cannot all be put back: every other still is (a mirror
// copy whatever became of its target, which keeps the game reading the old
// copy), and the failure names each backup that holds one.
TEST_F(VirtualStoreTest, RollbackPutsBackWhatItCanAndNamesEveryBackupKept)
{
    const std::string folderBackup = folder.Child("system.xp3~old");
    const std::string mirrorBackup = mirror + "\\system.xp3~old";
    const struct {
        const char *name;
        std::vector<FailingStep> failing;  // besides the signature's set-aside, which starts the rollback
        const char *view;
        std::vector<std::string> kept;
        std::string folderLeft, mirrorLeft;
    } rows[] = {
        {"the archive not put back", {{STEP_RESTORE, 0}}, "stale,stale", {folderBackup},
         "system.xp3=new,system.xp3.sig=old,system.xp3.sig~new=new,system.xp3~old=old",
         "savedata.dat=game,system.xp3=stale,system.xp3.sig=stale"},
        {"its mirror copy not put back", {{STEP_MIRROR_RESTORE, 0}}, "old,stale", {mirrorBackup},
         "system.xp3=old,system.xp3.sig=old,system.xp3.sig~new=new",
         "savedata.dat=game,system.xp3.sig=stale,system.xp3~old=stale"},
        {"neither put back", {{STEP_RESTORE, 0}, {STEP_MIRROR_RESTORE, 0}}, "new,stale", {folderBackup, mirrorBackup},
         "system.xp3=new,system.xp3.sig=old,system.xp3.sig~new=new,system.xp3~old=old",
         "savedata.dat=game,system.xp3.sig=stale,system.xp3~old=stale"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(RemoveTree(folder.Path()) && MakeFolders(folder.Path()));
        ASSERT_TRUE(RemoveTree(mirror) && MakeFolders(mirror));
        ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
        Failing = row.failing;
        Failing.push_back({STEP_SET_ASIDE, 1});
        EXPECT_EQ(0, Patch());
        EXPECT_EQ(1, failure.notWhole);
        EXPECT_EQ(row.view, View());
        EXPECT_EQ(row.folderLeft, Describe(folder.Path()));
        EXPECT_EQ(row.mirrorLeft, Describe(mirror));
        ASSERT_EQ((int)row.kept.size(), failure.keptCount);
        for (int i = 0; i < failure.keptCount; ++i)
            EXPECT_EQ(row.kept[i], failure.kept[i]) << "backup " << i;
        EXPECT_EQ(row.kept[0].substr(0, row.kept[0].size() - 4), failure.path) << "not where the first belongs";
        // The next patch puts the rest back and goes through.
        Failing.clear();
        EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
        EXPECT_EQ("new,new", View());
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

// An installer whose own writes Windows redirects writes what the game
// reads; the mirror is none of its business then.
TEST_F(VirtualStoreTest, VirtualizedInstallerLeavesTheMirrorAlone)
{
    ASSERT_NO_FATAL_FAILURE(LayStaleCopies());
    VirtualizationQuery = Virtualized;
    wchar_t none[STEP_PATH_CHARS], root[STEP_PATH_CHARS];
    wmemset(none, L'x', STEP_PATH_CHARS);
    wmemset(root, L'x', STEP_PATH_CHARS);
    EXPECT_EQ(0, VirtualStoreMirror((folder.Path() + "\\").c_str(), none, root));
    EXPECT_EQ(L'\0', none[0]);
    EXPECT_EQ(L'\0', root[0]);
    EXPECT_EQ(1, Patch()) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("system.xp3=new,system.xp3.sig=new", Describe(folder.Path()));
    EXPECT_EQ("savedata.dat=game,system.xp3=stale,system.xp3.sig=stale", Describe(mirror));
}

// Windows mirrors only its protected folders, whatever they are called on
// this system: both Program Files folders, ProgramData and the Windows
// folder (as the shell names them; the 64-bit Program Files of a 32-bit
// program from the variable Windows sets for it).
TEST(VirtualStoreMirror, OnlyBelowTheProtectedFolders)
{
    char local[MAX_PATH], programs[MAX_PATH], common[MAX_PATH], windows[MAX_PATH];
    ASSERT_TRUE(GetShellFolder(CSIDL_LOCAL_APPDATA, local));
    ASSERT_TRUE(GetShellFolder(CSIDL_PROGRAM_FILESX86, programs));
    ASSERT_TRUE(GetShellFolder(CSIDL_COMMON_APPDATA, common));
    ASSERT_TRUE(GetShellFolder(CSIDL_WINDOWS, windows));
    char programs64[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA("ProgramW6432", programs64, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH) << "no 64-bit Program Files: run this in the 64-bit prefix";
    lstrcatA(programs64, "\\");
    const std::string store = std::string(local) + "VirtualStore\\";
    const struct {
        std::string folder;
        int result;
        std::string mirror;
    } rows[] = {
        {std::string(programs) + "ころもり\\ソ\\", 1, store + std::string(programs).substr(3) + "ころもり\\ソ"},
        {std::string(programs64) + "ころもり\\", 1, store + std::string(programs64).substr(3) + "ころもり"},
        {std::string(common) + "ころもり\\", 1, store + std::string(common).substr(3) + "ころもり"},
        {std::string(windows) + "ころもり\\", 1, store + std::string(windows).substr(3) + "ころもり"},
        {"C:\\Games\\ころもり\\", 0, ""},         // made by the user: never mirrored
        {"C:\\Program Files Games\\ころもり\\", 0, ""},  // only begins like a protected folder
        {"\\\\server\\share\\game\\", 0, ""},
        {"Z:\\game\\", 0, ""},  // another drive than the system's
    };
    for (const auto &row : rows) {
        wchar_t mirror[STEP_PATH_CHARS], root[STEP_PATH_CHARS];
        wmemset(mirror, L'x', STEP_PATH_CHARS);
        wmemset(root, L'x', STEP_PATH_CHARS);
        EXPECT_EQ(row.result, VirtualStoreMirror(row.folder.c_str(), mirror, root)) << row.folder;
        EXPECT_EQ(row.mirror, Sjis(mirror)) << row.folder;
        EXPECT_EQ(row.result ? store.substr(0, store.size() - 1) : std::string(), Sjis(root)) << row.folder;
    }
}

// The game in a folder of the user's own below C:\: Windows never mirrors
// it, so a file at the matching path below VirtualStore is the user's and
// stays as it is, byte for byte.
TEST_F(VirtualStoreTest, UsersOwnFileBelowVirtualStoreIsNeverTouched)
{
    char name[64];
    wsprintfA(name, "C:\\Games\\ころもり-%lu", GetCurrentProcessId());
    TempFolder games = TempFolder::At(name);
    std::string usersOwn = VirtualStoreMirrorOf(games.Path());
    ASSERT_TRUE(MakeFolders(usersOwn));
    ASSERT_NO_FATAL_FAILURE(Lay(games.Path(), {{"system.xp3", "old"}, {"system.xp3.sig", "old"}}));
    ASSERT_NO_FATAL_FAILURE(Lay(usersOwn, {{"system.xp3", "the user's own"}, {"system.xp3.sig", "the user's own"}}));
    EXPECT_EQ(1, PrepareTransaction(&transaction, (games.Path() + "\\").c_str(), &failure))
        << "error " << failure.error << " on " << failure.path;
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        ASSERT_TRUE(WriteFileBytes(games.Child(StagedName(row)), "new"));
    EXPECT_EQ(1, CommitTransaction(&transaction, &failure)) << "error " << failure.error << " on " << failure.path;
    EXPECT_EQ("system.xp3=new,system.xp3.sig=new", Describe(games.Path()));
    EXPECT_EQ("system.xp3=the user's own,system.xp3.sig=the user's own", Describe(usersOwn));
    RemoveTree(usersOwn);
    RemoveDirectoryA(usersOwn.substr(0, usersOwn.rfind('\\')).c_str());
}

// The user's local application data folder set through the registry, as a
// roaming profile sets it, for the life of this object; the folder is made
// (the system makes it at the first logon) and removed again.
class LocalAppDataOverride {
public:
    explicit LocalAppDataOverride(const std::wstring &local) : path(local)
    {
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders) != ERROR_SUCCESS)
            return;
        savedSize = sizeof(saved);
        had = RegQueryValueExW(folders, L"Local AppData", NULL, &savedType, (BYTE *)saved, &savedSize) == ERROR_SUCCESS;
        made = MakeFoldersWide(path) &&
               RegSetValueExW(folders, L"Local AppData", 0, REG_EXPAND_SZ, (const BYTE *)path.c_str(),
                              (DWORD)((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~LocalAppDataOverride()
    {
        if (folders == NULL)
            return;
        if (had)
            RegSetValueExW(folders, L"Local AppData", 0, savedType, (const BYTE *)saved, savedSize);
        else
            RegDeleteValueW(folders, L"Local AppData");
        RegCloseKey(folders);
        // Up to the user's folder below C:\users.
        RemoveTreeWide(path.substr(0, path.find(L'\\', 9)));
    }
    // Makes every missing folder of a path of any length.
    static int MakeFoldersWide(const std::wstring &folder)
    {
        std::wstring path = L"\\\\?\\" + folder;
        for (size_t cut = path.find(L'\\', 7); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
            CreateDirectoryW(path.substr(0, cut).c_str(), NULL);
        return CreateDirectoryW(path.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
    }
    int made = 0;

private:
    static constexpr const wchar_t *Key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    std::wstring path;
    HKEY folders = NULL;
    int had = 0;
    DWORD savedType = 0, savedSize = 0;
    wchar_t saved[MAX_PATH];
};

// Whole-file reads and writes by UTF-16 path, of any length.
int WriteWide(const std::wstring &path, const char *bytes)
{
    HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    int ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, lstrlenA(bytes), &written, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return ok;
}
std::string ReadWide(const std::wstring &path)
{
    HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return "(none)";
    char bytes[64];
    DWORD read = 0;
    ReadFile(file, bytes, sizeof(bytes), &read, NULL);
    CloseHandle(file);
    return std::string(bytes, read);
}
std::wstring ListWide(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((L"\\\\?\\" + folder + L"\\*").c_str(), &found);
    std::wstring names;
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (lstrcmpW(found.cFileName, L".") != 0 && lstrcmpW(found.cFileName, L"..") != 0)
            names += (names.empty() ? L"" : L",") + std::wstring(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Users' profiles that Shift-JIS could not hold or that make the mirror's
// path long: stale copies in such a user's mirror go like anyone else's,
// and the game then reads the new pair.
TEST_F(VirtualStoreTest, MirrorOfAnyProfileIsPatched)
{
    const struct {
        const char *name;
        std::wstring profile;
        size_t folderLength;  // the game's folder, padded to this many characters
    } rows[] = {
        {"a profile with a letter outside Shift-JIS", L"C:\\users\\Zo\u00e9\\AppData\\Local", 0},
        {"a mirror path of over 300 characters",
         L"C:\\users\\" + std::wstring(60, L'p') + L"\\AppData\\Local", 230},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::string game = folder.Path();
        if (row.folderLength > game.size())
            game += "\\" + std::string(row.folderLength - game.size() - 1, 'g');
        ASSERT_TRUE(MakeFolders(game));
        ASSERT_NO_FATAL_FAILURE(Lay(game, {{"system.xp3", "old"}, {"system.xp3.sig", "old"}}));
        LocalAppDataOverride local(row.profile);
        ASSERT_TRUE(local.made) << "cannot set the profile";
        wchar_t mirror[STEP_PATH_CHARS], root[STEP_PATH_CHARS];
        ASSERT_EQ(1, VirtualStoreMirror((game + "\\").c_str(), mirror, root));
        std::wstring copies = mirror;
        ASSERT_EQ(0u, copies.find(row.profile)) << "the mirror is not in the profile set";
        if (row.folderLength > 0) {
            EXPECT_GT(copies.size(), 300u);
        }
        ASSERT_TRUE(LocalAppDataOverride::MakeFoldersWide(copies));
        ASSERT_TRUE(WriteWide(copies + L"\\system.xp3", "stale") && WriteWide(copies + L"\\system.xp3.sig", "stale") &&
                    WriteWide(copies + L"\\savedata.dat", "game"));

        ASSERT_EQ(1, PrepareTransaction(&transaction, (game + "\\").c_str(), &failure))
            << "error " << failure.error << " on " << failure.path;
        for (int row = 0; row < PAYLOAD_COUNT; ++row)
            ASSERT_TRUE(WriteFileBytes(game + "\\" + StagedName(row), "new"));
        EXPECT_EQ(1, CommitTransaction(&transaction, &failure)) << "error " << failure.error << " on " << failure.path;
        // What the game reads: the mirror's copy where there is one.
        for (const char *name : Names) {
            std::string read = ReadWide(copies + L"\\" + Wide(name));
            if (read == "(none)")
                ReadFileBytes(game + "\\" + name, &read);
            EXPECT_EQ("new", read) << name;
        }
        EXPECT_EQ(L"savedata.dat", ListWide(copies)) << "files of ours left in the mirror";
        if (game != folder.Path())
            RemoveTree(game);
    }
}

}  // namespace
