// The file steps of the patch transaction: the operations on the folder's
// entries (a look, a rename, a removal, a file made fresh), each run as one
// step under the retry policy of step_retries.h.
#ifndef FILE_STEPS_FILE_STEPS_H
#define FILE_STEPS_FILE_STEPS_H

#include <windows.h>

#include "file_steps/step_folder.h"
#include "file_steps/step_retries.h"

// The error of a step whose entry is a folder where the patch needs a file:
// a folder (or a junction, a link to a folder) at one of the patch's names,
// which the patch never moves, removes or empties. Bit 29 marks a code of the
// application's own.
#define ERROR_FOLDER_IN_WAY 0x2000C32Fu

// Every file is a name directly in a step folder (step_folder.h): each step
// opens the entry itself (a link, a junction or a folder as what it is, never
// what it points at) and acts only through that handle, and only when it is
// a file that lies in the folder: ERROR_FOLDER_IN_WAY for a folder,
// ERROR_OUTSIDE_FOLDER for an entry that resolves anywhere else. Our names
// are ASCII.

// 1 when something is at name in folder.
int Present(const StepFolder *folder, const char *name);

// An existing file that can be renamed away: a file of the folder's own,
// not held open by another program. The error of an absent file without a
// step.
DWORD CheckReplaceable(int row, const StepFolder *folder, const char *name);
// ERROR_SUCCESS when nothing is at name or what is there is the folder's
// own entry; ERROR_OUTSIDE_FOLDER when it resolves anywhere else. Changes
// nothing, and is no step.
DWORD CheckOwnEntry(const StepFolder *folder, const char *name);
// The file at from becomes to; only restore steps replace an entry at to.
DWORD MoveStep(int step, int row, const StepFolder *folder, const char *from, const char *to);
// An empty marker file at name, made fresh.
DWORD MakeMarker(int row, const StepFolder *folder, const char *name);
// Removes the file at name, read-only or not (a link as a link); nothing
// (and no step) when nothing is there. A read-only file's bit is cleared for
// its removal only when the file has no other name (a hard link's twin
// elsewhere shares it): with another, the removal is refused
// (ERROR_ACCESS_DENIED) and the bit stays.
DWORD RemoveFile(int row, const StepFolder *folder, const char *name);
// A file made fresh at name for writing (never one that was there), open in
// *file with rights to rename and remove it; the caller closes it.
DWORD CreateFreshFile(int step, int row, const StepFolder *folder, const char *name, HANDLE *file);
// The open file, which is name in folder, becomes to, replacing an entry
// there only when replace is set.
DWORD RenameOpenFile(int step, int row, const StepFolder *folder, const char *name, HANDLE file, const char *to,
                     int replace);

#endif
