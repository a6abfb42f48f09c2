// GetShellFolder (see shell_folder.h).
#include "util/shell_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "util/dbcs_search.h"
#include "util/sjis_text.h"

int GetShellFolder(int csidl, char *path)
{
    wchar_t wide[MAX_PATH];
    path[0] = '\0';
    if (FAILED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, wide)) ||
        !WideToSjis(wide, path, MAX_PATH))
        return 0;
    int length = lstrlenA(path);
    if (length == 0)
        return 0;
    if (FindLastCharDbcs(path, '\\') == path + length - 1)
        return 1;
    if (length + 1 >= MAX_PATH) {
        path[0] = '\0';
        return 0;
    }
    lstrcatA(path, "\\");
    return 1;
}
