// VisitRegistryRecords (see registry_records.h). The values are read as
// UTF-16 and converted with code page 932 at the end, like every path the
// installer takes from the platform. A 32-bit process on 32-bit Windows
// has one registry view, and there the view flags are ignored; it is read
// once.
#include "app/registry_records.h"

#include <windows.h>

#include "util/sjis_text.h"

static const wchar_t UninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
static const wchar_t AppPathsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A root and the registry view it is read in.
struct RecordRoot {
    HKEY root;
    REGSAM view;
};

// The roots to read: HKCU, then HKLM in each view this system has.
static int RecordRoots(RecordRoot *roots)
{
    BOOL wow64 = FALSE;
    int count = 0;
    roots[count].root = HKEY_CURRENT_USER;
    roots[count++].view = 0;
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        roots[count].root = HKEY_LOCAL_MACHINE;
        roots[count++].view = KEY_WOW64_64KEY;
    }
    roots[count].root = HKEY_LOCAL_MACHINE;
    roots[count++].view = KEY_WOW64_32KEY;
    return count;
}

// The string value name of key (NULL: the default value) into value
// (MAX_PATH characters): REG_SZ as it is, REG_EXPAND_SZ expanded. 0 when
// it is missing, of another type, empty, or does not fit.
static int ReadPathValue(HKEY key, const wchar_t *name, wchar_t *value)
{
    wchar_t raw[MAX_PATH];
    DWORD type = 0;
    // One character kept for a terminator the value may lack.
    DWORD bytes = sizeof(raw) - sizeof(raw[0]);
    if (RegQueryValueExW(key, name, NULL, &type, (BYTE *)raw, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    raw[bytes / sizeof(raw[0])] = L'\0';
    if (type == REG_SZ) {
        lstrcpyW(value, raw);
    } else {
        DWORD length = ExpandEnvironmentStringsW(raw, value, MAX_PATH);
        if (length == 0 || length > MAX_PATH)
            return 0;
    }
    return value[0] != L'\0';
}

// The length of path[0..length) without the spaces at its end.
static int TrimEnd(const wchar_t *path, int length)
{
    while (length > 0 && path[length - 1] == L' ')
        --length;
    return length;
}

// Removes what surrounds a path in these values: spaces, one pair of
// quotes, and with iconIndex a trailing ",N" (DisplayIcon's icon index,
// possibly negative). None of these characters can be part of a two-byte
// Shift-JIS character once converted, and the work is done in UTF-16.
static void CleanPath(wchar_t *path, int iconIndex)
{
    int length = TrimEnd(path, lstrlenW(path));
    if (iconIndex) {
        int at = length;
        while (at > 0 && path[at - 1] >= L'0' && path[at - 1] <= L'9')
            --at;
        if (at > 0 && at < length && path[at - 1] == L'-')
            --at;
        at = TrimEnd(path, at);
        if (at > 0 && at < length && path[at - 1] == L',')
            length = TrimEnd(path, at - 1);
    }
    int start = 0;
    while (start < length && path[start] == L' ')
        ++start;
    if (start < length && path[start] == L'"') {
        // Up to the closing quote; anything after it is not the path.
        ++start;
        int close = start;
        while (close < length && path[close] != L'"')
            ++close;
        length = close;
    }
    MoveMemory(path, path + start, (length - start) * sizeof(path[0]));
    path[length - start] = L'\0';
}

// Cleans value and hands it to the visitor in Shift-JIS. 0 when the
// visitor ends the reading.
static int VisitValue(wchar_t *value, int kind, RecordVisitor visit, void *context)
{
    CleanPath(value, kind == RECORD_PROGRAM);
    char path[MAX_PATH];
    if (value[0] == L'\0' || !WideToSjis(value, path, MAX_PATH))
        return 1;
    return visit(context, path, kind);
}

// The uninstall entries below root in its view. 0 when the visitor ends
// the reading.
static int VisitUninstallEntries(const RecordRoot *root, RecordVisitor visit, void *context)
{
    HKEY entries;
    if (RegOpenKeyExW(root->root, UninstallKey, 0, KEY_ENUMERATE_SUB_KEYS | root->view, &entries) != ERROR_SUCCESS)
        return 1;
    int going = 1;
    for (DWORD index = 0; going; ++index) {
        // A key name has at most 255 characters.
        wchar_t name[256];
        DWORD nameLength = sizeof(name) / sizeof(name[0]);
        LONG status = RegEnumKeyExW(entries, index, name, &nameLength, NULL, NULL, NULL, NULL);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        HKEY entry;
        if (status != ERROR_SUCCESS ||
            RegOpenKeyExW(entries, name, 0, KEY_QUERY_VALUE | root->view, &entry) != ERROR_SUCCESS)
            continue;
        wchar_t value[MAX_PATH];
        if (ReadPathValue(entry, L"InstallLocation", value))
            going = VisitValue(value, RECORD_FOLDER, visit, context);
        if (going && ReadPathValue(entry, L"DisplayIcon", value))
            going = VisitValue(value, RECORD_PROGRAM, visit, context);
        RegCloseKey(entry);
    }
    RegCloseKey(entries);
    return going;
}

// App Paths\<programName> below root in its view.
static int VisitAppPath(const RecordRoot *root, const wchar_t *keyName, RecordVisitor visit, void *context)
{
    HKEY key;
    if (RegOpenKeyExW(root->root, keyName, 0, KEY_QUERY_VALUE | root->view, &key) != ERROR_SUCCESS)
        return 1;
    wchar_t value[MAX_PATH];
    int going = 1;
    if (ReadPathValue(key, NULL, value))
        going = VisitValue(value, RECORD_PROGRAM, visit, context);
    RegCloseKey(key);
    return going;
}

int VisitRegistryRecords(const char *programName, RecordVisitor visit, void *context)
{
    wchar_t keyName[MAX_PATH];
    wchar_t wideName[MAX_PATH];
    if (!SjisToWide(programName, wideName, MAX_PATH) ||
        lstrlenW(AppPathsKey) + lstrlenW(wideName) >= (int)(sizeof(keyName) / sizeof(keyName[0])))
        return 1;
    lstrcpyW(keyName, AppPathsKey);
    lstrcatW(keyName, wideName);
    RecordRoot roots[3];
    int rootCount = RecordRoots(roots);
    for (int i = 0; i < rootCount; ++i)
        if (!VisitUninstallEntries(&roots[i], visit, context))
            return 0;
    for (int i = 0; i < rootCount; ++i)
        if (!VisitAppPath(&roots[i], keyName, visit, context))
            return 0;
    return 1;
}
