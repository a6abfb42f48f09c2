// The transaction's file steps (see file_steps.h). Renames within the folder
// do the work, so nothing is copied twice. Files of ours are removed with
// their read-only bit cleared first, as Windows refuses to delete a
// read-only file.
#include "payload/file_steps.h"

#include "util/sjis_text.h"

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

// GetLastError, or fallback when the failing call left no code.
static DWORD LastErrorOr(DWORD fallback)
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

static int IsLockError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

int Present(const char *path)
{
    return GetFileAttributesW(WidePath(path).text) != INVALID_FILE_ATTRIBUTES;
}

DWORD RunStep(int step, int row, const char *path, StepAttempt attempt, const void *context)
{
    WidePath wide(path);
    int keepsWaiting = StepKeepsWaiting(step);
    for (int tries = 1;; ++tries) {
        DWORD error = TransactionHook != NULL ? TransactionHook(step, row, wide.text, tries) : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS && !keepsWaiting && TransactionCancelled())
            error = ERROR_CANCELLED;
        if (error == ERROR_SUCCESS)
            error = attempt(context);
        if (error == ERROR_SUCCESS) {
            if (TransactionHook != NULL)
                TransactionHook(step, row, wide.text, 0);
            return ERROR_SUCCESS;
        }
        if (!IsLockError(error) || tries >= LOCK_TRIES || !WaitBeforeRetry(keepsWaiting))
            return error;
    }
}

// An existing file can be renamed away only when no other program holds it
// open: an exclusive open for DELETE proves that. DELETE rather than write
// access, so that a read-only file (which is replaced too) passes.
static DWORD OpenExclusively(const void *context)
{
    HANDLE probe = CreateFileW(WidePath((const char *)context).text, DELETE, 0, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(probe);
    return ERROR_SUCCESS;
}

struct Move {
    const char *from;
    const char *to;
    DWORD flags;
};

static DWORD MoveOnce(const void *context)
{
    const Move *move = (const Move *)context;
    if (!MoveFileExW(WidePath(move->from).text, WidePath(move->to).text, move->flags))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

static DWORD MakeMarkerOnce(const void *context)
{
    HANDLE marker = CreateFileW(WidePath((const char *)context).text, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(marker);
    return ERROR_SUCCESS;
}

// The read-only bit is cleared first (an old file set aside keeps the one it
// had). Gone already counts as removed.
static DWORD RemoveOnce(const void *context)
{
    WidePath path((const char *)context);
    DWORD attributes = GetFileAttributesW(path.text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
        if (!SetFileAttributesW(path.text, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL))
            return LastErrorOr(ERROR_ACCESS_DENIED);
    }
    if (!DeleteFileW(path.text))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

DWORD CheckReplaceable(int row, const char *path)
{
    DWORD attributes = GetFileAttributesW(WidePath(path).text);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_ACCESS_DENIED;  // a folder of that name cannot be replaced
    return RunStep(STEP_CHECK_TARGET, row, path, OpenExclusively, path);
}

DWORD MoveStep(int step, int row, const char *path, const char *other)
{
    Move move = {path, other, MOVEFILE_WRITE_THROUGH};
    if (step == STEP_RESTORE || step == STEP_MIRROR_RESTORE)
        move.flags |= MOVEFILE_REPLACE_EXISTING;
    return RunStep(step, row, path, MoveOnce, &move);
}

DWORD MakeMarker(int row, const char *path)
{
    return RunStep(STEP_MARK_ABSENT, row, path, MakeMarkerOnce, path);
}

DWORD RemoveFile(int row, const char *path)
{
    if (path[0] == '\0' || !Present(path))
        return ERROR_SUCCESS;
    return RunStep(STEP_REMOVE, row, path, RemoveOnce, path);
}
