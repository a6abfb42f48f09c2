// BrowseForFolder: SHBrowseForFolderW with the classic browser and no
// callback, then SHGetPathFromIDListW for the chosen item, its path taken
// back into Shift-JIS only when that loses nothing.
//
// COM: the platform documents that the calling thread must have COM
// initialised before SHBrowseForFolder, and the installer's dialog thread
// never does it. Wine's browser happens to work without it, but we do not
// rely on that: the call is bracketed by CoInitialize / CoUninitialize, so
// the thread's COM state is the same afterwards. A thread that already
// joined the multithreaded apartment keeps it (RPC_E_CHANGED_MODE), and the
// browser is shown anyway.
#include "util/folder_browser.h"

#include <objbase.h>
#include <shlobj.h>

#include "util/sjis_text.h"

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
