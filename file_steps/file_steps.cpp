// The transaction's file steps (see file_steps.h). Renames within the folder
// do the work, so nothing is copied twice. Every step acts through a handle
// opened on the entry itself (a link or a junction is opened as what it is),
// so what it renames or removes is the entry it checked; files of ours are
// removed with their read-only bit cleared first, as Windows refuses to
// delete a read-only file.
#include "file_steps/file_steps.h"

#include "win32/last_error.h"

int Present(const StepFolder *folder, const char *name)
{
    wchar_t path[STEP_PATH_CHARS];
    return EntryPath(folder, name, path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// ERROR_SUCCESS when the open entry is a file that lies in folder;
// ERROR_FOLDER_IN_WAY for a folder (a junction or a link to a folder is
// one), ERROR_OUTSIDE_FOLDER for an entry that resolves anywhere else.
static DWORD EntryKind(const StepFolder *folder, HANDLE entry)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof(basic)))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_FOLDER_IN_WAY;
    return IsEntryOf(folder, entry) ? ERROR_SUCCESS : ERROR_OUTSIDE_FOLDER;
}

// Opens the entry at path itself, never what a link or junction there points
// at, with access and sharing as given (and FILE_READ_ATTRIBUTES, which the
// look at what and where it is needs). A folder opens too (backup
// semantics): otherwise it would fail like a permission and never be named.
// *file only when it is a file that lies in folder.
static DWORD OpenEntry(const StepFolder *folder, const wchar_t *path, DWORD access, DWORD share, HANDLE *file)
{
    *file = CreateFileW(path, access | FILE_READ_ATTRIBUTES, share, NULL, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (*file == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    DWORD error = EntryKind(folder, *file);
    if (error != ERROR_SUCCESS) {
        CloseHandle(*file);
        *file = INVALID_HANDLE_VALUE;
    }
    return error;
}

// Renames the open file to the entry to of folder. The name goes in the
// kernel's form, as SetFileInformationByHandle passes it on unchanged.
static DWORD RenameHandle(HANDLE file, const StepFolder *folder, const char *to, int replace)
{
    wchar_t target[STEP_PATH_CHARS];
    if (!EntryPath(folder, to, target))
        return ERROR_FILENAME_EXCED_RANGE;
    struct {
        FILE_RENAME_INFO info;
        wchar_t room[STEP_PATH_CHARS + 8];
    } rename;
    ZeroMemory(&rename, sizeof(rename));
    rename.info.ReplaceIfExists = replace ? TRUE : FALSE;
    rename.info.RootDirectory = NULL;
    // "\\?\C:\..." and "\\?\UNC\..." become "\??\..."; "C:\..." and
    // "\\server\..." get it in front.
    const wchar_t *rest = target;
    const wchar_t *lead = L"\\??\\";
    if (target[0] == L'\\' && target[1] == L'\\' && target[2] == L'?' && target[3] == L'\\')
        rest = target + 4;
    else if (target[0] == L'\\' && target[1] == L'\\') {
        lead = L"\\??\\UNC";
        rest = target + 1;
    }
    lstrcpyW(rename.info.FileName, lead);
    lstrcatW(rename.info.FileName, rest);
    rename.info.FileNameLength = (DWORD)lstrlenW(rename.info.FileName) * sizeof(wchar_t);
    if (SetFileInformationByHandle(file, FileRenameInfo, &rename, sizeof(rename)))
        return ERROR_SUCCESS;
    DWORD error = LastErrorOr(ERROR_ACCESS_DENIED);
    // Windows refuses to replace a file that another program has open with
    // the error of a permission: whether the file replaced can be had to
    // itself tells which it is.
    if (error == ERROR_ACCESS_DENIED && replace) {
        HANDLE held = CreateFileW(target, DELETE, 0, NULL, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
        if (held == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
            return ERROR_SHARING_VIOLATION;
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
    }
    return error;
}

// Sets the open file's attributes; zero times are left as they are.
static int SetAttributes(HANDLE file, FILE_BASIC_INFO *basic, DWORD attributes)
{
    basic->FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    basic->CreationTime.QuadPart = basic->LastAccessTime.QuadPart = 0;
    basic->LastWriteTime.QuadPart = basic->ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(file, FileBasicInfo, basic, sizeof(*basic));
}

// Removes the open file (opened with DELETE and FILE_WRITE_ATTRIBUTES). A
// read-only one has its bit cleared first, and put back should the removal
// fail; but only when the file has this one name, since the bit belongs to
// the file and a hard link's twin elsewhere would lose it too.
static DWORD DeleteHandle(HANDLE file)
{
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    DWORD attributes = basic.FileAttributes;
    int readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) {
        if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard)))
            return LastErrorOr(ERROR_ACCESS_DENIED);
        if (standard.NumberOfLinks != 1)
            return ERROR_ACCESS_DENIED;
        if (!SetAttributes(file, &basic, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY))
            return LastErrorOr(ERROR_ACCESS_DENIED);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)))
        return ERROR_SUCCESS;
    DWORD error = LastErrorOr(ERROR_ACCESS_DENIED);
    if (readOnly)
        SetAttributes(file, &basic, attributes);
    return error;
}

// An existing file can be renamed away only when no other program holds it
// open: an exclusive open for DELETE proves that. DELETE rather than write
// access, so that a read-only file (which is replaced too) passes.
static DWORD OpenExclusively(const StepFolder *folder, const wchar_t *path, void *context)
{
    (void)context;
    HANDLE probe;
    DWORD error = OpenEntry(folder, path, DELETE, 0, &probe);
    if (error == ERROR_SUCCESS)
        CloseHandle(probe);
    return error;
}

// A rename: of the file already open (RenameOpenFile), or of the one the
// step opens (MoveStep).
struct Rename {
    HANDLE file;
    const char *to;
    int replace;
};

static DWORD MoveOnce(const StepFolder *folder, const wchar_t *path, void *context)
{
    const Rename *rename = (const Rename *)context;
    HANDLE file;
    DWORD error = OpenEntry(folder, path, DELETE | SYNCHRONIZE, 0, &file);
    if (error != ERROR_SUCCESS)
        return error;
    error = RenameHandle(file, folder, rename->to, rename->replace);
    CloseHandle(file);
    return error;
}

struct FreshFile {
    HANDLE file;
    DWORD flags;
};

static DWORD CreateFreshOnce(const StepFolder *folder, const wchar_t *path, void *context)
{
    FreshFile *fresh = (FreshFile *)context;
    // CREATE_NEW: whatever is at the name already (a file, a link) stays
    // as it is and fails the step.
    fresh->file = CreateFileW(path, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, NULL,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | fresh->flags, NULL);
    if (fresh->file == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    if (IsEntryOf(folder, fresh->file))
        return ERROR_SUCCESS;
    // The folder was swapped: the new, empty file is ours wherever it went.
    DeleteHandle(fresh->file);
    CloseHandle(fresh->file);
    fresh->file = INVALID_HANDLE_VALUE;
    return ERROR_OUTSIDE_FOLDER;
}

static DWORD RemoveOnce(const StepFolder *folder, const wchar_t *path, void *context)
{
    (void)context;
    HANDLE file;
    DWORD error = OpenEntry(folder, path, DELETE | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, 0, &file);
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;  // gone already
    if (error != ERROR_SUCCESS)
        return error;
    error = DeleteHandle(file);
    CloseHandle(file);
    return error;
}

static DWORD RenameOpenOnce(const StepFolder *folder, const wchar_t *path, void *context)
{
    (void)path;
    const Rename *rename = (const Rename *)context;
    if (!IsEntryOf(folder, rename->file))
        return ERROR_OUTSIDE_FOLDER;
    return RenameHandle(rename->file, folder, rename->to, rename->replace);
}

DWORD CheckReplaceable(int row, const StepFolder *folder, const char *name)
{
    wchar_t path[STEP_PATH_CHARS];
    if (!EntryPath(folder, name, path))
        return ERROR_FILENAME_EXCED_RANGE;
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    return RunStep(STEP_CHECK_TARGET, row, folder, name, OpenExclusively, NULL);
}

DWORD CheckOwnEntry(const StepFolder *folder, const char *name)
{
    wchar_t path[STEP_PATH_CHARS];
    if (!EntryPath(folder, name, path) || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    HANDLE entry;
    DWORD error = OpenEntry(folder, path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &entry);
    if (error == ERROR_SUCCESS)
        CloseHandle(entry);
    // An entry that cannot even be looked at: a step on it will tell what
    // keeps it.
    return error == ERROR_FOLDER_IN_WAY || error == ERROR_OUTSIDE_FOLDER ? error : ERROR_SUCCESS;
}

DWORD MoveStep(int step, int row, const StepFolder *folder, const char *from, const char *to)
{
    Rename rename = {INVALID_HANDLE_VALUE, to, step == STEP_RESTORE || step == STEP_MIRROR_RESTORE};
    return RunStep(step, row, folder, from, MoveOnce, &rename);
}

DWORD MakeMarker(int row, const StepFolder *folder, const char *name)
{
    FreshFile fresh = {INVALID_HANDLE_VALUE, FILE_FLAG_WRITE_THROUGH};
    DWORD error = RunStep(STEP_MARK_ABSENT, row, folder, name, CreateFreshOnce, &fresh);
    if (error == ERROR_SUCCESS)
        CloseHandle(fresh.file);
    return error;
}

DWORD RemoveFile(int row, const StepFolder *folder, const char *name)
{
    if (name[0] == '\0' || !StepFolderOpen(folder) || !Present(folder, name))
        return ERROR_SUCCESS;
    return RunStep(STEP_REMOVE, row, folder, name, RemoveOnce, NULL);
}

DWORD CreateFreshFile(int step, int row, const StepFolder *folder, const char *name, HANDLE *file)
{
    FreshFile fresh = {INVALID_HANDLE_VALUE, 0};
    DWORD error = RunStep(step, row, folder, name, CreateFreshOnce, &fresh);
    *file = fresh.file;
    return error;
}

DWORD RenameOpenFile(int step, int row, const StepFolder *folder, const char *name, HANDLE file, const char *to,
                     int replace)
{
    Rename rename = {file, to, replace};
    return RunStep(step, row, folder, name, RenameOpenOnce, &rename);
}
