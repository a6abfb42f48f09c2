// Step folders (see step_folder.h). Final paths come back as "\\?\C:\..." or
// "\\?\UNC\server\share\..."; both are brought to the ordinary form, so a
// folder's path and an entry's compare directly. A path of MAX_PATH
// characters or more goes back to the platform in the "\\?\" form.
#include "payload/step_folder.h"

void ClearStepFolder(StepFolder *folder)
{
    folder->handle = INVALID_HANDLE_VALUE;
    folder->path[0] = L'\0';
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

DWORD OpenStepFolder(StepFolder *folder, const wchar_t *given)
{
    ClearStepFolder(folder);
    wchar_t path[STEP_PATH_CHARS];
    if (!PlatformForm(given, path))
        return ERROR_FILENAME_EXCED_RANGE;
    // The folder's own link is followed: the real folder is the one patched.
    HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) ||
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return ERROR_DIRECTORY;
    }
    if (!FinalPathOf(handle, folder->path)) {
        CloseHandle(handle);
        folder->path[0] = L'\0';
        return ERROR_FILENAME_EXCED_RANGE;
    }
    int length = lstrlenW(folder->path);
    if (length > 0 && folder->path[length - 1] == L'\\')
        folder->path[length - 1] = L'\0';  // a drive root: "C:\" becomes "C:"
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
    wchar_t final[STEP_PATH_CHARS];
    if (!StepFolderOpen(folder) || !FinalPathOf(file, final))
        return 0;
    int length = lstrlenW(folder->path);
    if (lstrlenW(final) <= length + 1 || final[length] != L'\\' ||
        CompareStringOrdinal(final, length, folder->path, length, TRUE) != CSTR_EQUAL)
        return 0;
    const wchar_t *name = final + length + 1;
    for (const wchar_t *c = name; *c != L'\0'; ++c)
        if (*c == L'\\')
            return 0;
    return *name != L'\0';
}
