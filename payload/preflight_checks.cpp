// The pre-flight checks (see preflight_checks.h).
#include "payload/preflight_checks.h"

static int Failed(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
    return 0;
}

int CheckTargets(const PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        OurNames names;
        NamesOf(row, &names);
        DWORD error = CheckReplaceable(row, &transaction->folder, names.target);
        // Not there: a first install, nothing to replace.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return Failed(failure, error, transaction->targets[row]);
        if (!StepFolderOpen(&transaction->mirror))
            continue;
        // No copy: nothing hides the target.
        error = CheckReplaceable(row, &transaction->mirror, names.target);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            char shown[MAX_PATH];
            if (!NameWithSuffix(shown, transaction->shownMirror, names.target))
                lstrcpynA(shown, transaction->shownMirror, MAX_PATH);
            return Failed(failure, error, shown);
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

ULONGLONG Shortage(const PatchTransaction *transaction)
{
    ULONGLONG available;
    if (!FreeSpace(transaction, &available))
        return 0;
    ULONGLONG needed = 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        needed += transaction->sizes[row];
    return needed > available ? needed - available : 0;
}

int CheckRoom(const PatchTransaction *transaction, TransactionFailure *failure)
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
    Failed(failure, ERROR_DISK_FULL, transaction->targets[firstShort]);
    // The whole shortage, counting every row, not just the first short one.
    failure->shortage = needed - available;
    return 0;
}
