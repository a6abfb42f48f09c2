// The retry policy of the file steps: every step the transaction (and the
// copier staging its payloads) makes in the folder is one platform call that
// either happens or not, tried again while another program holds the file
// for a moment (a virus scanner, an indexer), with a seam for the tests
// around every try. A test that records the steps sees the whole sequence.
//
// Two kinds of step answer a cancelled patch (the close box) differently.
// Forward steps, which take the patch further, fail at once from then on,
// so a commit under way turns back at its next step. Steps that put the old
// files back or remove what is ours keep every try, so a rollback is not
// cut short by the very request that set it off.
#ifndef FILE_STEPS_STEP_RETRIES_H
#define FILE_STEPS_STEP_RETRIES_H

#include <windows.h>

#include "file_steps/step_folder.h"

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

// One try of a step on the file at path (name in folder); ERROR_SUCCESS or
// the error.
typedef DWORD (*StepAttempt)(const StepFolder *folder, const wchar_t *path, void *context);
// Runs attempt as step on name: the seam around each try, a held file tried
// up to LOCK_TRIES times, the cancel as above. ERROR_SUCCESS or the last
// error.
DWORD RunStep(int step, int row, const StepFolder *folder, const char *name, StepAttempt attempt, void *context);

#endif
