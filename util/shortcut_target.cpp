// ReadShortcutTarget (see shortcut_target.h). IShellLinkW::GetPath with no
// flags gives the stored path with environment variables expanded (a
// shortcut made with %ProgramFiles% in it names the real folder); it does
// not check that the path exists.
#include "util/shortcut_target.h"

#include <objbase.h>

#include "util/sjis_text.h"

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

int ReadShortcutTarget(ShortcutReader *reader, const char *shortcutPath, char *target)
{
    target[0] = '\0';
    if (reader->link == NULL)
        return 0;
    WidePath path(shortcutPath);
    if (path.text[0] == L'\0' || FAILED(reader->file->Load(path.text, STGM_READ)))
        return 0;
    wchar_t wide[MAX_PATH];
    wide[0] = L'\0';
    // S_FALSE: no file path is stored.
    if (reader->link->GetPath(wide, MAX_PATH, NULL, 0) != S_OK || wide[0] == L'\0')
        return 0;
    // A path cut to the buffer would name another file: one that fills it
    // to the last character may have been cut.
    if (lstrlenW(wide) >= MAX_PATH - 1)
        return 0;
    return WideToSjis(wide, target, MAX_PATH);
}
