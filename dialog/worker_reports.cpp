// The workers' reports (see worker_reports.h). Each record is an atomic
// written by the worker before it posts and exchanged back to "none" by the
// dialog when it takes it, so no lock is needed.
#include "dialog/worker_reports.h"

#include <commctrl.h>

#include <atomic>

#include "payloads/payload_table.h"
#include "res/resource.h"

std::atomic<HWND> PatchDialogWindow(NULL);
std::atomic<LONG> PayloadIndex(0);

// The row that reported 100 or failed (-1: none), and the failure's error.
static std::atomic<LONG> FinishedRow(-1);
static std::atomic<LONG> FailedRow(-1);
static std::atomic<DWORD> FailedError(0);
// The job that ended (-1: none) and its result.
static std::atomic<LONG> DoneJob(-1);
static std::atomic<LONG> DoneJobSucceeded(0);
// 1 once the look-up has ended.
static std::atomic<LONG> LookupEnded(0);

int OnProgress(unsigned int percent)
{
    HWND dialog = PatchDialogWindow;
    if (dialog == NULL)
        return 1;
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, percent, 0);
    LONG row = PayloadIndex;
    if (percent >= 100 && row >= 0 && row < PAYLOAD_COUNT) {
        FinishedRow = row;
        PostMessageA(dialog, WM_COMMAND, PAYLOAD_FINISHED, 0);
    }
    return 1;
}

int OnCopyFailed(unsigned int error)
{
    HWND dialog = PatchDialogWindow;
    if (dialog == NULL)
        return 1;
    FailedError = error;
    FailedRow = PayloadIndex.load();
    PostMessageA(dialog, WM_COMMAND, PAYLOAD_FAILED, 0);
    return 1;
}

int OnTransactionJobDone(int job, int succeeded)
{
    HWND dialog = PatchDialogWindow;
    if (dialog == NULL)
        return 1;
    DoneJobSucceeded = succeeded;
    DoneJob = job;
    PostMessageA(dialog, WM_COMMAND, TRANSACTION_DONE, 0);
    return 1;
}

int OnLookupEnded(void)
{
    HWND dialog = PatchDialogWindow;
    if (dialog == NULL)
        return 1;
    LookupEnded = 1;
    PostMessageA(dialog, WM_COMMAND, LOOKUP_DONE, 0);
    return 1;
}

void ForgetCopyReports(void)
{
    FinishedRow = -1;
    FailedRow = -1;
}

int TakeFinishedRow(LONG row)
{
    return row >= 0 && FinishedRow.exchange(-1) == row;
}

int TakeFailedRow(LONG row, DWORD *error)
{
    if (row < 0 || FailedRow.exchange(-1) != row)
        return 0;
    *error = FailedError;
    return 1;
}

int TakeJobDone(int job, int *succeeded)
{
    if (job < 0 || DoneJob.exchange(-1) != job)
        return 0;
    *succeeded = DoneJobSucceeded;
    return 1;
}

int TakeLookupDone(void)
{
    return LookupEnded.exchange(0) == 1;
}
