// VisitRegistryRecords (see registry_records.h). The values are read as
// UTF-16 and converted with code page 932 at the end, like every path the
// installer takes from the platform. A 32-bit process on 32-bit Windows
// has one registry view, where the view flags mean nothing: HKLM is read
// once there.
#include "game_folder/registry_records.h"

#include "win32/sjis_text.h"

static const wchar_t VersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";

// The roots read and the view of each: HKCU, then HKLM in its 64-bit view
// (on 64-bit Windows only) and in its 32-bit one.
static const HKEY Roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE};
static const REGSAM Views[] = {0, KEY_WOW64_64KEY, KEY_WOW64_32KEY};
static const int RootCount = sizeof(Roots) / sizeof(Roots[0]);

// The string value name (NULL: the default value) of key's subkey (NULL:
// of key itself) into value (MAX_PATH characters): REG_SZ as it is,
// REG_EXPAND_SZ expanded (RegGetValueW does both, and ends the text). 0
// when it is missing, of another type, empty, or does not fit.
static int ReadPathValue(HKEY key, const wchar_t *subkey, const wchar_t *name, wchar_t *value)
{
    DWORD bytes = MAX_PATH * sizeof(value[0]);
    return RegGetValueW(key, subkey, name, RRF_RT_REG_SZ, NULL, value, &bytes) == ERROR_SUCCESS && value[0] != L'\0';
}

// The length of path[0..length) without the spaces at its end.
static int TrimEnd(const wchar_t *path, int length)
{
    while (length > 0 && path[length - 1] == L' ')
        --length;
    return length;
}

// The path in value without what surrounds it there: spaces, one pair of
// quotes, and with iconIndex a trailing ",N" (DisplayIcon's icon index,
// possibly negative). value is cut in place; the result points into it.
// None of these characters can be part of a two-byte Shift-JIS character
// once converted, and the work is done in UTF-16.
static wchar_t *CleanPath(wchar_t *value, int iconIndex)
{
    int length = TrimEnd(value, lstrlenW(value));
    if (iconIndex) {
        int at = length;
        while (at > 0 && value[at - 1] >= L'0' && value[at - 1] <= L'9')
            --at;
        if (at > 0 && at < length && value[at - 1] == L'-')
            --at;
        at = TrimEnd(value, at);
        if (at > 0 && at < length && value[at - 1] == L',')
            length = TrimEnd(value, at - 1);
    }
    value[length] = L'\0';
    while (*value == L' ')
        ++value;
    if (*value == L'"') {
        // Up to the closing quote; anything after it is not the path.
        ++value;
        for (wchar_t *at = value; *at != L'\0'; ++at)
            if (*at == L'"')
                *at = L'\0';
    }
    return value;
}

// Cleans value and hands it to the visitor in Shift-JIS. 0 when the
// visitor ends the reading.
static int VisitValue(wchar_t *value, int kind, RecordVisitor visit, void *context)
{
    const wchar_t *path = CleanPath(value, kind == RECORD_PROGRAM);
    char converted[MAX_PATH];
    if (path[0] == L'\0' || !WideToSjis(path, converted, MAX_PATH))
        return 1;
    return visit(context, converted, kind);
}

static int Stopped(const std::atomic<LONG> *stop)
{
    return stop != NULL && stop->load() != 0;
}

// The uninstall entries and the App Paths entry of programName below a
// CurrentVersion key opened in view. 0 when the visitor or a stop ends the
// reading.
static int VisitVersionKey(HKEY version, REGSAM view, const wchar_t *programName, RecordVisitor visit,
                           void *context, const std::atomic<LONG> *stop)
{
    int going = 1;
    wchar_t value[MAX_PATH];
    HKEY entries;
    if (RegOpenKeyExW(version, L"Uninstall", 0, KEY_READ | view, &entries) == ERROR_SUCCESS) {
        for (DWORD index = 0; going && !Stopped(stop); ++index) {
            // A key name has at most 255 characters.
            wchar_t name[256];
            DWORD nameLength = ARRAYSIZE(name);
            // ERROR_NO_MORE_ITEMS, or a key deleted under the walk (an
            // uninstaller, a registry cleaner), which answers every index
            // with an error: going on to the next would never end.
            if (RegEnumKeyExW(entries, index, name, &nameLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
                break;
            HKEY entry;
            if (RegOpenKeyExW(entries, name, 0, KEY_READ | view, &entry) != ERROR_SUCCESS)
                continue;
            if (ReadPathValue(entry, NULL, L"InstallLocation", value))
                going = VisitValue(value, RECORD_FOLDER, visit, context);
            if (going && ReadPathValue(entry, NULL, L"DisplayIcon", value))
                going = VisitValue(value, RECORD_PROGRAM, visit, context);
            RegCloseKey(entry);
        }
        RegCloseKey(entries);
    }
    going = going && !Stopped(stop);
    HKEY appPaths;
    if (going && RegOpenKeyExW(version, L"App Paths", 0, KEY_READ | view, &appPaths) == ERROR_SUCCESS) {
        if (ReadPathValue(appPaths, programName, NULL, value))
            going = VisitValue(value, RECORD_PROGRAM, visit, context);
        RegCloseKey(appPaths);
    }
    return going;
}

int VisitRegistryRecords(const char *programName, RecordVisitor visit, void *context,
                         const std::atomic<LONG> *stop)
{
    WidePath name(programName);
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    int going = name.text[0] != L'\0';
    for (int i = 0; going && i < RootCount; ++i) {
        HKEY version;
        if ((Views[i] == KEY_WOW64_64KEY && !wow64) ||
            RegOpenKeyExW(Roots[i], VersionKey, 0, KEY_READ | Views[i], &version) != ERROR_SUCCESS)
            continue;
        going = VisitVersionKey(version, Views[i], name.text, visit, context, stop);
        RegCloseKey(version);
    }
    return going;
}
