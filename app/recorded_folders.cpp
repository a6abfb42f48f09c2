// FindRecordedFolder (see recorded_folders.h). Each recorded path is first
// matched by name alone, which costs nothing; only a path that names the
// program, or a folder that may hold it, is looked up on disk. The
// comparison of folders is made on their long names, so a shortcut that
// stores C:\PROGRA~2\... and an uninstall entry with the long name are one
// folder. The shell folders are walked with Shift-JIS names like every
// other path of the installer: an entry whose name Shift-JIS cannot hold is
// passed over (its shortcut could not lead to a usable folder anyway).
#include "app/recorded_folders.h"

#include <objbase.h>
#include <shlobj.h>

#include "app/install_location.h"
#include "app/registry_records.h"
#include "util/dbcs_search.h"
#include "util/path_checks.h"
#include "util/shell_folder.h"
#include "util/shortcut_target.h"
#include "util/sjis_text.h"

// How deep the Start menu's subfolders are walked. Installers make one or
// two levels; the bound keeps a folder link that loops from going on.
static const int ProgramsDepth = 6;

// A shell folder with shortcuts, and how deep below it to look.
struct ShortcutFolder {
    int csidl;
    int depth;
};
static const ShortcutFolder ShortcutFolders[] = {
    {CSIDL_COMMON_PROGRAMS, ProgramsDepth},
    {CSIDL_PROGRAMS, ProgramsDepth},
    {CSIDL_COMMON_DESKTOPDIRECTORY, 0},
    {CSIDL_DESKTOPDIRECTORY, 0},
};

// What the reading has found so far.
struct FolderTally {
    const char *programName;
    const std::atomic<LONG> *stop;
    ShortcutReader reader;
    int count;              // RECORDED_NONE, _ONE or _SEVERAL
    char found[MAX_PATH];   // the folder, with count RECORDED_ONE or more
};

static int Stopped(const FolderTally *tally)
{
    return tally->stop != NULL && tally->stop->load() != 0;
}

// 1 when path is a full path: a drive's (C:\...) or a network one (\\...).
// Anything else would be looked up from the installer's current folder.
static int IsFullPath(const char *path)
{
    return (path[0] != '\0' && path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\');
}

// 1 when the name after path's last backslash is name, in any case.
static int NamesProgram(const char *path, const char *name)
{
    const char *slash = FindLastCharDbcs(path, '\\');
    return slash != NULL && SamePath(slash + 1, name);
}

// Counts the folder of program, a full path that names the program, when
// the program is there now.
static void CountProgram(FolderTally *tally, const char *program)
{
    WidePath wide(program);
    DWORD attributes = GetFileAttributesW(wide.text);
    if (wide.text[0] == L'\0' || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    wchar_t longWide[MAX_PATH];
    DWORD length = GetLongPathNameW(wide.text, longWide, MAX_PATH);
    char longPath[MAX_PATH];
    if (length == 0 || length >= MAX_PATH || !WideToSjis(longWide, longPath, MAX_PATH))
        return;
    char *slash = FindLastCharDbcs(longPath, '\\');
    if (slash == NULL)
        return;
    slash[1] = '\0';
    if (tally->count == RECORDED_NONE) {
        lstrcpyA(tally->found, longPath);
        tally->count = RECORDED_ONE;
    } else if (!SamePath(tally->found, longPath)) {
        tally->count = RECORDED_SEVERAL;
    }
}

// The RecordVisitor: a folder's program, or a program path. Ends the
// reading once two folders are found.
static int VisitRecord(void *context, const char *path, int kind)
{
    FolderTally *tally = (FolderTally *)context;
    if (!IsFullPath(path))
        return 1;
    if (kind == RECORD_FOLDER) {
        char folder[MAX_PATH];
        char program[MAX_PATH];
        lstrcpynA(folder, path, MAX_PATH);
        EndWithBackslash(folder, sizeof(folder));
        if (JoinPath(program, sizeof(program), folder, tally->programName))
            CountProgram(tally, program);
    } else if (NamesProgram(path, tally->programName)) {
        CountProgram(tally, path);
    }
    return tally->count < RECORDED_SEVERAL;
}

// 1 when the wide file name ends in ".lnk", in any case.
static int IsShortcutName(const wchar_t *name)
{
    int length = lstrlenW(name);
    return length > 4 && CompareStringOrdinal(name + length - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
}

// The shortcuts in folder (ending in a backslash) and, depth levels down,
// in its subfolders. 0 when the reading ends.
static int VisitShortcuts(FolderTally *tally, const char *folder, int depth)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAW entry;
    if (!JoinPath(pattern, sizeof(pattern), folder, "*"))
        return 1;
    HANDLE search = FindFirstFileW(WidePath(pattern).text, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    int going = 1;
    do {
        // Before every entry, folders and other files too: a stop must not
        // wait for the next shortcut to the program.
        if (Stopped(tally)) {
            going = 0;
            break;
        }
        const wchar_t *found = entry.cFileName;
        int isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        int dots = found[0] == L'.' && (found[1] == L'\0' || (found[1] == L'.' && found[2] == L'\0'));
        // A folder link (a reparse point) may lead back up: not followed.
        if (isFolder && (depth == 0 || dots || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        if (!isFolder && !IsShortcutName(entry.cFileName))
            continue;
        char name[MAX_PATH];
        char path[MAX_PATH];
        if (!WideToSjis(entry.cFileName, name, MAX_PATH) || !JoinPath(path, sizeof(path), folder, name))
            continue;
        if (isFolder) {
            EndWithBackslash(path, sizeof(path));
            going = VisitShortcuts(tally, path, depth - 1);
            continue;
        }
        char target[MAX_PATH];
        if (ReadShortcutTarget(&tally->reader, path, tally->programName, target))
            going = VisitRecord(tally, target, RECORD_PROGRAM);
    } while (going && FindNextFileW(search, &entry));
    FindClose(search);
    return going;
}

int FindRecordedFolder(const char *programName, char *folder, const std::atomic<LONG> *stop)
{
    FolderTally tally;
    tally.programName = programName;
    tally.stop = stop;
    tally.count = RECORDED_NONE;
    tally.found[0] = '\0';
    // The registry first: it is quicker to read than the shortcuts, and two
    // copies found there end the reading.
    int going = VisitRegistryRecords(programName, VisitRecord, &tally, stop);
    HRESULT com = CoInitialize(NULL);
    if (going && OpenShortcutReader(&tally.reader)) {
        for (int i = 0; going && i < (int)(sizeof(ShortcutFolders) / sizeof(ShortcutFolders[0])); ++i) {
            char path[MAX_PATH];
            if (GetShellFolder(ShortcutFolders[i].csidl, path))
                going = VisitShortcuts(&tally, path, ShortcutFolders[i].depth);
        }
        CloseShortcutReader(&tally.reader);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    if (Stopped(&tally))
        return RECORDED_NONE;
    if (tally.count == RECORDED_ONE)
        lstrcpyA(folder, tally.found);
    return tally.count;
}
