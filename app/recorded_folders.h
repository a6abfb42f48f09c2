// The folders Windows records for the game: the targets of its shortcuts in
// the Start menu's Programs folders (all users and the current user, with
// their subfolders) and on the desktops (all users and the current user),
// and its uninstall and App Paths entries in the registry
// (registry_records.h). A recorded folder counts only if the program is
// there now, and one folder reached by several routes counts once; nothing
// is guessed and nothing is changed.
#ifndef APP_RECORDED_FOLDERS_H
#define APP_RECORDED_FOLDERS_H

#include <windows.h>

#include <atomic>

// How many distinct folders holding the program came out of the records.
#define RECORDED_NONE 0
#define RECORDED_ONE 1
#define RECORDED_SEVERAL 2  // two or more: reading ends at the second

// Reads the records for programName ("vomel.exe"). With RECORDED_ONE,
// folder (260 bytes) receives that folder, ending in a backslash, with its
// long name; otherwise folder is left as it was. stop, when not NULL, is
// looked at before every shortcut, folder and registry entry: once it is
// nonzero the reading ends and the result is RECORDED_NONE. Initialises COM on the
// calling thread for its own use and leaves it as it was. Takes a while on
// a crowded Start menu (every shortcut is read): run it off a window's
// thread.
int FindRecordedFolder(const char *programName, char *folder, const std::atomic<LONG> *stop);

#endif
