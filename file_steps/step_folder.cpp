// Step folders (see step_folder.h). A folder, and a file in it, is judged by
// its final path ("\\?\C:\..." or "\\?\UNC\server\share\...", brought to the
// ordinary form). Where the platform cannot tell a final path (some RAM-disk
// drivers; Wine past MAX_PATH), by the name its handle has on its volume,
// the volume's serial number and the folder's file index, which every
// platform gives for any length but which cost Wine half a millisecond a
// file: so only for a folder whose files' paths may be that long. A link
// followed on the way to a file shows in either. A path of MAX_PATH
// characters or more goes back to the platform in the "\\?\" form.
#include "file_steps/step_folder.h"

#include "win32/paths.h"

int NoFinalPaths = 0;

void ClearStepFolder(StepFolder *folder)
{
    folder->handle = INVALID_HANDLE_VALUE;
    folder->path[0] = L'\0';
    folder->onVolume[0] = L'\0';
    folder->volume = 0;
    folder->index.QuadPart = 0;
}

int StepFolderOpen(const StepFolder *folder)
{
    return folder->handle != INVALID_HANDLE_VALUE;
}

// The final path of file in the ordinary form into out (STEP_PATH_CHARS
// characters); 0 when it cannot be read or does not fit.
static int FinalPathOf(HANDLE file, wchar_t *out)
{
    wchar_t raw[STEP_PATH_CHARS + 8];
    if (NoFinalPaths)
        return 0;
    DWORD length = GetFinalPathNameByHandleW(file, raw, ARRAYSIZE(raw), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= ARRAYSIZE(raw))
        return 0;
    const wchar_t *from = raw;
    int unc = 0;
    if (CompareStringOrdinal(raw, 8, L"\\\\?\\UNC\\", 8, TRUE) == CSTR_EQUAL) {
        from = raw + 7;  // "\server\share...": one more backslash goes in front
        unc = 1;
    } else if (CompareStringOrdinal(raw, 4, L"\\\\?\\", 4, FALSE) == CSTR_EQUAL) {
        from = raw + 4;
    }
    int count = lstrlenW(from) + unc;
    if (count >= STEP_PATH_CHARS - 8)
        return 0;
    out[0] = L'\\';
    lstrcpyW(out + unc, from);
    return 1;
}

// The name file has on its volume ("\dir\name") into out (STEP_PATH_CHARS
// characters), and its volume's serial number and file index in
// *information; 0 when either cannot be read (both need
// FILE_READ_ATTRIBUTES).
static int NameOnVolume(HANDLE file, wchar_t *out, BY_HANDLE_FILE_INFORMATION *information)
{
    struct {
        FILE_NAME_INFO info;
        wchar_t room[STEP_PATH_CHARS];
    } name;
    if (!GetFileInformationByHandle(file, information) ||
        !GetFileInformationByHandleEx(file, FileNameInfo, &name, sizeof(name)))
        return 0;
    DWORD count = name.info.FileNameLength / sizeof(wchar_t);
    if (count >= STEP_PATH_CHARS)
        return 0;
    CopyMemory(out, name.info.FileName, count * sizeof(wchar_t));
    out[count] = L'\0';
    return 1;
}

// path (ordinary form) into out (STEP_PATH_CHARS characters) as the
// platform takes it: unchanged below MAX_PATH, in the "\\?\" form from there.
static int PlatformForm(const wchar_t *path, wchar_t *out)
{
    int length = lstrlenW(path);
    out[0] = L'\0';
    if (length < MAX_PATH) {
        lstrcpyW(out, path);
        return 1;
    }
    int unc = path[0] == L'\\' && path[1] == L'\\';
    if (length + 8 >= STEP_PATH_CHARS)
        return 0;
    lstrcpyW(out, unc ? L"\\\\?\\UNC" : L"\\\\?\\");
    lstrcatW(out, unc ? path + 1 : path);
    return 1;
}

// Opens the folder at path (the platform's form), following a link to it;
// ERROR_SUCCESS with *handle, or the error.
static DWORD OpenFolderAt(const wchar_t *path, HANDLE *handle)
{
    // Its removal is not shared: on Windows the folder stays where it is
    // while a patch holds it.
    *handle = CreateFileW(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (*handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND;
    }
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(*handle, FileBasicInfo, &basic, sizeof(basic)) ||
        !(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(*handle);
        *handle = INVALID_HANDLE_VALUE;
        return ERROR_DIRECTORY;
    }
    return ERROR_SUCCESS;
}

// How the folder is known, decided here once: by its final path where the
// platform gives one, by its name on its volume below the given path's drive
// where it does not. Without a final path, or where a file in the folder may
// have a path too long for the platform to give its own (Wine, past
// MAX_PATH), the folder's volume, name and file index are kept as well, for
// IsEntryOf. 1 when known.
static int KnowFolder(StepFolder *folder, HANDLE handle, const wchar_t *given)
{
    int final = FinalPathOf(handle, folder->path);
    if (final && lstrlenW(folder->path) + 32 < MAX_PATH)
        return 1;
    BY_HANDLE_FILE_INFORMATION information;
    if (!NameOnVolume(handle, folder->onVolume, &information))
        return 0;
    folder->volume = information.dwVolumeSerialNumber;
    folder->index.HighPart = information.nFileIndexHigh;
    folder->index.LowPart = information.nFileIndexLow;
    if (final)
        return 1;
    // Only on the drive the path was given on: its name there is its path.
    if (given[0] == L'\0' || given[1] != L':' || lstrlenW(folder->onVolume) + 2 >= STEP_PATH_CHARS)
        return 0;
    wchar_t root[4] = {given[0], L':', L'\\', L'\0'};
    DWORD rootVolume = 0;
    if (!GetVolumeInformationW(root, NULL, 0, &rootVolume, NULL, NULL, NULL, 0))
        return 0;
    if (rootVolume != folder->volume)
        return 0;
    folder->path[0] = given[0];
    folder->path[1] = L':';
    lstrcpyW(folder->path + 2, folder->onVolume);
    return 1;
}

DWORD OpenStepFolder(StepFolder *folder, const wchar_t *given)
{
    ClearStepFolder(folder);
    wchar_t path[STEP_PATH_CHARS];
    HANDLE handle;
    if (!PlatformForm(given, path))
        return ERROR_FILENAME_EXCED_RANGE;
    DWORD error = OpenFolderAt(path, &handle);
    if (error != ERROR_SUCCESS)
        return error;
    if (!KnowFolder(folder, handle, given)) {
        CloseHandle(handle);
        ClearStepFolder(folder);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    // A drive root: "C:\" becomes "C:", and "\" on its volume "".
    TrimBackslashes(folder->path);
    TrimBackslashes(folder->onVolume);
    folder->handle = handle;
    return ERROR_SUCCESS;
}

void CloseStepFolder(StepFolder *folder)
{
    if (StepFolderOpen(folder))
        CloseHandle(folder->handle);
    ClearStepFolder(folder);
}

int EntryPath(const StepFolder *folder, const char *name, wchar_t *out)
{
    int length = lstrlenW(folder->path);
    int nameLength = lstrlenA(name);
    out[0] = L'\0';
    wchar_t plain[STEP_PATH_CHARS];
    if (length + 1 + nameLength >= STEP_PATH_CHARS)
        return 0;
    lstrcpyW(plain, folder->path);
    plain[length] = L'\\';
    // Our names are ASCII: the payloads' file names and our suffixes.
    for (int i = 0; i <= nameLength; ++i)
        plain[length + 1 + i] = (wchar_t)(unsigned char)name[i];
    return PlatformForm(plain, out);
}

// 1 when name is where, a backslash and one name more (no case).
static int IsOneBelow(const wchar_t *name, const wchar_t *where)
{
    if (!PathIsBelow(name, where))
        return 0;
    for (const wchar_t *c = name + lstrlenW(where) + 1; *c != L'\0'; ++c)
        if (*c == L'\\')
            return 0;
    return 1;
}

// 1 when folder's path leads, right now, to the very folder held: no folder
// on the way was swapped for a link to another.
static int PathLeadsToFolder(const StepFolder *folder)
{
    wchar_t path[STEP_PATH_CHARS];
    HANDLE handle;
    BY_HANDLE_FILE_INFORMATION information;
    // With its backslash: a drive root's "C:" alone is the drive's current
    // folder.
    if (!EntryPath(folder, "", path) || OpenFolderAt(path, &handle) != ERROR_SUCCESS)
        return 0;
    int same = GetFileInformationByHandle(handle, &information) && information.dwVolumeSerialNumber == folder->volume &&
               information.nFileIndexHigh == folder->index.HighPart &&
               information.nFileIndexLow == folder->index.LowPart;
    CloseHandle(handle);
    return same;
}

int IsEntryOf(const StepFolder *folder, HANDLE file)
{
    wchar_t name[STEP_PATH_CHARS];
    BY_HANDLE_FILE_INFORMATION information;
    if (!StepFolderOpen(folder))
        return 0;
    if (FinalPathOf(file, name))
        return IsOneBelow(name, folder->path);
    if (folder->index.QuadPart == 0 || !NameOnVolume(file, name, &information))
        return 0;
    if (information.dwVolumeSerialNumber != folder->volume || !IsOneBelow(name, folder->onVolume))
        return 0;
    return PathLeadsToFolder(folder);
}

int LiesBelow(const StepFolder *folder, const StepFolder *inner)
{
    return StepFolderOpen(folder) && StepFolderOpen(inner) && PathIsBelow(inner->path, folder->path);
}
