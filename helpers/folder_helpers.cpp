// The folder and file helpers (see folder_helpers.h).
//
// FileExists and DirectoryExists: the find-first-file query over one path.
// The directory decision is the FILE_ATTRIBUTE_DIRECTORY bit alone, so a
// folder that also carries hidden, system, read-only or archive bits (folders
// unpacked from archives or copied by other installers often do) is still a
// folder.
//
// BrowseForFolder: SHBrowseForFolderW with the classic browser and no
// callback, then SHGetPathFromIDListW for the chosen item, its path taken
// back into Shift-JIS only when that loses nothing. COM: the platform
// documents that the calling thread must have COM initialised before
// SHBrowseForFolder, and the installer's dialog thread never does it. Wine's
// browser happens to work without it, but we do not rely on that: the call
// is bracketed by CoInitialize / CoUninitialize, so the thread's COM state is
// the same afterwards. A thread that already joined the multithreaded
// apartment keeps it (RPC_E_CHANGED_MODE), and the browser is shown anyway.
//
// CreateDirectoryPath: a prefix walk over the path's backslashes with
// CreateDirectoryW. GetModuleDirectory: the program's folder from
// GetCommandLineW. Both split with the double-byte-aware search, so the 0x5C
// trail byte of a character such as ソ or 表 never splits a name.
#include "helpers/folder_helpers.h"

#include <objbase.h>
#include <shlobj.h>

#include "helpers/dbcs_search.h"
#include "win32/sjis_text.h"

// 1 when something matches path, with its attribute word in *attributes.
static int FindFirstAttributes(const char *path, DWORD *attributes)
{
    WIN32_FIND_DATAW record;
    HANDLE search = FindFirstFileW(WidePath(path).text, &record);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    *attributes = record.dwFileAttributes;
    FindClose(search);
    return 1;
}

int FileExists(const char *path)
{
    DWORD attributes;
    if (!FindFirstAttributes(path, &attributes))
        return 0;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

int DirectoryExists(const char *path)
{
    char copy[MAX_PATH];
    int length = lstrlenA(path);
    // Too long for the copy: refused before anything is written.
    if (length <= 0 || length >= (int)sizeof(copy))
        return 0;
    lstrcpyA(copy, path);

    // The find-first query does not accept a trailing separator. Only a real
    // single-byte backslash is one: the final 0x5C of a name ending in ソ, 表
    // or 能 is the second half of that character and stays.
    char *last = copy + length - 1;
    if (FindLastCharDbcs(copy, '\\') == last)
        *last = '\0';

    DWORD attributes;
    if (!FindFirstAttributes(copy, &attributes))
        return 0;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int BrowseForFolder(HWND owner, const char *title, char *displayName, char *path)
{
    // The text is its own format: it holds no % and is written whole.
    wsprintfA(path, "No path selection.");

    wchar_t wideTitle[MAX_PATH];
    wchar_t wideName[MAX_PATH];
    SjisToWide(title, wideTitle, MAX_PATH);
    BROWSEINFOW info;
    info.hwndOwner = owner;
    info.pidlRoot = NULL;
    info.pszDisplayName = wideName;
    info.lpszTitle = title != NULL ? wideTitle : NULL;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
    info.lpfn = NULL;
    info.lParam = 0;
    info.iImage = 0;

    HRESULT com = CoInitialize(NULL);
    // The item list is ours to free with CoTaskMemFree.
    LPITEMIDLIST list = SHBrowseForFolderW(&info);
    int chosen = BROWSE_CANCELLED;
    if (list) {
        wchar_t widePath[MAX_PATH];
        chosen = BROWSE_CHOSEN;
        if (!SHGetPathFromIDListW(list, widePath) || !WideToSjis(widePath, path, MAX_PATH)) {
            path[0] = '\0';
            chosen = BROWSE_UNUSABLE;
        }
        // The display name is only read, never used as a name.
        if (displayName != NULL)
            WideToSjisLossy(wideName, displayName, MAX_PATH);
        CoTaskMemFree(list);
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return chosen;
}

void (*BeforeCreatePrefix)(const char *prefix) = NULL;

// Makes one prefix. A creation that fails because the name exists is still a
// success when the name is now a directory: either another process made it
// between our test and our creation, or it is a name the find-first query
// cannot answer for, such as the drive designator C: that begins every
// absolute path (find-first has no entry for it, CreateDirectoryW reports
// ERROR_ALREADY_EXISTS). GetFileAttributesW answers for both.
static int CreatePrefix(const char *prefix)
{
    if (BeforeCreatePrefix)
        BeforeCreatePrefix(prefix);
    int created = CreateDirectoryW(WidePath(prefix).text, NULL);
    if (created)
        return created;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    DWORD attributes = GetFileAttributesW(WidePath(prefix).text);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 1;
    return 0;
}

int CreateDirectoryPath(const char *path)
{
    char prefix[MAX_PATH];
    // Every prefix must fit the local buffer: longer paths are refused whole
    // rather than half made.
    if (lstrlenA(path) >= (int)sizeof(prefix))
        return 0;

    const char *separator = FindCharDbcs(path, '\\');
    int result = separator ? 1 : 0;
    while (separator && result) {
        // lstrcpynA copies count - 1 bytes and the terminator.
        lstrcpynA(prefix, path, (int)(separator - path) + 1);
        if (!DirectoryExists(prefix))
            result = CreatePrefix(prefix);
        separator = FindCharDbcs(separator + 1, '\\');
    }
    return result;
}

void ModuleDirectoryFromCommandLine(const char *commandLine, char *buffer)
{
    const int bufferSize = MAX_PATH;
    buffer[0] = '\0';
    if (!commandLine)
        return;

    const char *start = commandLine;
    char end = ' ';
    if (*start == '"') {
        ++start;
        end = '"';
    }
    // Byte by byte is safe here: trail bytes are 0x40 or above, so neither the
    // quote nor the space can be the second half of a character.
    int length = 0;
    while (start[length] != '\0' && start[length] != end)
        ++length;
    // A path that does not fit is no path at all; a cut one would name some
    // other folder.
    if (length >= bufferSize)
        return;

    for (int i = 0; i < length; ++i)
        buffer[i] = start[i];
    buffer[length] = '\0';

    char *separator = FindLastCharDbcs(buffer, '\\');
    if (separator)
        wsprintfA(separator + 1, "");
}

void GetModuleDirectory(char *buffer)
{
    buffer[0] = '\0';
    // The program part of the wide command line, split by the same rule,
    // then brought into Shift-JIS and quoted for the split above. A path
    // that Shift-JIS cannot hold gives the empty string like one too long.
    const wchar_t *start = GetCommandLineW();
    wchar_t end = L' ';
    if (*start == L'"') {
        ++start;
        end = L'"';
    }
    wchar_t wide[MAX_PATH];
    int length = 0;
    while (start[length] != L'\0' && start[length] != end) {
        if (length >= MAX_PATH - 1)
            return;
        wide[length] = start[length];
        ++length;
    }
    wide[length] = L'\0';
    char quoted[MAX_PATH + 2];  // the quotes around at most 259 bytes
    if (!WideToSjis(wide, quoted + 1, MAX_PATH))
        return;
    quoted[0] = '"';
    lstrcatA(quoted, "\"");
    ModuleDirectoryFromCommandLine(quoted, buffer);
}
