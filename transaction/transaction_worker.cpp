// The transaction's worker (see transaction_worker.h). Its fields are
// written by the starting thread only while no worker exists and read by
// the worker, whose results the starting thread reads only after the join;
// the abort of the waits (file_steps.h) is the one thing both sides use
// while it runs, and an event needs no lock. Like the copier's worker this one allocates nothing
// and calls only platform functions and the transaction's own.
#include "transaction/transaction_worker.h"

#include "file_steps/step_retries.h"
#include "transaction/commit.h"
#include "transaction/preparation.h"
#include "win32/worker_thread.h"

struct TransactionWorker {
    HANDLE threadHandle;  // the worker, from its start until the join; NULL when none
    int job;
    PatchTransaction *transaction;
    char folder[MAX_PATH];
    int row;
    DWORD error;
    TransactionFailure *failure;
    TransactionJobCallback callback;
};
static TransactionWorker Worker;

static void RunJob(TransactionWorker *worker)
{
    int succeeded = 1;
    switch (worker->job) {
    case JOB_PREPARE:
        succeeded = PrepareTransaction(worker->transaction, worker->folder, worker->failure);
        break;
    case JOB_COMMIT:
        succeeded = CommitTransaction(worker->transaction, worker->failure);
        break;
    case JOB_UNSTAGE:
        FailStaging(worker->transaction, worker->row, worker->error, worker->failure);
        break;
    }
    if (worker->callback != NULL)
        worker->callback(worker->job, succeeded);
}

static DWORD WINAPI TransactionThreadProc(LPVOID parameter)
{
    RunJob((TransactionWorker *)parameter);
    return 0;
}

int StartTransactionJob(int job, PatchTransaction *transaction, const char *folder, int row, DWORD error,
                        TransactionFailure *failure, TransactionJobCallback callback)
{
    if (job != JOB_PREPARE && job != JOB_COMMIT && job != JOB_UNSTAGE)
        return 0;
    if (job == JOB_PREPARE && (folder == NULL || lstrlenA(folder) >= (int)sizeof(Worker.folder)))
        return 0;
    StopTransactionJob();
    PrepareRetryWaits();
    Worker.job = job;
    Worker.transaction = transaction;
    Worker.folder[0] = '\0';
    if (job == JOB_PREPARE)
        lstrcpyA(Worker.folder, folder);
    Worker.row = row;
    Worker.error = error;
    Worker.failure = failure;
    Worker.callback = callback;
    Worker.threadHandle = StartWorker(TransactionThreadProc, &Worker, NULL);
    if (Worker.threadHandle == NULL)
        RunJob(&Worker);  // the end is reported all the same, only later
    return 1;
}

void StopTransactionJob(void)
{
    JoinWorker(&Worker.threadHandle, INFINITE);
}
