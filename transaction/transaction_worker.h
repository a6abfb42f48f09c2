// Runs the transaction's steps that may wait out a locked file (the
// pre-flight with its repair, the commit, and the removal of what was staged
// after a failed copy) on a worker thread, so that the thread that starts
// them (the dialog's) never waits a second for another program's lock. The
// worker reports its end through a callback, as the copier does, and the
// waits between the tries of a locked file can be cut short for the end of
// the process.
//
// One job at a time, started and joined on one thread. The caller keeps it
// from overlapping the copier's worker: a job is started only while no copy
// runs, and no copy is started before the job has been joined.
#ifndef TRANSACTION_TRANSACTION_WORKER_H
#define TRANSACTION_TRANSACTION_WORKER_H

#include <windows.h>

#include "transaction/patch_transaction.h"

enum TransactionJob {
    JOB_PREPARE,  // PrepareTransaction for the folder given
    JOB_COMMIT,   // CommitTransaction
    JOB_UNSTAGE,  // FailStaging for the row and error given
};

// Called once on the worker when the job has ended, as its last act; the
// result is ignored. succeeded is the job's result (1 for JOB_UNSTAGE).
typedef int (*TransactionJobCallback)(int job, int succeeded);

// Joins an earlier job's worker, then starts job on a new one.
// transaction and failure must stay valid and untouched by the caller until
// StopTransactionJob; folder (JOB_PREPARE only, else NULL) is copied. When
// no worker can be started the job runs on the calling thread, callback
// included. 1 when the job's end will be reported; 0 when it was refused
// (folder NULL or 260 bytes or more for JOB_PREPARE, an unknown job) and
// nothing will be.
int StartTransactionJob(int job, PatchTransaction *transaction, const char *folder, int row, DWORD error,
                        TransactionFailure *failure, TransactionJobCallback callback);

// Waits until the worker has ended and releases it; at once when none is
// held. The worker never waits for the caller's thread, so this cannot
// deadlock.
void StopTransactionJob(void);

#endif
