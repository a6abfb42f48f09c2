// The VirtualStore mirror (see virtual_store.h). The token query lives in
// advapi32, a known DLL the installer otherwise does not need at start-up.
#include "payload/virtual_store.h"

#include <windows.h>
#include <shlobj.h>

#include "util/sjis_text.h"

int (*VirtualizationQuery)(void) = NULL;

static const wchar_t MirrorRoot[] = L"\\VirtualStore";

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

int VirtualStoreMirror(const char *folder, wchar_t *mirror)
{
    mirror[0] = L'\0';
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
    wchar_t local[MAX_PATH];
    WidePath below(folder + 2);
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_LOCAL_APPDATA, NULL, SHGFP_TYPE_CURRENT, local)) || below.text[0] == L'\0')
        return 0;
    int localLength = lstrlenW(local);
    if (localLength > 0 && local[localLength - 1] == L'\\')
        local[--localLength] = L'\0';
    int belowLength = lstrlenW(below.text);
    if (belowLength > 0 && below.text[belowLength - 1] == L'\\')
        below.text[--belowLength] = L'\0';
    // below begins with its backslash.
    if (localLength == 0 || localLength + lstrlenW(MirrorRoot) + belowLength >= MAX_PATH)
        return 0;
    lstrcpyW(mirror, local);
    lstrcatW(mirror, MirrorRoot);
    lstrcatW(mirror, below.text);
    return 1;
}
