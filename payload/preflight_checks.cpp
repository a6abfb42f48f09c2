// The pre-flight checks (see preflight_checks.h).
#include "payload/preflight_checks.h"

#include "util/sjis_text.h"

static int Failed(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
    return 0;
}

int CheckTargets(const PatchTransaction *transaction, TransactionFailure *failure)
{
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        const char *target = transaction->targets[row];
        const char *mirror = transaction->mirrors[row];
        DWORD error = CheckReplaceable(row, target);
        // Not there: a first install, nothing to replace.
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            return Failed(failure, error, target);
        if (mirror[0] == '\0')
            continue;
        // No copy, or no mirror folder at all: nothing hides the target.
        error = CheckReplaceable(row, mirror);
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return Failed(failure, error, mirror);
    }
    return 1;
}

// The staged files all stand beside the old ones until the end.
static int FreeSpace(const PatchTransaction *transaction, ULONGLONG *available)
{
    ULARGE_INTEGER free;
    if (!GetDiskFreeSpaceExW(WidePath(transaction->folder).text, &free, NULL, NULL))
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
