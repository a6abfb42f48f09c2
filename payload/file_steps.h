// The file steps of the patch transaction, each one platform call that either
// happens or not, tried again while another program holds the file for a
// moment (a virus scanner, an indexer), with a seam for the tests around
// every one of them. Every change the transaction (and the copier staging
// its payloads) makes to the folder is one of these steps, so a test that
// records the steps sees the whole sequence.
//
// Two kinds of step answer a cancelled patch (the close box) differently.
// Forward steps, which take the patch further, fail at once from then on,
// so a commit under way turns back at its next step. Steps that put the old
// files back or remove what is ours keep every try, so a rollback is not
// cut short by the very request that set it off.
#ifndef PAYLOAD_FILE_STEPS_H
#define PAYLOAD_FILE_STEPS_H

#include <windows.h>

#include "payload/step_folder.h"

// The error of a step whose entry is a folder where the patch needs a file:
// a folder (or a junction, a link to a folder) at one of the patch's names,
// which the patch never moves, removes or empties. Bit 29 marks a code of the
// application's own.
#define ERROR_FOLDER_IN_WAY 0x2000C32Fu

// A held file is tried this often, this far apart, before its error counts.
// Only another program's hold is waited for (a sharing or lock violation, or
// a removal pending until that program lets go); a permission is not.
#define LOCK_TRIES 4
#define LOCK_RETRY_DELAY_MS 1000

// Every step that looks at or changes the folder or its VirtualStore mirror.
enum TransactionStep {
    STEP_CHECK_TARGET,    // the pre-flight look at an existing target or mirror copy
    STEP_STAGE,           // the copier creates <target>~new~new
    STEP_STAGED,          // <target>~new~new, written in full, becomes <target>~new
    STEP_MIRROR_ASIDE,    // the user's VirtualStore copy becomes <copy>~old
    STEP_SET_ASIDE,       // the old file becomes <target>~old
    STEP_MARK_ABSENT,     // <target>~none is made: there was no old file
    STEP_PLACE,           // <target>~new becomes <target>
    STEP_RESTORE,         // a rollback puts <target>~old back
    STEP_MIRROR_RESTORE,  // a rollback puts <copy>~old back
    STEP_REMOVE,          // a file of ours, or a new file where there was none, goes
    STEP_KINDS
};

// 1 for the steps that keep every try after a cancel (the rollback's).
int StepKeepsWaiting(int step);

// A test seam: when set, called before each try of a step with the step, the
// row (-1 for the copier's steps), the file acted on and the try about to be
// made (1 for the first); a result other than ERROR_SUCCESS makes that try
// fail with that error without doing it. Called once more with tries 0
// right after the step has succeeded (the result is ignored). NULL in the
// installer.
typedef DWORD (*TransactionStepHook)(int step, int row, const wchar_t *path, int tries);
extern TransactionStepHook TransactionHook;
// The time between two tries of a held file: LOCK_RETRY_DELAY_MS. A test
// that goes through hundreds of held files shortens it; nothing else
// changes it.
extern DWORD LockRetryDelayMs;

// The waits between tries can be cut short for a cancelled patch.
// PrepareRetryWaits makes that possible; call it on the thread that starts
// the transaction's work, before any thread may wait. Without it the waits
// are plain sleeps and nothing is cancelled.
void PrepareRetryWaits(void);
// From now on every forward step fails at once with ERROR_CANCELLED (a wait
// under way included), so work still running turns back within one step.
// Not undone: the patch is ending.
void CancelTransaction(void);
int TransactionCancelled(void);

// Every file is a name directly in a step folder (step_folder.h): each step
// opens the entry itself (a link, a junction or a folder as what it is, never
// what it points at) and acts only through that handle, and only when it is
// a file that lies in the folder: ERROR_FOLDER_IN_WAY for a folder,
// ERROR_OUTSIDE_FOLDER for an entry that resolves anywhere else. Our names
// are ASCII.

// 1 when something is at name in folder.
int Present(const StepFolder *folder, const char *name);

// One try of a step on the file at path (name in folder); ERROR_SUCCESS or
// the error.
typedef DWORD (*StepAttempt)(const StepFolder *folder, const wchar_t *path, void *context);
// Runs attempt as step on name: the seam around each try, a held file tried
// up to LOCK_TRIES times, the cancel as above. ERROR_SUCCESS or the last
// error.
DWORD RunStep(int step, int row, const StepFolder *folder, const char *name, StepAttempt attempt, void *context);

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
