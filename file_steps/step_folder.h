// A folder the patch works in: the game's folder, or the user's VirtualStore
// mirror of it. It is resolved to its final path once, when the patch
// starts, and held open until the patch ends (without sharing its removal,
// so on Windows it cannot be renamed or replaced meanwhile). Every file the
// patch touches is a name directly in one of these folders. A step opens the
// file without following a link and goes on only when the file's own final
// path, read from the handle, lies directly in the resolved folder: neither a
// link planted at one of the names nor a folder swapped for a junction
// during the patch can send a write, a rename or a removal anywhere else. A
// game folder that is itself a link to where the game really lives resolves
// to that real folder and is patched there.
#ifndef FILE_STEPS_STEP_FOLDER_H
#define FILE_STEPS_STEP_FOLDER_H

#include <windows.h>

// The error of a step whose file resolves outside its folder (a link planted
// at the name, or a folder swapped during the patch). Bit 29 marks a code of
// the application's own, which no system call returns.
#define ERROR_OUTSIDE_FOLDER 0x2000C32Du

// The room for a step folder's path and for a path in it: the user's
// VirtualStore mirror of a game folder of 259 characters lies below the
// profile (itself up to 259) and may be longer than MAX_PATH, which the
// game's own redirected writes are not bound by; this holds the longest.
// Such paths go to the platform in the "\\?\" form.
#define STEP_PATH_CHARS (3 * MAX_PATH)

struct StepFolder {
    HANDLE handle;                     // INVALID_HANDLE_VALUE when not open
    wchar_t path[STEP_PATH_CHARS];     // the final path, "C:\..." or "\\server\share\...", no trailing backslash
    wchar_t onVolume[STEP_PATH_CHARS]; // its path on its volume, as the handle names it: "\Games\..."; empty: not needed
    DWORD volume;                      // with index: its volume's serial number
    ULARGE_INTEGER index;              // its file index on that volume; 0: neither read, not needed
};

// An unopened folder.
void ClearStepFolder(StepFolder *folder);
// Opens and resolves the folder at path (with or without a trailing
// backslash; of any length below STEP_PATH_CHARS). ERROR_SUCCESS, or the error (ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when there is no such folder); folder stays unopened
// then. A name that is a file, not a folder, gives ERROR_DIRECTORY.
DWORD OpenStepFolder(StepFolder *folder, const wchar_t *path);
// Closes an open folder; nothing for an unopened one.
void CloseStepFolder(StepFolder *folder);
int StepFolderOpen(const StepFolder *folder);

// folder's path, a backslash and name into out (STEP_PATH_CHARS
// characters), in the "\\?\" form when it is MAX_PATH characters or longer;
// 0 when it does not fit, out then empty.
int EntryPath(const StepFolder *folder, const char *name, wchar_t *out);
// 1 when the file open as file (with FILE_READ_ATTRIBUTES) is, right now,
// an entry directly in folder: its final path one name below the folder's;
// where the platform gives no final path, on the folder's volume, named one
// name below the folder there, with the folder at that name the very one
// held (its file index), so that no link on the way led elsewhere.
int IsEntryOf(const StepFolder *folder, HANDLE file);
// 1 when inner (open) lies anywhere below folder (open), by their paths.
int LiesBelow(const StepFolder *folder, const StepFolder *inner);

// A test seam: when set, the platform is taken to give no final path (as
// some RAM-disk drivers do not), so every folder and file is judged by its
// volume, name and file index. 0 in the installer.
extern int NoFinalPaths;

#endif
