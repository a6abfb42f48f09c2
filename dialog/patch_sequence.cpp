// The patch sequence: the fix button settles the installation folder (on a
// look-up worker where Windows' records are read, install_location.h) and
// prepares the transaction, the payloads are staged one after the other
// through the process-wide copier, and once both are written they are put in
// place together and the end is told. The commands run on the dialog thread;
// the workers only ever post to it (worker_reports.h), so the dialog answers
// while a step waits out another program's lock. One worker at a time: each
// is joined before the next starts.
//
// OnCommand alone sets the state: each command's handler returns the state
// it leads to. The close box does not end a patch half way: it turns the
// patch back (forward steps give up, the rollback keeps its waits), and the
// dialog ends when the worker reports that it has. During the look-up,
// which writes nothing, it ends at once.
#include "dialog/patch_sequence.h"

#include "dialog/patch_display.h"
#include "dialog/process_objects.h"
#include "file_steps/step_retries.h"
#include "game_folder/install_location.h"
#include "payloads/payload_checksum.h"
#include "transaction/folder_lock.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"
#include "transaction/transaction_worker.h"
#include "win32/paths.h"

char InstallDir[MAX_PATH] = DEFAULT_INSTALL_DIR;
PatchMarkHook PatchMarkSeam = NULL;

enum PatchState {
    PATCH_IDLE,        // nothing done yet: the fix button starts
    PATCH_BUSY,        // a command waits for the user (browser, message): others change nothing
    PATCH_LOOKING,     // the look-up's worker reads the folders Windows records
    PATCH_PREPARING,   // the transaction's worker checks (and repairs) the folder
    PATCH_STAGING,     // the copier's worker writes row PayloadIndex beside its target
    PATCH_COMMITTING,  // the transaction's worker puts the staged files in place
    PATCH_UNSTAGING,   // the transaction's worker removes what was staged
    PATCH_FAILED,      // told of a failure: the fix button starts again
    PATCH_DONE,        // the new files are in place: only the exit button acts
    PATCH_ENDED,       // the dialog is ending
};
static PatchState State = PATCH_IDLE;
// Set by the close request: nothing new is started, and the dialog ends as
// soon as no worker runs.
static int Closing = 0;
// The transaction's worker fills both in; the dialog reads them only after
// joining it.
static PatchTransaction Transaction;
static TransactionFailure Failure;
// Where the fix button was pressed (PATCH_IDLE or PATCH_FAILED): a look-up
// that settles nothing goes back there.
static PatchState FixPressedIn = PATCH_IDLE;
// Held from the fix button until the patch has ended, so that no other copy
// of the installer touches the folder meanwhile.
static FolderLock Lock;

static void Mark(int mark, int row)
{
    if (PatchMarkSeam != NULL)
        PatchMarkSeam(mark, row);
}

// The copier's progress callback when the mark seam is set: each report
// marked as it is sent and once the dialog has taken it, the time the
// worker's writing waits on the dialog.
static int MarkedProgress(unsigned int percent)
{
    LONG row = PayloadIndex;
    Mark(MARK_REPORT_SENDING, row);
    int result = OnProgress(percent);
    Mark(MARK_REPORT_TAKEN, row);
    return result;
}

void PatchSequenceSetUp(void)
{
    ProcessCopier.SetProgressCallback(PatchMarkSeam != NULL ? MarkedProgress : OnProgress);
    ProcessCopier.SetFailureCallback(OnCopyFailed);
}

void PatchSequenceShutDown(void)
{
    StopInstallLocationLookup();
    CancelTransaction();
    ProcessCopier.StopCopy();
    StopTransactionJob();
    if (State == PATCH_STAGING)
        AbandonTransaction(&Transaction);
    UnlockFolder(&Lock);
}

// Tells the failure once and lets the user retry the whole patch or leave.
// The patch has ended once its message is answered: another copy may patch
// the folder from then on, not while the message still tells what to do
// about it.
static PatchState TellFailure(HWND dialog)
{
    PayloadIndex = 0;
    ShowFailure(dialog, &Failure);
    UnlockFolder(&Lock);
    return PATCH_FAILED;
}

// Hands job to the transaction's worker; its TRANSACTION_DONE leads on from
// state.
static PatchState StartJob(HWND dialog, PatchState state, int job, LONG row, DWORD error)
{
    if (StartTransactionJob(job, &Transaction, InstallDir, row, error, &Failure, OnTransactionJobDone))
        return state;
    // Refused: InstallDir is too long for any path in it.
    ZeroMemory(&Failure, sizeof(Failure));
    Failure.error = ERROR_FILENAME_EXCED_RANGE;
    lstrcpynA(Failure.path, InstallDir, MAX_PATH);
    return TellFailure(dialog);
}

// Starts staging row PayloadIndex. The file line names the user's file, not
// the staged one. When no worker can be started, what was staged goes.
static PatchState StartPayload(HWND dialog)
{
    LONG row = PayloadIndex;
    char specifier[MAX_PATH];
    wsprintfA(specifier, PayloadSpecTemplates[row]);
    ShowPayloadStarting(dialog, Transaction.targets[row]);
    ForgetCopyReports();
    // Checked: a payload damaged in this copy of the installer fails its
    // staging like a full disk would, before any old file is set aside.
    if (ProcessCopier.StartStaging(specifier, StagingFolder(&Transaction), StagedName(row), &PayloadChecksums[row]))
        return PATCH_STAGING;
    DWORD error = GetLastError();
    return StartJob(dialog, PATCH_UNSTAGING, JOB_UNSTAGE, row, error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY);
}

// Goes on from settling the folder: waits for the look-up, goes back to
// where the fix button was pressed, or starts the patch in the folder.
static PatchState OnFolderSettled(HWND dialog, int settled)
{
    if (settled == LOCATION_LOOKING)
        return PATCH_LOOKING;
    if (settled != LOCATION_SETTLED || Closing)
        return FixPressedIn;
    Mark(MARK_FIX_HANDLED, 0);
    ShowPatchStarting(dialog);
    PayloadIndex = 0;
    // Another copy patching this folder: told at once, nothing touched.
    DWORD locked = LockFolder(&Lock, InstallDir);
    if (locked != ERROR_SUCCESS) {
        ZeroMemory(&Failure, sizeof(Failure));
        Failure.error = locked;
        JoinPath(Failure.path, sizeof(Failure.path), InstallDir, PayloadFileNames[0]);
        return TellFailure(dialog);
    }
    return StartJob(dialog, PATCH_PREPARING, JOB_PREPARE, 0, ERROR_SUCCESS);
}

static PatchState OnFixButton(HWND dialog, PatchState from)
{
    FixPressedIn = from;
    return OnFolderSettled(dialog, SettleInstallLocation(InstallDir, OnLookupEnded));
}

static PatchState OnLookupDone(HWND dialog)
{
    if (!TakeLookupDone())
        return PATCH_LOOKING;
    return OnFolderSettled(dialog, FinishInstallLocation(dialog, InstallDir));
}

static PatchState OnPayloadFinished(HWND dialog)
{
    LONG row = PayloadIndex;
    if (!TakeFinishedRow(row))
        return PATCH_STAGING;
    // The worker that reported 100 has no more to say; join it now.
    ProcessCopier.StopCopy();
    Mark(MARK_STAGED, row);
    if (Closing)
        return StartJob(dialog, PATCH_UNSTAGING, JOB_UNSTAGE, row, ERROR_CANCELLED);
    PayloadIndex = row + 1;
    if (row + 1 < PAYLOAD_COUNT)
        return StartPayload(dialog);
    return StartJob(dialog, PATCH_COMMITTING, JOB_COMMIT, 0, ERROR_SUCCESS);
}

static PatchState OnPayloadFailed(HWND dialog)
{
    LONG row = PayloadIndex;
    DWORD error;
    if (!TakeFailedRow(row, &error))
        return PATCH_STAGING;
    ProcessCopier.StopCopy();
    return StartJob(dialog, PATCH_UNSTAGING, JOB_UNSTAGE, row, error);
}

static PatchState OnJobDone(HWND dialog, PatchState from)
{
    // The job this state waits for.
    int job = from == PATCH_PREPARING ? JOB_PREPARE : from == PATCH_COMMITTING ? JOB_COMMIT : JOB_UNSTAGE;
    int succeeded;
    if (!TakeJobDone(job, &succeeded))
        return from;
    // The worker's callback was its last act; join it now.
    StopTransactionJob();
    if (Closing) {
        // The patch has turned back (or had finished): nothing more starts.
        // A folder left without a whole pair is told all the same, and so is
        // a file of ours that could not be removed.
        if (!succeeded && Failure.notWhole)
            return TellFailure(dialog);
        if (Failure.leftover[0] != '\0')
            ShowLeftover(dialog, Failure.leftover);
        UnlockFolder(&Lock);
        return PATCH_IDLE;
    }
    if (from == PATCH_UNSTAGING || !succeeded)
        return TellFailure(dialog);
    if (from == PATCH_PREPARING) {
        Mark(MARK_PREPARED, 0);
        return StartPayload(dialog);
    }
    Mark(MARK_COMMITTED, 0);
    ShowCompletion(dialog);
    UnlockFolder(&Lock);
    return PATCH_DONE;
}

// The close box, the exit button or a forged IDCANCEL: from now on forward
// steps give up, and a copy under way stops at its next chunk and reports.
// The look-up only reads, so the dialog ends without waiting for it.
static PatchState OnClose(PatchState from)
{
    Closing = 1;
    CancelInstallLocationLookup();
    CancelTransaction();
    if (from == PATCH_STAGING)
        ProcessCopier.RequestStop();
    return from == PATCH_LOOKING ? FixPressedIn : from;
}

static PatchState Next(HWND dialog, PatchState from, int id)
{
    if (id == IDCANCEL)
        return OnClose(from);
    switch (from) {
    case PATCH_IDLE:
    case PATCH_FAILED:
        return id == IDOK ? OnFixButton(dialog, from) : from;
    case PATCH_LOOKING:
        return id == LOOKUP_DONE ? OnLookupDone(dialog) : from;
    case PATCH_STAGING:
        if (id == PAYLOAD_FINISHED)
            return OnPayloadFinished(dialog);
        return id == PAYLOAD_FAILED ? OnPayloadFailed(dialog) : from;
    case PATCH_PREPARING:
    case PATCH_COMMITTING:
    case PATCH_UNSTAGING:
        return id == TRANSACTION_DONE ? OnJobDone(dialog, from) : from;
    default:
        return from;
    }
}

INT_PTR OnCommand(HWND window, int id)
{
    PatchState from = State;
    // A command that comes while this one waits for the user finds the
    // sequence busy.
    State = PATCH_BUSY;
    PatchState next = Next(window, from, id);
    if (Closing && (next == PATCH_IDLE || next == PATCH_FAILED || next == PATCH_DONE)) {
        EndDialog(window, 1);
        next = PATCH_ENDED;
    }
    State = next;
    return TRUE;
}
