// FindRecordedFolder (see recorded_folders.h). Each recorded path is first
// matched by name alone, which costs nothing; only a path that names the
// program, or a folder that may hold it, is looked up on disk, and only
// once its drive is known to be a local one. A folder found is opened to
// read its volume's serial number and file index, which stay the same
// whatever path led to it; its final path would do as well on Windows and
// Wine alike, but costs a buffer and a longer comparison. The shell folders
// are walked with Shift-JIS names like every other path of the installer:
// an entry whose name Shift-JIS cannot hold is passed over (its shortcut
// could not lead to a usable folder anyway), and so is a folder whose long
// name it cannot hold.
#include "game_folder/recorded_folders.h"

#include <objbase.h>
#include <shlobj.h>

#include "game_folder/registry_records.h"
#include "win32/paths.h"
#include "win32/shell_folder.h"
#include "win32/shortcut_target.h"
#include "win32/sjis_text.h"

RecordProbeHook RecordProbeSeam = NULL;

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
    wchar_t programWide[MAX_PATH];
    const std::atomic<LONG> *stop;
    ShortcutReader reader;
    int count;              // RECORDED_NONE, _ONE or _SEVERAL
    char found[MAX_PATH];   // the folder, with count RECORDED_ONE or more
    BY_HANDLE_FILE_INFORMATION foundId;  // its volume and file index
};

static int Stopped(const FolderTally *tally)
{
    return tally->stop != NULL && tally->stop->load() != 0;
}

// Counts the folder of program, a recorded path, when it is a full path on
// a local drive that names the program and the program is there now.
static void CountProgram(FolderTally *tally, const char *program)
{
    WidePath wide(program);
    const wchar_t *text = wide.text;
    // "C:\" or "C:/" only: a relative path would be looked up from the
    // installer's current folder, and one that begins with two separators
    // is a share or a device.
    if (text[0] == L'\0' || text[1] != L':' || (text[2] != L'\\' && text[2] != L'/'))
        return;
    wchar_t full[MAX_PATH];
    wchar_t *name = NULL;
    DWORD length = GetFullPathNameW(text, ARRAYSIZE(full), full, &name);
    if (length == 0 || length >= ARRAYSIZE(full) || name == NULL ||
        CompareStringOrdinal(name, -1, tally->programWide, -1, TRUE) != CSTR_EQUAL)
        return;
    wchar_t root[] = {full[0], L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_REMOTE || (RecordProbeSeam != NULL && !RecordProbeSeam(full)))
        return;
    DWORD attributes = GetFileAttributesW(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    // The folder, still ending in its backslash, with its long name.
    *name = L'\0';
    wchar_t folder[MAX_PATH];
    length = GetLongPathNameW(full, folder, ARRAYSIZE(folder));
    if (length == 0 || length >= ARRAYSIZE(folder))
        return;
    char found[MAX_PATH];
    BY_HANDLE_FILE_INFORMATION id;
    HANDLE handle = CreateFileW(folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    int known = GetFileInformationByHandle(handle, &id);
    CloseHandle(handle);
    if (!known || !WideToSjis(folder, found, MAX_PATH))
        return;
    if (tally->count == RECORDED_NONE) {
        lstrcpyA(tally->found, found);
        tally->foundId = id;
        tally->count = RECORDED_ONE;
    } else if (id.dwVolumeSerialNumber != tally->foundId.dwVolumeSerialNumber ||
               id.nFileIndexHigh != tally->foundId.nFileIndexHigh || id.nFileIndexLow != tally->foundId.nFileIndexLow) {
        tally->count = RECORDED_SEVERAL;
    }
}

// The RecordVisitor: a folder's program, or a program path. Ends the
// reading once two folders are found.
static int VisitRecord(void *context, const char *path, int kind)
{
    FolderTally *tally = (FolderTally *)context;
    if (kind == RECORD_FOLDER) {
        char folder[MAX_PATH];
        char program[MAX_PATH];
        lstrcpynA(folder, path, MAX_PATH);
        EndWithBackslash(folder, sizeof(folder));
        if (JoinPath(program, sizeof(program), folder, tally->programName))
            CountProgram(tally, program);
    } else {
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
    SjisToWide(programName, tally.programWide, MAX_PATH);
    // Windows 7, the oldest Windows the installer runs on, has the call.
    DWORD errorMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &errorMode);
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
    SetThreadErrorMode(errorMode, NULL);
    if (Stopped(&tally))
        return RECORDED_NONE;
    if (tally.count == RECORDED_ONE)
        lstrcpyA(folder, tally.found);
    return tally.count;
}
