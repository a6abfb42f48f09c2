// The VirtualStore mirror (see virtual_store.h). The token query lives in
// advapi32, a known DLL the installer otherwise does not need at start-up.
#include "transaction/virtual_store.h"

#include <windows.h>
#include <shlobj.h>

#include "win32/paths.h"
#include "win32/sjis_text.h"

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

// The shell's special folders that Windows virtualizes. A 32-bit program on
// 64-bit Windows is given Program Files (x86) for both Program Files
// folders; the 64-bit one comes from the variable Windows sets for it.
static const int ProtectedFolders[] = {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86, CSIDL_COMMON_APPDATA,
                                       CSIDL_WINDOWS};

// 1 when folder lies below a folder that Windows virtualizes.
static int IsVirtualizedFolder(const char *folder)
{
    WidePath path(folder);
    wchar_t special[MAX_PATH];
    for (int csidl : ProtectedFolders)
        if (SUCCEEDED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, special)) && TrimBackslashes(special) > 0 &&
            PathIsBelow(path.text, special))
            return 1;
    DWORD length = GetEnvironmentVariableW(L"ProgramW6432", special, MAX_PATH);
    return length > 0 && length < MAX_PATH && TrimBackslashes(special) > 0 && PathIsBelow(path.text, special);
}

int VirtualStoreMirror(const char *folder, wchar_t *mirror, wchar_t *root)
{
    mirror[0] = L'\0';
    root[0] = L'\0';
    // "X:\...": a drive letter. A network path is never virtualized.
    if (folder[0] == '\0' || folder[1] != ':' || folder[2] != '\\')
        return 0;
    if (!IsVirtualizedFolder(folder) || InstallerIsVirtualized())
        return 0;
    wchar_t local[MAX_PATH];
    WidePath below(folder + 2);
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_LOCAL_APPDATA, NULL, SHGFP_TYPE_CURRENT, local)) || below.text[0] == L'\0')
        return 0;
    int localLength = TrimBackslashes(local);
    int belowLength = TrimBackslashes(below.text);
    if (localLength == 0)
        return 0;
    // below begins with its backslash. The names of ours beside a copy are
    // at most a few dozen characters more.
    if (localLength + lstrlenW(MirrorRoot) + belowLength + 32 >= STEP_PATH_CHARS)
        return -1;
    lstrcpyW(root, local);
    lstrcatW(root, MirrorRoot);
    lstrcpyW(mirror, root);
    lstrcatW(mirror, below.text);
    return 1;
}
