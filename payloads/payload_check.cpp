// The payload check (see payload_check.h).
#include "payloads/payload_check.h"

#include "win32/crc32c.h"
#include "win32/worker_thread.h"

void (*PayloadCheckSeam)(const PayloadCheck *check) = NULL;

// The checker looks at the stop between pieces of this size: a stop is
// seen within a tenth of a millisecond, and the calls cost nothing beside
// the check.
static const DWORD CheckPieceBytes = 1u << 20;

static DWORD WINAPI CheckThreadProc(LPVOID parameter)
{
    PayloadCheck *check = (PayloadCheck *)parameter;
    while (check->checked < check->size && !check->stopRequested->load() && !check->abandoned.load()) {
        if (PayloadCheckSeam != NULL)
            PayloadCheckSeam(check);
        DWORD left = check->size - check->checked;
        DWORD piece = left < CheckPieceBytes ? left : CheckPieceBytes;
        check->crc = Crc32c(check->crc, check->data + check->checked, piece);
        check->checked += piece;
    }
    return 0;
}

void StartCheck(PayloadCheck *check, const char *data, DWORD size, const std::atomic<bool> *stopRequested)
{
    check->data = data;
    check->size = size;
    check->stopRequested = stopRequested;
    check->abandoned = false;
    check->thread = NULL;
    check->crc = 0;
    check->checked = 0;
    if (size >= CHECK_THREAD_FROM)
        check->thread = StartWorker(CheckThreadProc, check, NULL);
}

void CheckPiece(PayloadCheck *check, const char *piece, DWORD size)
{
    if (check->thread != NULL)
        return;
    check->crc = Crc32c(check->crc, piece, size);
    check->checked += size;
}

int FinishCheck(PayloadCheck *check, DWORD expected, int abandon)
{
    if (abandon)
        check->abandoned = true;
    JoinWorker(&check->thread, INFINITE);
    return !abandon && check->checked == check->size && check->crc == expected;
}
