// Full-path loading of system DLLs (see system_library.h). A bare name given
// to LoadLibrary is searched in the application's folder first, which is
// exactly where a planted DLL would sit; a full path is not searched at all.
// The name is looked at in UTF-16, where a separator is a character of its
// own and never the second byte of a Shift-JIS one (ソ is 0x83 0x5C).
#include "win32/system_library.h"

#include "win32/sjis_text.h"

HMODULE LoadSystemLibrary(const char *name)
{
    wchar_t wide[MAX_PATH];
    if (name == NULL || name[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    if (!SjisToWide(name, wide, ARRAYSIZE(wide))) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    for (const wchar_t *at = wide; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/' || *at == L':') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return NULL;
        }
    }
    wchar_t path[MAX_PATH];
    UINT folderLength = GetSystemDirectoryW(path, ARRAYSIZE(path));
    if (folderLength == 0)
        return NULL;
    // folder, one backslash, the name and the NUL.
    if (folderLength >= ARRAYSIZE(path) || (int)folderLength + 1 + lstrlenW(wide) + 1 > (int)ARRAYSIZE(path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return NULL;
    }
    path[folderLength] = L'\\';
    lstrcpyW(path + folderLength + 1, wide);
    // With a full path the altered search order makes the DLL's own imports
    // resolve from its folder, the system folder, too.
    return LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}
