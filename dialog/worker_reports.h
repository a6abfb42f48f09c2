// How the workers (the copier's, the transaction's and the look-up's of the
// installation folder) tell the dialog that a step has ended. A worker records what it reports, then posts the
// command; the dialog acts on a command only when it can take a record that
// matches what it waits for. Any program can post WM_COMMAND to the dialog,
// so a command that comes without its record (forged, or for a row no longer
// written) changes nothing. Posting, never sending: a worker never waits for
// the dialog, so the dialog may join it as soon as it has the command.
#ifndef DIALOG_WORKER_REPORTS_H
#define DIALOG_WORKER_REPORTS_H

#include <windows.h>

#include <atomic>

// The dialog's window, where the reports go: set first thing at
// WM_INITDIALOG and cleared when it is destroyed. Written only on the dialog
// thread; the workers read it when they report.
extern std::atomic<HWND> PatchDialogWindow;
// The payload row being written: 0, 1, and 2 when all are written. Written
// on the dialog thread only (by the patch sequence), read by the copier's
// callbacks on its worker.
extern std::atomic<LONG> PayloadIndex;

// Posted to the dialog as WM_COMMAND when a payload is written and flushed.
#define PAYLOAD_FINISHED 1000
// Posted to the dialog as WM_COMMAND when a copy ended without its payload
// written (the copier's failure callback).
#define PAYLOAD_FAILED 1010
// Posted to the dialog as WM_COMMAND when the transaction's worker has ended
// its job (the pre-flight, the commit, or the removal of what was staged).
#define TRANSACTION_DONE 1020
// Posted to the dialog as WM_COMMAND when the look-up of the folders Windows
// records for the game has ended (install_location.h).
#define LOOKUP_DONE 1030

// The copier's callbacks, called on its worker thread: OnProgress moves the
// bar and at 100 records the row being written (PayloadIndex) and posts
// PAYLOAD_FINISHED; OnCopyFailed records the row and the error and posts
// PAYLOAD_FAILED. Both return 1 and do nothing more once the dialog is gone.
int OnProgress(unsigned int percent);
int OnCopyFailed(unsigned int error);
// The transaction worker's callback, likewise: records the job's end and
// result, then posts TRANSACTION_DONE.
int OnTransactionJobDone(int job, int succeeded);
// The look-up's callback, likewise: records its end, then posts LOOKUP_DONE.
int OnLookupEnded(void);

// Forgets what the copier recorded, before a row is staged.
void ForgetCopyReports(void);
// Each takes the record its command stands for, so a second command of the
// same kind finds none: 1 when the worker recorded row's 100, or row's
// failure (with its error), or the end of job (with its result); likewise
// for the look-up.
int TakeFinishedRow(LONG row);
int TakeFailedRow(LONG row, DWORD *error);
int TakeJobDone(int job, int *succeeded);
// 1 when the look-up recorded its end.
int TakeLookupDone(void);

#endif
