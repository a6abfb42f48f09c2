// GetShellFolder (see shell_folder.h). The backslash is added in UTF-16,
// where the last character is plainly one or not.
#include "win32/shell_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "win32/sjis_text.h"

int GetShellFolder(int csidl, char *path)
{
    // One more for the backslash.
    wchar_t wide[MAX_PATH + 1];
    path[0] = '\0';
    if (FAILED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, wide)))
        return 0;
    int length = lstrlenW(wide);
    if (length == 0)
        return 0;
    if (wide[length - 1] != L'\\')
        lstrcatW(wide, L"\\");
    return WideToSjis(wide, path, MAX_PATH);
}
