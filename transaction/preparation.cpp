// The preparation of a patch and its pre-flight checks (see preparation.h).
#include "transaction/preparation.h"

#include "file_steps/file_steps.h"
#include "payloads/payload_table.h"
#include "payloads/resource_spec.h"
#include "transaction/commit.h"
#include "transaction/transaction_names.h"
#include "transaction/virtual_store.h"
#include "win32/paths.h"
#include "win32/sjis_text.h"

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
                ShownName(shown, place.shown, place.names[i]);
                NoteFailure(failure, error, shown);
                return 0;
            }
        }
    }
    return 1;
}

// The user's files in folder as messages name them, and the payloads'
// sizes; 0 when a name of ours would not fit a path buffer or a payload is
// missing.
static int SettleNames(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    if (lstrlenA(folder) >= MAX_PATH) {
        NoteFailure(failure, ERROR_FILENAME_EXCED_RANGE, folder);
        return 0;
    }
    lstrcpyA(transaction->shownFolder, folder);
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        char longest[MAX_PATH];
        if (!JoinPath(transaction->targets[row], MAX_PATH, folder, names.target) ||
            !JoinPath(longest, MAX_PATH, folder, names.temporary)) {
            const char *named = lstrlenA(transaction->targets[row]) > 0 ? transaction->targets[row] : folder;
            NoteFailure(failure, ERROR_FILENAME_EXCED_RANGE, named);
            return 0;
        }
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        SetLastError(ERROR_SUCCESS);
        HRSRC resource = FindResourceBySpec(specifier);
        if (resource == NULL) {
            DWORD error = GetLastError();
            error = error != ERROR_SUCCESS ? error : ERROR_RESOURCE_NAME_NOT_FOUND;
            NoteFailure(failure, error, transaction->targets[row]);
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
        NoteFailure(failure, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error, transaction->targets[0]);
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
    ShownName(shown, transaction->shownMirror, longest.target);
    NoteFailure(failure, error, shown);
    return 0;
}

// The pre-flight: nothing is written before it has passed, so that a
// problem found there changes nothing.
// 1 when every existing target, and every copy of one in the user's
// VirtualStore mirror, is a file that no other program holds open (a held
// one is waited for, step_retries.h); 0 with *failure naming the file.
static int CheckTargets(const PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        DWORD error = CheckReplaceable(row, &transaction->folder, names.target);
        // Not there: a first install, nothing to replace.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
            NoteFailure(failure, error, transaction->targets[row]);
            return 0;
        }
        if (!StepFolderOpen(&transaction->mirror))
            continue;
        // No copy: nothing hides the target.
        error = CheckReplaceable(row, &transaction->mirror, names.target);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            char shown[MAX_PATH];
            ShownName(shown, transaction->shownMirror, names.target);
            NoteFailure(failure, error, shown);
            return 0;
        }
    }
    return 1;
}

// The staged files all stand beside the old ones until the end.
static int FreeSpace(const PatchTransaction *transaction, ULONGLONG *available)
{
    wchar_t root[STEP_PATH_CHARS];
    ULARGE_INTEGER free;
    if (!EntryPath(&transaction->folder, "", root) || !GetDiskFreeSpaceExW(root, &free, NULL, NULL))
        return 0;
    *available = free.QuadPart;
    return 1;
}

// How many bytes more than the disk's free space all the payloads need; 0
// when they fit or the free space is unknown.
static ULONGLONG Shortage(const PatchTransaction *transaction)
{
    ULONGLONG available;
    if (!FreeSpace(transaction, &available))
        return 0;
    ULONGLONG needed = 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        needed += transaction->sizes[row];
    return needed > available ? needed - available : 0;
}

// 1 when the disk holds every payload on top of what is there now (or its
// free space is unknown: the writes themselves will tell then); 0 with
// *failure naming the target of the first row that does not fit and the
// whole shortage.
static int CheckRoom(const PatchTransaction *transaction, TransactionFailure *failure)
{
    ULONGLONG available;
    if (!FreeSpace(transaction, &available))
        return 1;
    ULONGLONG needed = 0;
    int firstShort = -1;  // the first row that no longer fits
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        needed += transaction->sizes[row];
        if (needed > available && firstShort < 0)
            firstShort = row;
    }
    if (firstShort < 0)
        return 1;
    NoteFailure(failure, ERROR_DISK_FULL, transaction->targets[firstShort]);
    // The whole shortage, counting every row, not just the first short one.
    failure->shortage = needed - available;
    return 0;
}

int PrepareTransaction(PatchTransaction *transaction, const char *folder, TransactionFailure *failure)
{
    ZeroMemory(transaction, sizeof(*transaction));
    ClearStepFolder(&transaction->folder);
    ClearStepFolder(&transaction->mirror);
    ZeroMemory(failure, sizeof(*failure));
    if (SettleNames(transaction, folder, failure) && OpenFolders(transaction, failure) &&
        CheckOwnEntries(transaction, failure) && RepairFolder(transaction, failure) &&
        CheckTargets(transaction, failure) && CheckRoom(transaction, failure))
        return 1;
    CloseTransaction(transaction);
    return 0;
}

void AbandonTransaction(PatchTransaction *transaction)
{
    TransactionFailure ignored;
    ZeroMemory(&ignored, sizeof(ignored));
    RemoveStaged(transaction, &ignored);
    CloseTransaction(transaction);
}

void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure)
{
    ZeroMemory(failure, sizeof(*failure));
    RemoveStaged(transaction, failure);
    NoteFailure(failure, error, transaction->targets[row]);
    // With the staged files gone again: how much more the disk must hold.
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        failure->shortage = Shortage(transaction);
    CloseTransaction(transaction);
}

