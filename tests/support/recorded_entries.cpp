// Shortcuts and registry entries for the tests (see recorded_entries.h).
// A shortcut is written through IPersistStream into memory and then to its
// file, rather than through IPersistFile::Save: Wine starts its menu
// builder for every shortcut saved to a file (even a disabled one costs
// milliseconds), and a test that makes 600 shortcuts would wait for it.
// The bytes are the same.
#include "tests/support/recorded_entries.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "helpers/dbcs_search.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"

const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char AppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

static const CLSID ShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::string ShellFolderPath(int csidl)
{
    wchar_t wide[MAX_PATH];
    if (FAILED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, wide)))
        return std::string();
    return Sjis(wide);
}

// The bytes of a shortcut to target (empty: the computer folder); empty
// when the shell cannot make it.
static std::string ShortcutBytes(const std::wstring &target)
{
    std::string bytes;
    HRESULT com = CoInitialize(NULL);
    IShellLinkW *link = NULL;
    IPersistStream *persist = NULL;
    IStream *stream = NULL;
    LPITEMIDLIST computer = NULL;
    if (SUCCEEDED(CoCreateInstance(ShellLinkClass, NULL, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkW),
                                   (void **)&link))) {
        HRESULT set = E_FAIL;
        if (!target.empty())
            set = link->SetPath(target.c_str());
        else if (SUCCEEDED(SHGetSpecialFolderLocation(NULL, CSIDL_DRIVES, &computer)))
            set = link->SetIDList(computer);
        if (SUCCEEDED(set) && SUCCEEDED(link->QueryInterface(__uuidof(IPersistStream), (void **)&persist)) &&
            SUCCEEDED(CreateStreamOnHGlobal(NULL, TRUE, &stream)) && SUCCEEDED(persist->Save(stream, TRUE))) {
            HGLOBAL memory = NULL;
            if (SUCCEEDED(GetHGlobalFromStream(stream, &memory))) {
                STATSTG stat;
                if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
                    const char *data = (const char *)GlobalLock(memory);
                    if (data != NULL)
                        bytes.assign(data, (size_t)stat.cbSize.QuadPart);
                    GlobalUnlock(memory);
                }
            }
        }
    }
    if (computer != NULL)
        CoTaskMemFree(computer);
    if (stream != NULL)
        stream->Release();
    if (persist != NULL)
        persist->Release();
    if (link != NULL)
        link->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return bytes;
}

int WriteShortcutWide(const std::string &path, const std::wstring &target)
{
    std::string bytes = ShortcutBytes(target);
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

int WriteShortcut(const std::string &path, const std::string &target)
{
    return WriteShortcutWide(path, Wide(target));
}

int RecordedEntries::AddShortcutAt(const std::wstring &path, const std::wstring &target)
{
    std::string bytes = ShortcutBytes(target);
    if (bytes.empty())
        return 0;
    madePaths.push_back(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    BOOL wrote = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
    return wrote && written == bytes.size();
}

int RecordedEntries::AddFolderAt(const std::wstring &path)
{
    RemoveTreeWide(path);
    if (!CreateDirectoryW(path.c_str(), NULL))
        return 0;
    madePaths.push_back(path);
    return 1;
}

int RecordedEntries::AddShortcut(int csidl, const std::string &relative, const std::string &target)
{
    std::string base = ShellFolderPath(csidl);
    if (base.empty())
        return 0;
    // Each folder of relative that is not there yet, then the shortcut.
    std::string path = base;
    const char *rest = relative.c_str();
    for (const char *slash = FindCharDbcs(rest, '\\'); slash != NULL; slash = FindCharDbcs(rest, '\\')) {
        path += "\\" + std::string(rest, slash - rest);
        rest = slash + 1;
        if (!PathPresent(path) && !AddFolderAt(Wide(path)))
            return 0;
    }
    return AddShortcutAt(Wide(path + "\\" + rest), Wide(target));
}

int RecordedEntries::SetValue(HKEY root, REGSAM view, const std::string &key, const char *name,
                              const std::string &text, DWORD type)
{
    std::wstring wideKey = Wide(key);
    HKEY opened = NULL;
    // The keys of the path one by one, so that each one made is known.
    size_t start = 0;
    for (;;) {
        size_t end = wideKey.find(L'\\', start);
        std::wstring path = wideKey.substr(0, end);
        DWORD disposition = 0;
        HKEY next = NULL;
        if (end == std::wstring::npos) {
            // The key the value goes into: made afresh when this object did
            // not make it, so nothing of a run that died stays in it.
            int ours = 0;
            for (const MadeKey &made : madeKeys)
                ours |= made.root == root && made.view == view && made.path == path;
            if (!ours)
                RegDeleteKeyExW(root, path.c_str(), view, 0);
        }
        if (RegCreateKeyExW(root, path.c_str(), 0, NULL, 0, KEY_SET_VALUE | view, NULL, &next, &disposition) !=
            ERROR_SUCCESS)
            return 0;
        if (disposition == REG_CREATED_NEW_KEY)
            madeKeys.push_back(MadeKey{root, view, path});
        if (end == std::wstring::npos) {
            opened = next;
            break;
        }
        RegCloseKey(next);
        start = end + 1;
    }
    std::wstring value = Wide(text);
    LONG status = RegSetValueExW(opened, name ? Wide(name).c_str() : NULL, 0, type, (const BYTE *)value.c_str(),
                                 (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

int RecordedEntries::RemoveAll()
{
    int all = 1;
    for (size_t i = madePaths.size(); i-- > 0;)
        all &= RemoveTreeWide(madePaths[i]);
    for (size_t i = madeKeys.size(); i-- > 0;)
        all &= RegDeleteKeyExW(madeKeys[i].root, madeKeys[i].path.c_str(), madeKeys[i].view, 0) == ERROR_SUCCESS;
    madePaths.clear();
    madeKeys.clear();
    return all;
}
