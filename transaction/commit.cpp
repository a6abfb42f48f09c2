// The commit, the rollback and the repair (see commit.h): the order of the
// file steps (file_steps.h) over the names of transaction_names.h, in the
// game's folder and its mirror.
#include "transaction/commit.h"

#include "file_steps/file_steps.h"
#include "transaction/transaction_names.h"

// Notes that a rollback could not put back file (shown) for error; backup
// (shown; NULL: none) still holds the old file. The failure told is the
// first, unless a later one keeps an old file and it did not: the message
// must say where an old file is.
static void NoteNotBack(TransactionFailure *failure, DWORD error, const char *file, const char *backup)
{
    int first = !failure->notWhole;
    if (backup != NULL && failure->keptCount < KEPT_MAX)
        lstrcpynA(failure->kept[failure->keptCount++], backup, MAX_PATH);
    if (first || (backup != NULL && failure->keptCount == 1))
        NoteFailure(failure, error, file);
    failure->notWhole = 1;
}

// Puts every row's old files back: the target from its backup (or, where
// there was none, the new file removed), then the mirror copy from its
// backup. Each goes back even when another cannot: with its mirror copy
// back the game reads the old copy again, as before the patch, whatever
// became of its target. 0 with *failure telling what could not be (notWhole
// set).
static int RollBack(PatchTransaction *transaction, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    const StepFolder *folder = &transaction->folder;
    const StepFolder *mirror = &transaction->mirror;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        char backup[MAX_PATH];
        DWORD error;
        if (Present(folder, names.backup)) {
            error = MoveStep(STEP_RESTORE, row, folder, names.backup, names.target);
            ShownName(backup, transaction->shownFolder, names.backup);
            if (error != ERROR_SUCCESS)
                NoteNotBack(failure, error, transaction->targets[row], backup);
        } else if (Present(folder, names.marker)) {
            error = RemoveFile(row, folder, names.target);
            if (error != ERROR_SUCCESS)
                NoteNotBack(failure, error, transaction->targets[row], NULL);
        }
        if (!StepFolderOpen(mirror) || !Present(mirror, names.backup))
            continue;
        error = MoveStep(STEP_MIRROR_RESTORE, row, mirror, names.backup, names.target);
        if (error != ERROR_SUCCESS) {
            char copy[MAX_PATH];
            ShownName(copy, transaction->shownMirror, names.target);
            ShownName(backup, transaction->shownMirror, names.backup);
            NoteNotBack(failure, error, copy, backup);
        }
    }
    return !failure->notWhole;
}

// Removes every file of ours, going on past one that cannot go. Called only
// once every old file is back (or the swap had finished), so a run killed
// while these go settles the same way whatever is left; the staged files go
// last of each row's, so while one is left a repair still knows the swap had
// not finished. 0 with *failure naming the user's file beside the first one
// that could not go, and failure->leftover that file itself.
static int RemoveOurs(PatchTransaction *transaction, TransactionFailure *failure)
{
    int removed = 1;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        const StepFolder *folder = &transaction->folder;
        const StepFolder *mirror = &transaction->mirror;
        const struct {
            const StepFolder *where;
            const char *name;
        } ours[] = {{folder, names.backup},    {folder, names.marker}, {mirror, names.backup},
                    {folder, names.temporary}, {folder, names.staged}};
        for (const auto &entry : ours) {
            DWORD error = RemoveFile(row, entry.where, entry.name);
            if (error != ERROR_SUCCESS && removed) {
                removed = 0;
                int inMirror = entry.where == mirror;
                char shown[MAX_PATH];
                ShownName(shown, transaction->shownMirror, names.target);
                NoteFailure(failure, error, inMirror ? shown : transaction->targets[row]);
                ShownName(failure->leftover, inMirror ? transaction->shownMirror : transaction->shownFolder, entry.name);
            }
        }
    }
    return removed;
}

static int AnyStaged(const PatchTransaction *transaction)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        if (Present(&transaction->folder, names.staged) || Present(&transaction->folder, names.temporary))
            return 1;
    }
    return 0;
}

// Brings the folder back to a settled pair and removes every file of ours.
// While a staged file is left the swap did not finish, so the old files go
// back (and a new file whose row had none is removed); otherwise the swap
// finished and the old files kept are dropped. A rollback that failed keeps
// the staged files, so a later repair still rolls back.
int RepairFolder(PatchTransaction *transaction, TransactionFailure *failure)
{
    if (AnyStaged(transaction) && !RollBack(transaction, failure))
        return 0;
    return RemoveOurs(transaction, failure);
}

void RemoveStaged(PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        const char *staged[] = {names.temporary, names.staged};
        for (const char *name : staged)
            if (RemoveFile(row, &transaction->folder, name) != ERROR_SUCCESS && failure->leftover[0] == '\0')
                ShownName(failure->leftover, transaction->shownFolder, name);
    }
}

// Sets row's old files aside (its mirror copy first, so that the game reads
// the real folder from here on) and puts the staged file in its place.
static DWORD SwapRow(PatchTransaction *transaction, int row, char *failed)
{
    OurNames names;
    NamesOf(row, &names);
    const StepFolder *folder = &transaction->folder;
    const StepFolder *mirror = &transaction->mirror;
    DWORD error = ERROR_SUCCESS;
    ShownName(failed, transaction->shownMirror, names.target);
    if (StepFolderOpen(mirror) && Present(mirror, names.target))
        error = MoveStep(STEP_MIRROR_ASIDE, row, mirror, names.target, names.backup);
    if (error != ERROR_SUCCESS)
        return error;
    lstrcpyA(failed, transaction->targets[row]);
    if (Present(folder, names.target))
        error = MoveStep(STEP_SET_ASIDE, row, folder, names.target, names.backup);
    else
        error = MakeMarker(row, folder, names.marker);
    if (error == ERROR_SUCCESS)
        error = MoveStep(STEP_PLACE, row, folder, names.staged, names.target);
    return error;
}

int CommitTransaction(PatchTransaction *transaction, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    TransactionFailure after;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char failed[MAX_PATH];
        DWORD error = SwapRow(transaction, row, failed);
        if (error != ERROR_SUCCESS) {
            NoteFailure(failure, error, failed);
            // The rollback's own failure, if any, is what the user must hear
            // of; a file of ours left over is not: the step's cause is.
            if (!RollBack(transaction, &after))
                *failure = after;
            else if (!RemoveOurs(transaction, &after))
                lstrcpyA(failure->leftover, after.leftover);
            CloseTransaction(transaction);
            return 0;
        }
    }
    // Every new file is in place. An old file that cannot be removed now is
    // harmless and goes at the next repair.
    ZeroMemory(&after, sizeof(after));
    if (!RemoveOurs(transaction, &after))
        lstrcpyA(failure->leftover, after.leftover);
    CloseTransaction(transaction);
    return 1;
}
