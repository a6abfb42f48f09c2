// The VirtualStore mirror (see virtual_store.h). The token query lives in
// advapi32, a known DLL the installer otherwise does not need at start-up.
#include "payload/virtual_store.h"

#include <windows.h>
#include <shlobj.h>

#include "util/shell_folder.h"

int (*VirtualizationQuery)(void) = NULL;

static const char MirrorRoot[] = "VirtualStore";

int InstallerIsVirtualized(void)
{
    if (VirtualizationQuery != NULL)
        return VirtualizationQuery();
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    DWORD enabled = 0;
    DWORD size = 0;
    BOOL queried = GetTokenInformation(token, TokenVirtualizationEnabled, &enabled, sizeof(enabled), &size);
    CloseHandle(token);
    return queried && enabled != 0;
}

int VirtualStoreMirror(const char *folder, char *mirror)
{
    mirror[0] = '\0';
    // "X:\...": a drive letter. A network path is never virtualized.
    if (folder[0] == '\0' || folder[1] != ':' || folder[2] != '\\')
        return 0;
    // Windows mirrors the protected folders of the system drive only; the
    // same names below another drive belong to some other installation.
    wchar_t windows[MAX_PATH];
    UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // Drive letters are ASCII: | 0x20 makes both lower case.
    if (length == 0 || length >= MAX_PATH || (windows[0] | 0x20) != (folder[0] | 0x20))
        return 0;
    if (InstallerIsVirtualized())
        return 0;
    char local[MAX_PATH];
    if (!GetShellFolder(CSIDL_LOCAL_APPDATA, local))
        return 0;
    // local ends in a backslash, the rest of folder begins with one.
    if (lstrlenA(local) + lstrlenA(MirrorRoot) + lstrlenA(folder + 2) >= MAX_PATH)
        return 0;
    lstrcpyA(mirror, local);
    lstrcatA(mirror, MirrorRoot);
    lstrcatA(mirror, folder + 2);
    return 1;
}
