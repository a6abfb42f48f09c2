// The patch sequence: what the fix button sets off, and the copier callbacks
// that turn a finished or failed payload into a command for the dialog.
#ifndef APP_PATCH_SEQUENCE_H
#define APP_PATCH_SEQUENCE_H

#include <windows.h>

#include <atomic>

// Posted to the dialog as WM_COMMAND when a payload is written and flushed.
#define PAYLOAD_FINISHED 1000
// Posted to the dialog as WM_COMMAND when a copy ended without its payload
// written (the copier's failure callback).
#define PAYLOAD_FAILED 1010

// The installation folder of the target application: the default folder at
// first, then whatever the folder browser left in it. Dialog thread only.
extern char InstallDir[MAX_PATH];
// The payload row being written: 0, 1, and 2 when all are written. Written
// on the dialog thread only, read by the callbacks on the worker.
extern std::atomic<LONG> PayloadIndex;

// Set-up at WM_INITDIALOG, after the dialog handle is stored: registers the
// two callbacks with the process-wide copier.
void PatchSequenceSetUp(void);
// After the dialog has ended: stops a copy still running and removes what a
// patch cut short had staged, so the old files stay as they were.
void PatchSequenceShutDown(void);

// Commands routed from the dialog procedure (every id but IDCANCEL); acts on
// IDOK (fix button), PAYLOAD_FINISHED and PAYLOAD_FAILED, each only in the
// state it belongs to. Returns TRUE.
INT_PTR OnCommand(HWND window, int id);

// The copier's callbacks, called on its worker thread. Each records its row
// before it posts its command; the dialog acts on the command only then.
int OnProgress(unsigned int percent);
int OnCopyFailed(unsigned int error);

#endif
