// The transaction's file steps (see file_steps.h). Renames within the folder
// do the work, so nothing is copied twice. Files of ours are removed with
// their read-only bit cleared first, as Windows refuses to delete a
// read-only file.
#include "payload/file_steps.h"

#include "util/sjis_text.h"

TransactionStepHook TransactionHook = NULL;

// Manual-reset, so that once set every later wait ends at once too. Made on
// the starting thread before any thread that could wait on it exists.
static HANDLE AbortEvent = NULL;

void PrepareRetryWaits(void)
{
    if (AbortEvent == NULL)
        AbortEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
}

void AbortTransactionWaits(void)
{
    PrepareRetryWaits();
    if (AbortEvent != NULL)
        SetEvent(AbortEvent);
}

int WaitBeforeRetry(DWORD ms)
{
    // No event could be made: the tries are still spaced, only not abortable.
    if (AbortEvent == NULL) {
        Sleep(ms);
        return 1;
    }
    DWORD wait = WaitForSingleObject(AbortEvent, ms);
    if (wait == WAIT_OBJECT_0)
        return 0;
    if (wait != WAIT_TIMEOUT)
        Sleep(ms);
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

// One attempt of a step on path (and other, for a move); ERROR_SUCCESS or
// the error.
struct FileStep {
    int step;
    int row;
    const char *path;
    const char *other;
};
typedef DWORD (*FileOperation)(const FileStep *fileStep);

// Tries operation until it succeeds, fails for a reason other than a lock,
// or has been tried LOCK_TRIES times; once the waits are aborted (the
// process is ending), a lock counts at the first try. step -1 is no seam
// step.
static DWORD WithLockRetries(FileOperation operation, int step, int row, const char *path, const char *other)
{
    FileStep fileStep = {step, row, path, other};
    for (int attempt = 1;; ++attempt) {
        DWORD error = step >= 0 && TransactionHook != NULL ? TransactionHook(step, row) : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS)
            error = operation(&fileStep);
        if (error == ERROR_SUCCESS || !IsLockError(error) || attempt >= LOCK_TRIES ||
            !WaitBeforeRetry(LOCK_RETRY_DELAY_MS))
            return error;
    }
}

// An existing file can be renamed away only when no other program holds it
// open: an exclusive open for DELETE proves that. DELETE rather than write
// access, so that a read-only file (which is replaced too) passes.
static DWORD OpenExclusively(const FileStep *fileStep)
{
    HANDLE probe = CreateFileW(WidePath(fileStep->path).text, DELETE, 0, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(probe);
    return ERROR_SUCCESS;
}

static DWORD MoveOnce(const FileStep *fileStep)
{
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (fileStep->step == STEP_RESTORE || fileStep->step == STEP_MIRROR_RESTORE)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(WidePath(fileStep->path).text, WidePath(fileStep->other).text, flags))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

static DWORD MakeMarkerOnce(const FileStep *fileStep)
{
    HANDLE marker = CreateFileW(WidePath(fileStep->path).text, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(marker);
    return ERROR_SUCCESS;
}

// The read-only bit is cleared first (an old file set aside keeps the one it
// had).
static DWORD RemoveOnce(const FileStep *fileStep)
{
    DWORD attributes = GetFileAttributesW(WidePath(fileStep->path).text);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
        if (!SetFileAttributesW(WidePath(fileStep->path).text, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL))
            return LastErrorOr(ERROR_ACCESS_DENIED);
    }
    if (!DeleteFileW(WidePath(fileStep->path).text))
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
    return WithLockRetries(OpenExclusively, STEP_CHECK_TARGET, row, path, NULL);
}

DWORD MoveStep(int step, int row, const char *path, const char *other)
{
    return WithLockRetries(MoveOnce, step, row, path, other);
}

DWORD MakeMarker(int step, int row, const char *path)
{
    return WithLockRetries(MakeMarkerOnce, step, row, path, NULL);
}

DWORD RemoveFile(int row, const char *path)
{
    return WithLockRetries(RemoveOnce, -1, row, path, NULL);
}
