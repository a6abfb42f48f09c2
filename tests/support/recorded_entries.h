// Shortcuts and registry entries that a test makes where Windows records an
// installed program (the Start menu, the desktops, the uninstall and App
// Paths keys), removed again when the object goes away, also after a failed
// assertion: nothing is left in the prefix to change where another test's
// installer finds the game. Paths and texts are Shift-JIS, reaching the
// platform through the W calls with code page 932 (wide_text.h).
#ifndef TESTS_SUPPORT_RECORDED_ENTRIES_H
#define TESTS_SUPPORT_RECORDED_ENTRIES_H

#include <windows.h>

#include <string>
#include <vector>

// Software\Microsoft\Windows\CurrentVersion\ plus "Uninstall" or
// "App Paths", for the registry calls below.
extern const char UninstallKey[];
extern const char AppPathsKey[];

// The special folder csidl (a CSIDL_ value) without a trailing backslash;
// empty when the system has none.
std::string ShellFolderPath(int csidl);

// Writes a shortcut to target (empty: to the computer folder, storing no
// file path) at path, through IShellLinkW. 1 on success.
int WriteShortcut(const std::string &path, const std::string &target);
// The same with a target Shift-JIS may not hold.
int WriteShortcutWide(const std::string &path, const std::wstring &target);

class RecordedEntries {
public:
    RecordedEntries() {}
    ~RecordedEntries() { RemoveAll(); }

    // A shortcut to target at relative (a .lnk path below the special
    // folder csidl, such as "ころもり\\ころもり.lnk"), made through
    // IShellLinkW; the folders it needs are made and removed again. An empty
    // target makes a shortcut that stores no file path (to the computer
    // folder), like an installer's advertised shortcut. A file already at
    // that place (left by a run that died) is replaced. 1 on success.
    int AddShortcut(int csidl, const std::string &relative, const std::string &target);
    // The same at a full path that Shift-JIS may not hold (its folder must
    // exist), and a folder for shortcuts at such a path, made afresh.
    int AddShortcutAt(const std::wstring &path, const std::wstring &target);
    int AddFolderAt(const std::wstring &path);
    // Sets value name (NULL: the default value) of key below root in view
    // (0, KEY_WOW64_32KEY or KEY_WOW64_64KEY) to text, as type (REG_SZ or
    // REG_EXPAND_SZ). The keys it makes are removed again; a key left by a
    // run that died is removed first, so subkey names should be the test's own.
    int SetValue(HKEY root, REGSAM view, const std::string &key, const char *name, const std::string &text,
                 DWORD type = REG_SZ);
    // Removes everything made, newest first; 1 when all of it is gone.
    int RemoveAll();

private:
    RecordedEntries(const RecordedEntries &) = delete;
    RecordedEntries &operator=(const RecordedEntries &) = delete;
    struct MadeKey {
        HKEY root;
        REGSAM view;
        std::wstring path;
    };
    std::vector<std::wstring> madePaths;  // shortcuts and their folders, in the order made
    std::vector<MadeKey> madeKeys;       // keys, in the order made
};

#endif
