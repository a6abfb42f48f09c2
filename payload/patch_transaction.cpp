// The patch transaction (see patch_transaction.h): the order of the file
// steps (file_steps.h) over the names of transaction_names.h.
#include "payload/patch_transaction.h"

#include "payload/preflight_checks.h"
#include "payload/resource_spec.h"
#include "payload/virtual_store.h"

static void Fail(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
}

static void NamesOfRow(const PatchTransaction *transaction, int row, OurNames *names)
{
    NamesOf(transaction->targets[row], transaction->staged[row], transaction->mirrors[row], names);
}

// Puts row's old files back: the target from its backup (or, where there was
// none, the new file removed), then the mirror copy from its backup.
// ERROR_SUCCESS, or the error with *failed naming the file concerned and
// *kept the backup that still holds it.
static DWORD RollBackRow(PatchTransaction *transaction, int row, const char **failed, const char **kept,
                         OurNames *names)
{
    NamesOfRow(transaction, row, names);
    const char *target = transaction->targets[row];
    DWORD error = ERROR_SUCCESS;
    *failed = target;
    *kept = names->backup;
    if (Present(names->backup))
        error = MoveStep(STEP_RESTORE, row, names->backup, target);
    else if (Present(names->marker))
        error = RemoveFile(row, target);
    if (error != ERROR_SUCCESS || names->mirrorBackup[0] == '\0' || !Present(names->mirrorBackup))
        return error;
    *failed = transaction->mirrors[row];
    *kept = names->mirrorBackup;
    return MoveStep(STEP_MIRROR_RESTORE, row, names->mirrorBackup, transaction->mirrors[row]);
}

// Puts every row's old files back; even when one cannot be, the others are.
// 0 with *failure telling the first that could not be (notWhole set).
static int RollBack(PatchTransaction *transaction, TransactionFailure *failure)
{
    OurNames names;
    int whole = 1;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        const char *failed;
        const char *kept;
        DWORD error = RollBackRow(transaction, row, &failed, &kept, &names);
        if (error != ERROR_SUCCESS && whole) {
            whole = 0;
            ZeroMemory(failure, sizeof(*failure));
            Fail(failure, error, failed);
            failure->notWhole = 1;
            if (Present(kept))
                lstrcpyA(failure->backupPath, kept);
        }
    }
    return whole;
}

// Removes every file of ours, going on past one that cannot go. Called only
// once every old file is back (or the swap had finished), so a run killed
// while these go settles the same way whatever is left; the staged files go
// last of each row's, so while one is left a repair still knows the swap had
// not finished. 0 with *failure naming the user's file beside the first one
// that could not go.
static int RemoveOurs(PatchTransaction *transaction, TransactionFailure *failure)
{
    OurNames names;
    int removed = 1;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOfRow(transaction, row, &names);
        const char *ours[] = {names.backup, names.marker, names.mirrorBackup, names.temporary,
                              transaction->staged[row]};
        for (const char *path : ours) {
            DWORD error = RemoveFile(row, path);
            if (error != ERROR_SUCCESS && removed) {
                removed = 0;
                Fail(failure, error, path == names.mirrorBackup ? transaction->mirrors[row]
                                                                : transaction->targets[row]);
            }
        }
    }
    return removed;
}

// Brings the folder back to a settled pair and removes every file of ours.
// rollBack: the swap did not finish, so the old files go back (and a new
// file whose row had none is removed); otherwise the swap finished and the
// old files kept are dropped. 0 with *failure filled in when a step failed;
// a rollback that failed keeps the staged files, so a later repair still
// rolls back.
static int Settle(PatchTransaction *transaction, int rollBack, TransactionFailure *failure)
{
    if (rollBack && !RollBack(transaction, failure))
        return 0;
    return RemoveOurs(transaction, failure);
}

static int AnyStaged(const PatchTransaction *transaction)
{
    OurNames names;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        NamesOfRow(transaction, row, &names);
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
    char mirrorFolder[MAX_PATH];
    int mirrored = VirtualStoreMirror(folder, mirrorFolder);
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
        // A mirror copy whose backup's name would not fit is not looked at:
        // so long a path is beyond what the game itself could open.
        char *mirror = transaction->mirrors[row];
        if (!mirrored || !NameWithSuffix(mirror, mirrorFolder, PayloadFileNames[row]) ||
            !NameWithSuffix(longest, mirror, BACKUP_SUFFIX))
            mirror[0] = '\0';
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        SetLastError(ERROR_SUCCESS);
        HRSRC resource = FindResourceBySpec(specifier);
        if (resource == NULL) {
            DWORD error = GetLastError();
            Fail(failure, error != ERROR_SUCCESS ? error : ERROR_RESOURCE_NAME_NOT_FOUND, target);
            return 0;
        }
        transaction->sizes[row] = SizeofResource(NULL, resource);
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
        NamesOfRow(transaction, row, &names);
        RemoveFile(row, names.temporary);
        RemoveFile(row, transaction->staged[row]);
    }
}

void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    AbandonTransaction(transaction);
    Fail(failure, error, transaction->targets[row]);
    // With the staged files gone again: how much more the disk must hold.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        failure->shortage = Shortage(transaction);
}

// Sets row's old files aside (its mirror copy first, so that the game reads
// the real folder from here on) and puts the staged file in its place.
static DWORD SwapRow(PatchTransaction *transaction, int row, const char **failed)
{
    OurNames names;
    NamesOfRow(transaction, row, &names);
    const char *target = transaction->targets[row];
    const char *mirror = transaction->mirrors[row];
    DWORD error = ERROR_SUCCESS;
    *failed = mirror;
    if (mirror[0] != '\0' && Present(mirror))
        error = MoveStep(STEP_MIRROR_ASIDE, row, mirror, names.mirrorBackup);
    if (error != ERROR_SUCCESS)
        return error;
    *failed = target;
    if (Present(target))
        error = MoveStep(STEP_SET_ASIDE, row, target, names.backup);
    else
        error = MakeMarker(row, names.marker);
    if (error == ERROR_SUCCESS)
        error = MoveStep(STEP_PLACE, row, transaction->staged[row], target);
    return error;
}

int CommitTransaction(PatchTransaction *transaction, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        const char *failed;
        DWORD error = SwapRow(transaction, row, &failed);
        if (error != ERROR_SUCCESS) {
            Fail(failure, error, failed);
            // The rollback's own failure, if any, is what the user must hear
            // of; a file of ours left over is not: the step's cause is.
            TransactionFailure rollback;
            if (RollBack(transaction, &rollback))
                RemoveOurs(transaction, &rollback);
            else
                *failure = rollback;
            return 0;
        }
    }
    // Every new file is in place. An old file that cannot be removed now is
    // harmless and goes at the next repair.
    TransactionFailure ignored;
    RemoveOurs(transaction, &ignored);
    return 1;
}
