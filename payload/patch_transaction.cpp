// The patch transaction (see patch_transaction.h). Renames do the work: an
// old file is set aside and a staged file put in place by MoveFileExA within
// the folder, so nothing is copied twice and every step is one call that
// either happens or not. Files of ours are removed with their read-only bit
// cleared first, as Windows refuses to delete a read-only file.
#include "payload/patch_transaction.h"

#include "payload/resource_spec.h"
#include "payload/transaction_worker.h"

TransactionStepHook TransactionHook = NULL;

// GetLastError, or fallback when the failing call left no code.
static DWORD LastErrorOr(DWORD fallback)
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}

static DWORD Seam(int step, int row)
{
    return TransactionHook != NULL ? TransactionHook(step, row) : ERROR_SUCCESS;
}

static int IsLockError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

// base + suffix into a 260-byte buffer; 0 when it would not fit.
static int NameWithSuffix(char *out, const char *base, const char *suffix)
{
    if (lstrlenA(base) + lstrlenA(suffix) >= MAX_PATH)
        return 0;
    lstrcpyA(out, base);
    lstrcatA(out, suffix);
    return 1;
}

static int Present(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// One attempt of a step on path (and other, for a move); ERROR_SUCCESS or
// the error. row and step go to the seam.
struct FileStep {
    int step;
    int row;
    const char *path;
    const char *other;
};
typedef DWORD (*FileOperation)(const FileStep *fileStep);

// Tries operation until it succeeds, fails for a reason other than a lock,
// or has been tried LOCK_TRIES times; once the waits are aborted (the
// process is ending), a lock counts at the first try.
static DWORD WithLockRetries(FileOperation operation, int step, int row, const char *path, const char *other)
{
    FileStep fileStep = {step, row, path, other};
    for (int attempt = 1;; ++attempt) {
        DWORD error = Seam(step, row);
        if (error == ERROR_SUCCESS)
            error = operation(&fileStep);
        if (error == ERROR_SUCCESS || !IsLockError(error) || attempt >= LOCK_TRIES ||
            !WaitBeforeRetry(LOCK_RETRY_DELAY_MS))
            return error;
    }
}

// An existing target can be renamed away only when no other program holds it
// open: an exclusive open for DELETE proves that. DELETE rather than write
// access, so that a read-only file (which is replaced too) passes.
static DWORD OpenExclusively(const FileStep *fileStep)
{
    HANDLE probe = CreateFileA(fileStep->path, DELETE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(probe);
    return ERROR_SUCCESS;
}

// A move within the folder; an existing destination is replaced only for a
// restore, where it is the new file being undone.
static DWORD MoveOnce(const FileStep *fileStep)
{
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (fileStep->step == STEP_RESTORE)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExA(fileStep->path, fileStep->other, flags))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

static DWORD MakeMarkerOnce(const FileStep *fileStep)
{
    HANDLE marker = CreateFileA(fileStep->path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(marker);
    return ERROR_SUCCESS;
}

// Removes a file of ours if it is there. The read-only bit is cleared first
// (an old file set aside keeps the one it had).
static DWORD RemoveOnce(const FileStep *fileStep)
{
    DWORD attributes = GetFileAttributesA(fileStep->path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        attributes &= ~(DWORD)FILE_ATTRIBUTE_READONLY;
        if (!SetFileAttributesA(fileStep->path, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL))
            return LastErrorOr(ERROR_ACCESS_DENIED);
    }
    if (!DeleteFileA(fileStep->path))
        return LastErrorOr(ERROR_ACCESS_DENIED);
    return ERROR_SUCCESS;
}

static DWORD RemoveFile(int row, const char *path)
{
    // Removals are not seam steps: -1 is no step.
    return WithLockRetries(RemoveOnce, -1, row, path, NULL);
}

static void Fail(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
}

// The four names of ours beside a target. The longest (the copier's
// temporary file) was checked to fit when the transaction was prepared.
struct OurNames {
    char temporary[MAX_PATH];
    char backup[MAX_PATH];
    char marker[MAX_PATH];
};

static void NamesOf(const PatchTransaction *transaction, int row, OurNames *names)
{
    NameWithSuffix(names->temporary, transaction->staged[row], TEMPORARY_SUFFIX);
    NameWithSuffix(names->backup, transaction->targets[row], BACKUP_SUFFIX);
    NameWithSuffix(names->marker, transaction->targets[row], ABSENT_SUFFIX);
}

// Brings the folder back to a settled pair and removes every file of ours.
// rollBack: the swap did not finish, so the old files go back (and a new
// file whose row had none is removed); otherwise the swap finished and the
// old files kept are dropped. 0 with *failure filled in when a step failed;
// the staged files are then kept, so a later repair still rolls back.
static int Settle(PatchTransaction *transaction, int rollBack, TransactionFailure *failure)
{
    OurNames names;
    int settled = 1;
    // Every row is put back even when one cannot be; the first that could
    // not is the one told.
    for (int row = 0; rollBack && row < PAYLOAD_COUNT; ++row) {
        NamesOf(transaction, row, &names);
        const char *target = transaction->targets[row];
        DWORD error = ERROR_SUCCESS;
        if (Present(names.backup))
            error = WithLockRetries(MoveOnce, STEP_RESTORE, row, names.backup, target);
        else if (Present(names.marker))
            error = RemoveFile(row, target);
        if (error != ERROR_SUCCESS && settled) {
            settled = 0;
            Fail(failure, error, target);
            if (Present(names.backup))
                lstrcpyA(failure->backupPath, names.backup);
        }
    }
    if (!settled)
        return 0;
    // Every old file is back by now (or the swap had finished), so a run
    // killed while these go settles the same way whatever is left.
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOf(transaction, row, &names);
        const char *ours[] = {names.backup, names.marker, names.temporary, transaction->staged[row]};
        for (const char *path : ours) {
            DWORD error = RemoveFile(row, path);
            if (error != ERROR_SUCCESS) {
                Fail(failure, error, transaction->targets[row]);
                return 0;
            }
        }
    }
    return 1;
}

static int AnyStaged(const PatchTransaction *transaction)
{
    OurNames names;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOf(transaction, row, &names);
        if (Present(transaction->staged[row]) || Present(names.temporary))
            return 1;
    }
    return 0;
}

static int SettleNames(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    if (lstrlenA(folder) >= MAX_PATH) {
        Fail(failure, ERROR_FILENAME_EXCED_RANGE, folder);
        return 0;
    }
    lstrcpyA(transaction->folder, folder);
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char *target = transaction->targets[row];
        char *staged = transaction->staged[row];
        char longest[MAX_PATH];
        if (!NameWithSuffix(target, folder, PayloadFileNames[row]) ||
            !NameWithSuffix(staged, target, STAGED_SUFFIX) ||
            !NameWithSuffix(longest, staged, TEMPORARY_SUFFIX)) {
            Fail(failure, ERROR_FILENAME_EXCED_RANGE, lstrlenA(target) > 0 ? target : folder);
            return 0;
        }
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        SetLastError(ERROR_SUCCESS);
        HRSRC resource = FindResourceBySpec(specifier);
        if (resource == NULL) {
            Fail(failure, LastErrorOr(ERROR_RESOURCE_NAME_NOT_FOUND), target);
            return 0;
        }
        transaction->sizes[row] = SizeofResource(NULL, resource);
    }
    return 1;
}

// Every existing target is a file that no other program holds open.
static int CheckTargets(PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        const char *target = transaction->targets[row];
        DWORD attributes = GetFileAttributesA(target);
        DWORD error = ERROR_SUCCESS;
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND)
                continue;  // a first install: nothing to replace
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = ERROR_ACCESS_DENIED;  // a folder of that name cannot be replaced
        } else {
            error = WithLockRetries(OpenExclusively, STEP_CHECK_TARGET, row, target, NULL);
        }
        if (error != ERROR_SUCCESS) {
            Fail(failure, error, target);
            return 0;
        }
    }
    return 1;
}

// The new files are staged all at once beside the old ones, which stay until
// the end: the disk must hold every payload on top of what is there now.
static int CheckRoom(PatchTransaction *transaction, TransactionFailure *failure)
{
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(transaction->folder, &available, NULL, NULL))
        return 1;  // unknown: the writes themselves will tell
    ULONGLONG needed = 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        needed += transaction->sizes[row];
        if (needed > available.QuadPart) {
            Fail(failure, ERROR_DISK_FULL, transaction->targets[row]);
            // The whole shortage, counting every row, not just this one.
            for (int rest = row + 1; rest < PAYLOAD_COUNT; ++rest)
                needed += transaction->sizes[rest];
            failure->shortage = needed - available.QuadPart;
            return 0;
        }
    }
    return 1;
}

int PrepareTransaction(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    ZeroMemory(transaction, sizeof(*transaction));
    ZeroMemory(failure, sizeof(*failure));
    if (!SettleNames(transaction, folder, failure))
        return 0;
    if (!Settle(transaction, AnyStaged(transaction), failure))
        return 0;
    return CheckTargets(transaction, failure) && CheckRoom(transaction, failure);
}

const char *StagedPath(const PatchTransaction *transaction, int row)
{
    return transaction->staged[row];
}

void AbandonTransaction(PatchTransaction *transaction)
{
    OurNames names;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOf(transaction, row, &names);
        RemoveFile(row, names.temporary);
        RemoveFile(row, transaction->staged[row]);
    }
}

void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    AbandonTransaction(transaction);
    Fail(failure, error, transaction->targets[row]);
    if (error != ERROR_DISK_FULL && error != ERROR_HANDLE_DISK_FULL)
        return;
    // With the staged files gone again: how much more the disk must hold.
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(transaction->folder, &available, NULL, NULL))
        return;
    ULONGLONG needed = 0;
    for (int each = 0; each < PAYLOAD_COUNT; ++each)
        needed += transaction->sizes[each];
    if (needed > available.QuadPart)
        failure->shortage = needed - available.QuadPart;
}

int CommitTransaction(PatchTransaction *transaction, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    OurNames names;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOf(transaction, row, &names);
        const char *target = transaction->targets[row];
        DWORD error;
        if (Present(target))
            error = WithLockRetries(MoveOnce, STEP_SET_ASIDE, row, target, names.backup);
        else
            error = WithLockRetries(MakeMarkerOnce, STEP_SET_ASIDE, row, names.marker, NULL);
        if (error == ERROR_SUCCESS)
            error = WithLockRetries(MoveOnce, STEP_PLACE, row, transaction->staged[row], target);
        if (error != ERROR_SUCCESS) {
            Fail(failure, error, target);
            // The rollback's own failure, if any, is what the user must hear of.
            TransactionFailure rollback;
            ZeroMemory(&rollback, sizeof(rollback));
            if (!Settle(transaction, 1, &rollback))
                *failure = rollback;
            return 0;
        }
    }
    // Every new file is in place. An old file that cannot be removed now is
    // harmless and goes at the next repair.
    TransactionFailure ignored;
    Settle(transaction, 0, &ignored);
    return 1;
}
