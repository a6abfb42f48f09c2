// ReadShortcutTarget (see shortcut_target.h). A shortcut stores its target
// twice: as the shell's item list, whose names are UTF-16, and as a plain
// path in the link information, which older writers and Wine keep in the
// system's code page only. IShellLinkW::GetPath (no flags: environment
// variables expanded) gives the plain one; on a system whose code page is
// not 932 a Japanese folder comes out of it as question marks. So GetPath
// only tells whether there is a file path and what the file is called, and
// the path itself is taken from the item list, as Windows' own GetPath does
// (SHGetPathFromIDListW: the names in the list, nothing looked up).
#include "win32/shortcut_target.h"

#include <objbase.h>
#include <shlobj.h>

#include "win32/sjis_text.h"

// CLSID_ShellLink, here so that no GUID library is linked for one value.
static const CLSID ShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

int OpenShortcutReader(ShortcutReader *reader)
{
    reader->link = NULL;
    reader->file = NULL;
    if (FAILED(CoCreateInstance(ShellLinkClass, NULL, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                (void **)&reader->link))) {
        reader->link = NULL;
        return 0;
    }
    if (FAILED(reader->link->QueryInterface(__uuidof(IPersistFile), (void **)&reader->file))) {
        reader->file = NULL;
        CloseShortcutReader(reader);
        return 0;
    }
    return 1;
}

void CloseShortcutReader(ShortcutReader *reader)
{
    if (reader->file != NULL)
        reader->file->Release();
    if (reader->link != NULL)
        reader->link->Release();
    reader->file = NULL;
    reader->link = NULL;
}

// The last name of the wide path. *marked is 1 when the path holds a
// question mark or an asterisk, which are in no file's name: a code page
// had no code for a character there.
static const wchar_t *LastName(const wchar_t *path, int *marked)
{
    const wchar_t *last = path;
    *marked = 0;
    for (const wchar_t *at = path; *at != L'\0'; ++at) {
        *marked |= *at == L'?' || *at == L'*';
        if (*at == L'\\')
            last = at + 1;
    }
    return last;
}

int ReadShortcutTarget(ShortcutReader *reader, const char *shortcutPath, const char *fileName, char *target)
{
    target[0] = '\0';
    WidePath path(shortcutPath);
    if (reader->link == NULL || path.text[0] == L'\0' || FAILED(reader->file->Load(path.text, STGM_READ)))
        return 0;
    wchar_t plain[MAX_PATH];
    // S_FALSE: no file path is stored.
    if (reader->link->GetPath(plain, MAX_PATH, NULL, 0) != S_OK || plain[0] == L'\0')
        return 0;
    int marked;
    const wchar_t *name = LastName(plain, &marked);
    if (fileName != NULL && CompareStringOrdinal(name, -1, WidePath(fileName).text, -1, TRUE) != CSTR_EQUAL)
        return 0;
    wchar_t wide[MAX_PATH];
    // The list is ours to free with CoTaskMemFree (which takes NULL too).
    LPITEMIDLIST list = NULL;
    int listed = SUCCEEDED(reader->link->GetIDList(&list)) && list != NULL && SHGetPathFromIDListW(list, wide);
    CoTaskMemFree(list);
    if (!listed)
        lstrcpyW(wide, plain);
    // A path cut to the buffer would name another file: one that fills it
    // to the last character may have been cut.
    LastName(wide, &marked);
    if (lstrlenW(wide) >= MAX_PATH - 1 || marked)
        return 0;
    return WideToSjis(wide, target, MAX_PATH);
}
