// The driven patch (see patch_driver.h). The workers' callbacks set one
// event; the driver waits on it and joins each worker before starting the
// next, as the dialog does.
#include "tests/transaction/patch_driver.h"

#include "file_steps/step_retries.h"
#include "payloads/payload_checksum.h"
#include "payloads/resource_copier.h"
#include "transaction/transaction_worker.h"

namespace {

HANDLE Ended = NULL;
volatile LONG Succeeded = 0;
volatile DWORD CopyError = ERROR_SUCCESS;

int JobEnded(int job, int succeeded)
{
    (void)job;
    Succeeded = succeeded;
    SetEvent(Ended);
    return 1;
}

int CopyProgress(unsigned int percent)
{
    if (percent >= 100) {
        Succeeded = 1;
        SetEvent(Ended);
    }
    return 1;
}

int CopyFailed(unsigned int error)
{
    Succeeded = 0;
    CopyError = error;
    SetEvent(Ended);
    return 1;
}

int RunJob(int job, PatchTransaction *transaction, const char *folder, int row, DWORD error,
           TransactionFailure *failure)
{
    ResetEvent(Ended);
    if (!StartTransactionJob(job, transaction, folder, row, error, failure, JobEnded))
        return 0;
    WaitForSingleObject(Ended, INFINITE);
    StopTransactionJob();
    return Succeeded;
}

}  // namespace

int DrivePatch(const char *folder, TransactionFailure *failure)
{
    if (Ended == NULL)
        Ended = CreateEventA(NULL, TRUE, FALSE, NULL);
    static PatchTransaction transaction;
    if (!RunJob(JOB_PREPARE, &transaction, folder, 0, ERROR_SUCCESS, failure))
        return 0;
    ResourceCopier copier;
    copier.SetProgressCallback(CopyProgress);
    copier.SetFailureCallback(CopyFailed);
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        ResetEvent(Ended);
        DWORD error = ERROR_NOT_ENOUGH_MEMORY;
        if (copier.StartStaging(specifier, StagingFolder(&transaction), StagedName(row), &PayloadChecksums[row])) {
            WaitForSingleObject(Ended, INFINITE);
            copier.StopCopy();
            if (Succeeded)
                continue;
            error = CopyError;
        }
        RunJob(JOB_UNSTAGE, &transaction, NULL, row, error, failure);
        return 0;
    }
    return RunJob(JOB_COMMIT, &transaction, NULL, 0, ERROR_SUCCESS, failure);
}
