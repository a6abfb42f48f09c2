// Step folders (see step_folder.h). A folder is resolved from its final path
// ("\\?\C:\..." or "\\?\UNC\server\share\...", brought to the ordinary form);
// where the platform cannot tell one (Wine, for a path past MAX_PATH), from
// the name its handle has on its volume. A file is judged by the name its
// handle has on its volume, and the volume's serial number, which every
// platform gives for any length: a link followed on the way to it shows in
// either. A path of MAX_PATH characters or more goes back to the platform in
// the "\\?\" form.
#include "payload/step_folder.h"

void ClearStepFolder(StepFolder *folder)
{
    folder->handle = INVALID_HANDLE_VALUE;
    folder->path[0] = L'\0';
    folder->onVolume[0] = L'\0';
    folder->volume = 0;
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
// characters) and the volume's serial number; 0 when either cannot be read.
static int NameOnVolume(HANDLE file, wchar_t *out, DWORD *volume)
{
    BY_HANDLE_FILE_INFORMATION information;
    struct {
        FILE_NAME_INFO info;
        wchar_t room[STEP_PATH_CHARS];
    } name;
    if (!GetFileInformationByHandle(file, &information) ||
        !GetFileInformationByHandleEx(file, FileNameInfo, &name, sizeof(name)))
        return 0;
    DWORD count = name.info.FileNameLength / sizeof(wchar_t);
    if (count >= STEP_PATH_CHARS)
        return 0;
    CopyMemory(out, name.info.FileName, count * sizeof(wchar_t));
    out[count] = L'\0';
    *volume = information.dwVolumeSerialNumber;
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
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(*handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(*handle);
        *handle = INVALID_HANDLE_VALUE;
        return ERROR_DIRECTORY;
    }
    return ERROR_SUCCESS;
}

DWORD OpenStepFolder(StepFolder *folder, const wchar_t *given)
{
    ClearStepFolder(folder);
    wchar_t path[STEP_PATH_CHARS];
    HANDLE first;
    if (!PlatformForm(given, path))
        return ERROR_FILENAME_EXCED_RANGE;
    DWORD error = OpenFolderAt(path, &first);
    if (error != ERROR_SUCCESS)
        return error;
    // The real folder's path: its final path, or, where the platform cannot
    // tell that, its name on its volume below the given path's drive when
    // it is still on that drive.
    wchar_t resolved[STEP_PATH_CHARS];
    DWORD volume = 0;
    int known = FinalPathOf(first, resolved);
    if (!known && given[0] != L'\0' && given[1] == L':' && NameOnVolume(first, resolved + 2, &volume)) {
        wchar_t root[4] = {given[0], L':', L'\\', L'\0'};
        DWORD rootVolume = 0;
        known = GetVolumeInformationW(root, NULL, 0, &rootVolume, NULL, NULL, NULL, 0) && rootVolume == volume;
        resolved[0] = given[0];
        resolved[1] = L':';
    }
    CloseHandle(first);
    if (!known)
        return ERROR_FILENAME_EXCED_RANGE;
    int length = lstrlenW(resolved);
    if (length > 0 && resolved[length - 1] == L'\\')
        resolved[length - 1] = L'\0';  // a drive root: "C:\" becomes "C:"
    // Held open by that path, so that its name on its volume is spelt as the
    // names of the files opened in it will be.
    HANDLE handle;
    if (!PlatformForm(resolved, path) || (error = OpenFolderAt(path, &handle)) != ERROR_SUCCESS)
        return error != ERROR_SUCCESS ? error : ERROR_FILENAME_EXCED_RANGE;
    if (!NameOnVolume(handle, folder->onVolume, &folder->volume)) {
        CloseHandle(handle);
        ClearStepFolder(folder);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    length = lstrlenW(folder->onVolume);
    if (length > 0 && folder->onVolume[length - 1] == L'\\')
        folder->onVolume[length - 1] = L'\0';  // the root of its volume
    lstrcpyW(folder->path, resolved);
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

int IsEntryOf(const StepFolder *folder, HANDLE file)
{
    wchar_t name[STEP_PATH_CHARS];
    DWORD volume = 0;
    if (!StepFolderOpen(folder) || !NameOnVolume(file, name, &volume) || volume != folder->volume)
        return 0;
    int length = lstrlenW(folder->onVolume);
    if (lstrlenW(name) <= length + 1 || name[length] != L'\\' ||
        CompareStringOrdinal(name, length, folder->onVolume, length, TRUE) != CSTR_EQUAL)
        return 0;
    for (const wchar_t *c = name + length + 1; *c != L'\0'; ++c)
        if (*c == L'\\')
            return 0;
    return 1;
}
