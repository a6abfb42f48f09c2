// The file steps of the patch transaction, each one platform call that either
// happens or not, tried again while another program holds the file for a
// moment (a virus scanner, an indexer), with a seam for the tests.
#ifndef PAYLOAD_FILE_STEPS_H
#define PAYLOAD_FILE_STEPS_H

#include <windows.h>

// A held file is tried this often, this far apart, before its error counts.
#define LOCK_TRIES 4
#define LOCK_RETRY_DELAY_MS 1000

// Steps that change the folder, for TransactionHook.
enum TransactionStep {
    STEP_CHECK_TARGET,  // the pre-flight look at an existing target
    STEP_SET_ASIDE,     // the old file becomes <target>~old (or ~none is made)
    STEP_PLACE,         // <target>~new becomes <target>
    STEP_RESTORE,       // a rollback puts <target>~old back
    STEP_MIRROR_ASIDE,  // the user's VirtualStore copy becomes <copy>~old
    STEP_MIRROR_RESTORE,  // a rollback puts <copy>~old back
};

// A test seam: when set, it is called before each attempt of a step with the
// step and the row; a result other than ERROR_SUCCESS makes that attempt
// fail with that error without doing it. NULL in the installer.
typedef DWORD (*TransactionStepHook)(int step, int row);
extern TransactionStepHook TransactionHook;

// The waits between tries can be cut short for the end of the process.
// PrepareRetryWaits makes that possible; call it on the thread that starts
// the transaction's work, before any thread may wait. Without it the waits
// are plain sleeps.
void PrepareRetryWaits(void);
// Every wait between tries, the one under way included, ends at once from
// now on, so work still running ends within one file step (the rest of a
// commit then rolls back). Not undone.
void AbortTransactionWaits(void);
// The wait between two tries of a locked file, on any thread: 1 after ms,
// 0 at once when the waits have been aborted.
int WaitBeforeRetry(DWORD ms);

// 1 when something is at path.
int Present(const char *path);

// Each of these tries its step on path up to LOCK_TRIES times while the
// error is one of a held file; ERROR_SUCCESS or the last error. row goes to
// the seam.
// An existing file that can be renamed away: a file, not held open by
// another program.
DWORD CheckReplaceable(int row, const char *path);
// path becomes other; restore steps replace an existing other.
DWORD MoveStep(int step, int row, const char *path, const char *other);
// An empty marker file at path.
DWORD MakeMarker(int step, int row, const char *path);
// Removes path if it is there, read-only or not. Not a seam step.
DWORD RemoveFile(int row, const char *path);

#endif
