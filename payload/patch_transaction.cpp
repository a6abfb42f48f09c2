// The patch transaction (see patch_transaction.h): the order of the file
// steps (file_steps.h) over the names of transaction_names.h, in the game's
// folder and its mirror (step_folder.h).
#include "payload/patch_transaction.h"

#include "payload/preflight_checks.h"
#include "payload/resource_spec.h"
#include "payload/virtual_store.h"
#include "util/sjis_text.h"

static void Fail(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
}

// A file as messages name it: where, as shown, and its name.
static void Shown(char *out, const char *where, const char *name)
{
    if (!NameWithSuffix(out, where, name))
        lstrcpynA(out, where, MAX_PATH);
}

static void EndTransaction(PatchTransaction *transaction)
{
    CloseStepFolder(&transaction->folder);
    CloseStepFolder(&transaction->mirror);
}

// Puts row's old files back: the target from its backup (or, where there was
// none, the new file removed), then the mirror copy from its backup.
// ERROR_SUCCESS, or the error with *failed naming the file concerned in
// shown (MAX_PATH bytes) and *kept the backup that still holds it (empty:
// none).
static DWORD RollBackRow(PatchTransaction *transaction, int row, char *failed, char *kept)
{
    OurNames names;
    NamesOf(row, &names);
    const StepFolder *folder = &transaction->folder;
    DWORD error = ERROR_SUCCESS;
    lstrcpyA(failed, transaction->targets[row]);
    kept[0] = '\0';
    if (Present(folder, names.backup)) {
        error = MoveStep(STEP_RESTORE, row, folder, names.backup, names.target);
        if (error != ERROR_SUCCESS)
            Shown(kept, transaction->shownFolder, names.backup);
    } else if (Present(folder, names.marker)) {
        error = RemoveFile(row, folder, names.target);
    }
    const StepFolder *mirror = &transaction->mirror;
    if (error != ERROR_SUCCESS || !StepFolderOpen(mirror) || !Present(mirror, names.backup))
        return error;
    Shown(failed, transaction->shownMirror, names.target);
    error = MoveStep(STEP_MIRROR_RESTORE, row, mirror, names.backup, names.target);
    if (error != ERROR_SUCCESS)
        Shown(kept, transaction->shownMirror, names.backup);
    return error;
}

// Puts every row's old files back; even when one cannot be, the others are.
// 0 with *failure telling the first that could not be (notWhole set).
static int RollBack(PatchTransaction *transaction, TransactionFailure *failure)
{
    int whole = 1;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char failed[MAX_PATH];
        char kept[MAX_PATH];
        DWORD error = RollBackRow(transaction, row, failed, kept);
        if (error != ERROR_SUCCESS && whole) {
            whole = 0;
            ZeroMemory(failure, sizeof(*failure));
            Fail(failure, error, failed);
            failure->notWhole = 1;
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
                char shown[MAX_PATH];
                Shown(shown, transaction->shownMirror, names.target);
                Fail(failure, error, entry.where == mirror ? shown : transaction->targets[row]);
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
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        if (Present(&transaction->folder, names.staged) || Present(&transaction->folder, names.temporary))
            return 1;
    }
    return 0;
}

// Every name the patch may touch that something is at already is the
// folder's own entry: a link there to anywhere else is never followed, so
// the patch stops before it changes anything, naming that file.
static int CheckOwnEntries(const PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        const char *inFolder[] = {names.target, names.temporary, names.staged, names.backup, names.marker};
        const char *inMirror[] = {names.target, names.backup};
        const struct {
            const StepFolder *where;
            const char *shown;
            const char *const *names;
            int count;
        } places[] = {{&transaction->folder, transaction->shownFolder, inFolder, 5},
                      {&transaction->mirror, transaction->shownMirror, inMirror, 2}};
        for (const auto &place : places) {
            for (int i = 0; StepFolderOpen(place.where) && i < place.count; ++i) {
                if (CheckOwnEntry(place.where, place.names[i]) == ERROR_SUCCESS)
                    continue;
                char shown[MAX_PATH];
                Shown(shown, place.shown, place.names[i]);
                Fail(failure, ERROR_OUTSIDE_FOLDER, shown);
                return 0;
            }
        }
    }
    return 1;
}

static int SettleNames(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    if (lstrlenA(folder) >= MAX_PATH) {
        Fail(failure, ERROR_FILENAME_EXCED_RANGE, folder);
        return 0;
    }
    lstrcpyA(transaction->shownFolder, folder);
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        char longest[MAX_PATH];
        if (!NameWithSuffix(transaction->targets[row], folder, names.target) ||
            !NameWithSuffix(longest, folder, names.temporary)) {
            Fail(failure, ERROR_FILENAME_EXCED_RANGE, lstrlenA(transaction->targets[row]) > 0 ? transaction->targets[row] : folder);
            return 0;
        }
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        SetLastError(ERROR_SUCCESS);
        HRSRC resource = FindResourceBySpec(specifier);
        if (resource == NULL) {
            DWORD error = GetLastError();
            Fail(failure, error != ERROR_SUCCESS ? error : ERROR_RESOURCE_NAME_NOT_FOUND, transaction->targets[row]);
            return 0;
        }
        transaction->sizes[row] = SizeofResource(NULL, resource);
    }
    return 1;
}

// Opens the game's folder and, where Windows keeps one, its mirror (none
// may exist yet: then there is nothing of it to look at).
static int OpenFolders(PatchTransaction *transaction, TransactionFailure *failure)
{
    OurNames longest;
    NamesOf(PAYLOAD_COUNT - 1, &longest);
    DWORD error = OpenStepFolder(&transaction->folder, WidePath(transaction->shownFolder).text);
    wchar_t probe[STEP_PATH_CHARS];
    if (error == ERROR_SUCCESS && !EntryPath(&transaction->folder, longest.temporary, probe))
        error = ERROR_FILENAME_EXCED_RANGE;
    if (error != ERROR_SUCCESS) {
        Fail(failure, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, transaction->targets[0]);
        return 0;
    }
    wchar_t mirror[STEP_PATH_CHARS];
    int mirrored = VirtualStoreMirror(transaction->shownFolder, mirror);
    if (mirrored == 0)
        return 1;
    WideToSjisLossy(mirror, transaction->shownMirror, MAX_PATH - 1);
    lstrcatA(transaction->shownMirror, "\\");
    // A mirror that cannot be looked at could hide the new files from the
    // game: the patch does not pretend to have done its work.
    error = mirrored < 0 ? ERROR_FILENAME_EXCED_RANGE : OpenStepFolder(&transaction->mirror, mirror);
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return 1;
    char shown[MAX_PATH];
    Shown(shown, transaction->shownMirror, longest.target);
    Fail(failure, error, shown);
    return 0;
}

int PrepareTransaction(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    ZeroMemory(transaction, sizeof(*transaction));
    ClearStepFolder(&transaction->folder);
    ClearStepFolder(&transaction->mirror);
    ZeroMemory(failure, sizeof(*failure));
    if (SettleNames(transaction, folder, failure) && OpenFolders(transaction, failure) &&
        CheckOwnEntries(transaction, failure) && Settle(transaction, AnyStaged(transaction), failure) &&
        CheckTargets(transaction, failure) && CheckRoom(transaction, failure))
        return 1;
    EndTransaction(transaction);
    return 0;
}

const StepFolder *StagingFolder(const PatchTransaction *transaction)
{
    return &transaction->folder;
}

const char *StagedName(int row)
{
    static OurNames names[PAYLOAD_COUNT];
    NamesOf(row, &names[row]);
    return names[row].staged;
}

// Removes what the copier wrote of every row, the folders left open.
static void RemoveStaged(PatchTransaction *transaction)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        RemoveFile(row, &transaction->folder, names.temporary);
        RemoveFile(row, &transaction->folder, names.staged);
    }
}

void AbandonTransaction(PatchTransaction *transaction)
{
    RemoveStaged(transaction);
    EndTransaction(transaction);
}

void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    RemoveStaged(transaction);
    Fail(failure, error, transaction->targets[row]);
    // With the staged files gone again: how much more the disk must hold.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        failure->shortage = Shortage(transaction);
    EndTransaction(transaction);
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
    Shown(failed, transaction->shownMirror, names.target);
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
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char failed[MAX_PATH];
        DWORD error = SwapRow(transaction, row, failed);
        if (error != ERROR_SUCCESS) {
            Fail(failure, error, failed);
            // The rollback's own failure, if any, is what the user must hear
            // of; a file of ours left over is not: the step's cause is.
            TransactionFailure rollback;
            if (RollBack(transaction, &rollback))
                RemoveOurs(transaction, &rollback);
            else
                *failure = rollback;
            EndTransaction(transaction);
            return 0;
        }
    }
    // Every new file is in place. An old file that cannot be removed now is
    // harmless and goes at the next repair.
    TransactionFailure ignored;
    RemoveOurs(transaction, &ignored);
    EndTransaction(transaction);
    return 1;
}
