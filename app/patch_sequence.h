// The patch sequence: what the fix button sets off, and the worker callbacks
// (the copier's and the transaction's) that turn a finished or failed step
// into a command for the dialog.
#ifndef APP_PATCH_SEQUENCE_H
#define APP_PATCH_SEQUENCE_H

#include <windows.h>

#include <atomic>

// Posted to the dialog as WM_COMMAND when a payload is written and flushed.
#define PAYLOAD_FINISHED 1000
// Posted to the dialog as WM_COMMAND when a copy ended without its payload
// written (the copier's failure callback).
#define PAYLOAD_FAILED 1010
// Posted to the dialog as WM_COMMAND when the transaction's worker has ended
// its job (the pre-flight, the commit, or the removal of what was staged).
#define TRANSACTION_DONE 1020
// Posted to the dialog as WM_COMMAND when the look-up of the folders
// Windows records for the game has ended (install_location.h).
#define LOOKUP_DONE 1030

// The installation folder of the target application: the default folder at
// first, then the folder settled (install_location.h) or whatever the
// folder browser left in it. Dialog thread only.
extern char InstallDir[MAX_PATH];
// The payload row being written: 0, 1, and 2 when all are written. Written
// on the dialog thread only, read by the callbacks on the worker.
extern std::atomic<LONG> PayloadIndex;

// Set-up at WM_INITDIALOG, after the dialog handle is stored: registers the
// two callbacks with the process-wide copier.
void PatchSequenceSetUp(void);
// When the dialog is told to end (close box, exit button): from now on no
// wait for another program's lock goes on, so a transaction step under way
// ends (a commit rolls back) while the dialog goes away.
void PatchSequenceClosing(void);
// After the dialog has ended: stops a look-up or a copy still running and
// removes what a patch cut short had staged, so the old files stay as they
// were.
void PatchSequenceShutDown(void);

// Commands routed from the dialog procedure (every id but IDCANCEL); acts on
// IDOK (fix button), PAYLOAD_FINISHED, PAYLOAD_FAILED, TRANSACTION_DONE and
// LOOKUP_DONE, each only in the state it belongs to. Returns TRUE.
INT_PTR OnCommand(HWND window, int id);

// The copier's callbacks, called on its worker thread. Each records its row
// before it posts its command; the dialog acts on the command only then.
int OnProgress(unsigned int percent);
int OnCopyFailed(unsigned int error);
// The transaction worker's callback, likewise: records the job's end, then
// posts TRANSACTION_DONE.
int OnTransactionJobDone(int job, int succeeded);

// Points of a patch, for timing it (make bench).
enum PatchMark {
    MARK_FIX_HANDLED,  // the fix button's folder is settled; the pre-flight starts
    MARK_PREPARED,     // the pre-flight has passed; staging starts
    MARK_STAGED,       // the row given is staged (the copier's worker joined)
    MARK_COMMITTED,    // the new files are in place; the completion is told next
};
// A test seam: when set, called on the dialog thread at each mark with the
// mark and the row (0 unless MARK_STAGED). NULL in the installer.
typedef void (*PatchMarkHook)(int mark, int row);
extern PatchMarkHook PatchMarkSeam;

#endif
