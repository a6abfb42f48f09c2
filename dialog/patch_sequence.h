// The patch sequence: what the fix button sets off, what the workers' reports
// lead on to, and what the close box does while a patch runs.
#ifndef DIALOG_PATCH_SEQUENCE_H
#define DIALOG_PATCH_SEQUENCE_H

#include <windows.h>

#include "dialog/worker_reports.h"

// The installation folder of the target application: the default folder at
// first, then the folder settled (install_location.h) or whatever the
// folder browser left in it. Dialog thread only.
extern char InstallDir[MAX_PATH];
// Set-up at WM_INITDIALOG, after the dialog handle is stored: registers the
// two callbacks with the process-wide copier.
void PatchSequenceSetUp(void);
// After the dialog has ended. The dialog ends only once no worker runs but
// the look-up's, which is given a moment to stop and otherwise left to the
// process's exit; should it have ended otherwise, a copy still running is
// stopped and what it staged removed.
void PatchSequenceShutDown(void);

// Every command of the dialog, IDCANCEL (the exit button, and the close box
// routed as IDCANCEL) included; acts on IDOK (fix button), LOOKUP_DONE,
// PAYLOAD_FINISHED, PAYLOAD_FAILED and TRANSACTION_DONE, each only in the
// state it belongs to.
// IDCANCEL ends the dialog with 1 at once when no worker runs or only the
// look-up's (which is stopped); otherwise the patch turns back (what was staged is removed, a swap under way is undone,
// the window answering meanwhile) and the dialog ends once it has, after
// telling the user if an old file could not be put back. Returns TRUE.
INT_PTR OnCommand(HWND window, int id);

// Points of a patch, for timing it (make bench).
enum PatchMark {
    MARK_FIX_HANDLED,  // the fix button's folder is settled; the pre-flight starts
    MARK_PREPARED,     // the pre-flight has passed; staging starts
    MARK_STAGED,       // the row given is staged (the copier's worker joined)
    MARK_COMMITTED,    // the new files are in place; the completion is told next
    MARK_REPORT_SENDING,  // the copier's worker sends a progress report for row
    MARK_REPORT_TAKEN,    // the dialog has taken it; the worker writes on
};
// A test seam: when set, called at each mark with the mark and the row (0
// unless MARK_STAGED or a report's): on the dialog thread, the reports' on
// the copier's worker. NULL in the installer.
typedef void (*PatchMarkHook)(int mark, int row);
extern PatchMarkHook PatchMarkSeam;

#endif
