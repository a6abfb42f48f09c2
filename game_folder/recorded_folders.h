// The folders Windows records for the game: the targets of its shortcuts in
// the Start menu's Programs folders (all users and the current user, with
// their subfolders) and on the desktops (all users and the current user),
// and its uninstall and App Paths entries in the registry
// (registry_records.h). A recorded folder counts only if the program is
// there now, and one folder counts once, however it is reached and spelt;
// nothing is guessed and nothing is changed.
#ifndef GAME_FOLDER_RECORDED_FOLDERS_H
#define GAME_FOLDER_RECORDED_FOLDERS_H

#include <windows.h>

#include <atomic>

// How many distinct folders holding the program came out of the records.
#define RECORDED_NONE 0
#define RECORDED_ONE 1
#define RECORDED_SEVERAL 2  // two or more: reading ends at the second

// Reads the records for programName ("vomel.exe"). With RECORDED_ONE,
// folder (260 bytes) receives that folder as the first record that led to
// it names it, made a full path with long names and ending in a backslash;
// otherwise folder is left as it was. Folders are told apart as the file
// system's objects (volume and file index), so case, short names, "." and
// "..", forward slashes, a link or junction to the folder and another drive
// letter for it make no second folder.
// Only this PC's own drives are looked at: a network path (\\server\...)
// or a path on a network drive counts for nothing and is never touched,
// for an offline share holds every look at it for the network's time-out,
// and an elevated installer would present the user's credentials to any
// host a record names. The thread's error mode has SEM_FAILCRITICALERRORS
// meanwhile, so an empty disc or card drive answers at once instead of
// asking for a disk.
// stop, when not NULL, is looked at before every shortcut, folder and
// registry entry: once it is nonzero the reading ends and the result is
// RECORDED_NONE. Initialises COM on the calling thread for its own use and
// leaves it, and the error mode, as they were. Takes a while on a crowded
// Start menu (every shortcut is read): run it off a window's thread.
int FindRecordedFolder(const char *programName, char *folder, const std::atomic<LONG> *stop);

// A test seam: when set, called on the reading thread with each full path
// right before it is first looked at on disk; 0 makes it count as absent
// without a look. NULL in the installer.
typedef int (*RecordProbeHook)(const wchar_t *path);
extern RecordProbeHook RecordProbeSeam;

#endif
