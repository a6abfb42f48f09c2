// The retry policy of the file steps (see step_retries.h). Each try is one
// platform call through the step's attempt; what fails for another
// program's hold is tried again after a wait that the patch's cancel can cut
// short.
#include "file_steps/step_retries.h"

// The status behind the thread's last error: ERROR_ACCESS_DENIED stands for
// a removal still pending (another program has the removed file open) as
// well as for a permission. ntdll is in every process before the program.
extern "C" __declspec(dllimport) LONG NTAPI RtlGetLastNtStatus(void);
#define STATUS_DELETE_PENDING ((LONG)0xC0000056)

TransactionStepHook TransactionHook = NULL;
DWORD LockRetryDelayMs = LOCK_RETRY_DELAY_MS;

// Manual-reset, so that once set every later wait ends at once too. Made on
// the starting thread before any thread that could wait on it exists.
static HANDLE CancelEvent = NULL;

void PrepareRetryWaits(void)
{
    if (CancelEvent == NULL)
        CancelEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
}

void CancelTransaction(void)
{
    PrepareRetryWaits();
    if (CancelEvent != NULL)
        SetEvent(CancelEvent);
}

int TransactionCancelled(void)
{
    return CancelEvent != NULL && WaitForSingleObject(CancelEvent, 0) == WAIT_OBJECT_0;
}

int StepKeepsWaiting(int step)
{
    return step == STEP_RESTORE || step == STEP_MIRROR_RESTORE || step == STEP_REMOVE;
}

// The wait between two tries of a held file: 1 after the delay, 0 at once
// when a forward step's patch is cancelled (before or during the wait).
static int WaitBeforeRetry(int keepsWaiting)
{
    if (keepsWaiting || CancelEvent == NULL) {
        Sleep(LockRetryDelayMs);
        return 1;
    }
    DWORD wait = WaitForSingleObject(CancelEvent, LockRetryDelayMs);
    if (wait == WAIT_OBJECT_0)
        return 0;
    if (wait != WAIT_TIMEOUT)
        Sleep(LockRetryDelayMs);
    return 1;
}

// Another program's hold, which ends when it lets go: read right after the
// failing call, while the thread's status is still that call's.
static int IsLockError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (error == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == STATUS_DELETE_PENDING);
}


DWORD RunStep(int step, int row, const StepFolder *folder, const char *name, StepAttempt attempt, void *context)
{
    wchar_t path[STEP_PATH_CHARS];
    if (!EntryPath(folder, name, path))
        return ERROR_FILENAME_EXCED_RANGE;
    int keepsWaiting = StepKeepsWaiting(step);
    for (int tries = 1;; ++tries) {
        DWORD error = TransactionHook != NULL ? TransactionHook(step, row, path, tries) : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS && !keepsWaiting && TransactionCancelled())
            error = ERROR_CANCELLED;
        if (error == ERROR_SUCCESS)
            error = attempt(folder, path, context);
        if (error == ERROR_SUCCESS) {
            if (TransactionHook != NULL)
                TransactionHook(step, row, path, 0);
            return ERROR_SUCCESS;
        }
        if (!IsLockError(error) || tries >= LOCK_TRIES || !WaitBeforeRetry(keepsWaiting))
            return error;
    }
}
