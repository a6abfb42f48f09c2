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
        Fail(failure, error, file);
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
            Shown(backup, transaction->shownFolder, names.backup);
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
            Shown(copy, transaction->shownMirror, names.target);
            Shown(backup, transaction->shownMirror, names.backup);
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
                Shown(shown, transaction->shownMirror, names.target);
                Fail(failure, error, inMirror ? shown : transaction->targets[row]);
                Shown(failure->leftover, inMirror ? transaction->shownMirror : transaction->shownFolder, entry.name);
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

// Every name the patch may touch that something is at already is a file of
// the folder's own: a folder there (or a junction) is never moved, removed
// or emptied, and a link to anywhere else is never followed, so the patch
// stops before it changes anything, naming that entry, at once: neither
// waits out another program.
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
                DWORD error = CheckOwnEntry(place.where, place.names[i]);
                if (error == ERROR_SUCCESS)
                    continue;
                char shown[MAX_PATH];
                Shown(shown, place.shown, place.names[i]);
                Fail(failure, error, shown);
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
    wchar_t root[STEP_PATH_CHARS];
    int mirrored = VirtualStoreMirror(transaction->shownFolder, mirror, root);
    if (mirrored == 0)
        return 1;
    WideToSjisLossy(mirror, transaction->shownMirror, MAX_PATH - 1);
    lstrcatA(transaction->shownMirror, "\\");
    // A mirror that cannot be looked at could hide the new files from the
    // game: the patch does not pretend to have done its work.
    error = mirrored < 0 ? ERROR_FILENAME_EXCED_RANGE : OpenStepFolder(&transaction->mirror, mirror);
    if (error == ERROR_SUCCESS) {
        // Windows' mirror lies in the user's own VirtualStore folder, wherever
        // links lead them both; one that a link sends anywhere else is not it,
        // and nothing there is touched.
        StepFolder store;
        if (OpenStepFolder(&store, root) != ERROR_SUCCESS || !LiesBelow(&store, &transaction->mirror))
            CloseStepFolder(&transaction->mirror);
        CloseStepFolder(&store);
    }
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

// Removes what the copier wrote of every row, the folders left open;
// failure->leftover names the first file that could not go.
static void RemoveStaged(PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        const char *staged[] = {names.temporary, names.staged};
        for (const char *name : staged)
            if (RemoveFile(row, &transaction->folder, name) != ERROR_SUCCESS && failure->leftover[0] == '\0')
                Shown(failure->leftover, transaction->shownFolder, name);
    }
}

void AbandonTransaction(PatchTransaction *transaction)
{
    TransactionFailure ignored;
    ZeroMemory(&ignored, sizeof(ignored));
    RemoveStaged(transaction, &ignored);
    EndTransaction(transaction);
}

void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    RemoveStaged(transaction, failure);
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
    TransactionFailure after;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char failed[MAX_PATH];
        DWORD error = SwapRow(transaction, row, failed);
        if (error != ERROR_SUCCESS) {
            Fail(failure, error, failed);
            // The rollback's own failure, if any, is what the user must hear
            // of; a file of ours left over is not: the step's cause is.
            if (!RollBack(transaction, &after))
                *failure = after;
            else if (!RemoveOurs(transaction, &after))
                lstrcpyA(failure->leftover, after.leftover);
            EndTransaction(transaction);
            return 0;
        }
    }
    // Every new file is in place. An old file that cannot be removed now is
    // harmless and goes at the next repair.
    ZeroMemory(&after, sizeof(after));
    if (!RemoveOurs(transaction, &after))
        lstrcpyA(failure->leftover, after.leftover);
    EndTransaction(transaction);
    return 1;
}
