// The patch sequence: the fix button settles the installation folder and
// prepares the transaction, the payloads are staged one after the other
// through the process-wide copier, and once both are written they are put in
// place together and the end is reported. The commands run on the dialog
// thread; OnProgress and OnCopyFailed run on the copier's worker and only
// ever post to the dialog, so the worker never waits for the dialog's
// handling.
//
// The steps that may wait out another program's lock for seconds (the
// pre-flight, the commit, the removal of what a failed copy staged) run on
// the transaction's worker, which posts TRANSACTION_DONE, so the dialog
// answers throughout and its close box works. There is still one worker at
// a time: the copier's and the transaction's take turns, each joined before
// the other starts.
//
// Settling the installation folder (install_location.h) may read the
// folders Windows records for the game on a worker of its own, which posts
// LOOKUP_DONE; it runs before any other worker starts.
//
// Any program can post WM_COMMAND to the dialog, so a command acts only in
// the state it belongs to, and the workers' commands only when the worker
// recorded them (for the row being written).
#include "app/patch_sequence.h"

#include <commctrl.h>

#include "app/failure_message.h"
#include "app/install_location.h"
#include "app/patch_dialog.h"
#include "app/process_objects.h"
#include "payload/patch_transaction.h"
#include "payload/payload_checksum.h"
#include "payload/transaction_worker.h"
#include "res/resource.h"
#include "util/sjis_text.h"

char InstallDir[MAX_PATH] = DEFAULT_INSTALL_DIR;
std::atomic<LONG> PayloadIndex(0);
PatchMarkHook PatchMarkSeam = NULL;

static const char CopyingText[] = "コピー中．．．";
static const char CopyFailedText[] = "コピー失敗";
static const char ReportCaption[] = "報告";
static const char FixCompleteText[] = "修正完了";
static const char CompletedText[] = "完了しました。";

enum PatchState {
    PATCH_IDLE,        // nothing done yet: the fix button starts
    PATCH_BUSY,        // asking for the folder, or telling the outcome
    PATCH_LOOKING,     // the look-up's worker reads the folders Windows records
    PATCH_PREPARING,   // the transaction's worker checks (and repairs) the folder
    PATCH_STAGING,     // the copier's worker writes row PayloadIndex beside its target
    PATCH_COMMITTING,  // the transaction's worker puts the staged files in place
    PATCH_UNSTAGING,   // the transaction's worker removes what a failed copy staged
    PATCH_FAILED,      // told of a failure: the fix button starts again
    PATCH_DONE,        // the new files are in place: only the exit button acts
};
static PatchState State = PATCH_IDLE;
// The transaction's worker fills both in; the dialog reads them only after
// joining it.
static PatchTransaction Transaction;
static TransactionFailure Failure;

// What the worker recorded before posting its command: the row that
// reported 100 or failed (-1: none), and the failure's error.
static std::atomic<LONG> FinishedRow(-1);
static std::atomic<LONG> FailedRow(-1);
static std::atomic<DWORD> FailedError(0);
// Likewise for the transaction's worker: the job that ended (-1: none) and
// its result.
static std::atomic<LONG> DoneJob(-1);
static std::atomic<LONG> DoneJobSucceeded(0);

static void Mark(int mark, int row)
{
    if (PatchMarkSeam != NULL)
        PatchMarkSeam(mark, row);
}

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

void PatchSequenceSetUp(void)
{
    ProcessCopier.SetProgressCallback(OnProgress);
    ProcessCopier.SetFailureCallback(OnCopyFailed);
}

void PatchSequenceClosing(void)
{
    AbortTransactionWaits();
}

void PatchSequenceShutDown(void)
{
    // A patch cut short by the close box. No wait for another program's
    // lock goes on (already since PatchSequenceClosing, unless the dialog
    // ended otherwise): the transaction's worker ends within one file step
    // (a commit under way rolls back; what cannot be put back now the next
    // patch repairs). The copier's worker stops at its next chunk and what
    // it staged goes. Only staged files of this run are removed here: in
    // the other states a staged file may be what tells the next repair that
    // a swap did not finish.
    AbortTransactionWaits();
    StopInstallLocationLookup();
    ProcessCopier.StopCopy();
    StopTransactionJob();
    if (State == PATCH_STAGING)
        AbandonTransaction(&Transaction);
}

static void EnableButton(HWND dialog, int id, BOOL enable)
{
    EnableWindow(GetDlgItem(dialog, id), enable);
}

// Tells the failure once and lets the user retry the whole patch or leave.
// The transaction has already put the old files back. The file line names
// the file concerned, also when the patch failed before writing anything.
static void ReportFailure(HWND dialog, const TransactionFailure *failure)
{
    if (failure->path[0] != '\0')
        SjisSetDlgItemText(dialog, IDC_FILE, failure->path);
    char text[FAILURE_TEXT_SIZE];
    if (failure->backupPath[0] != '\0')
        FormatRollbackFailureText(text, sizeof(text), failure->path, failure->backupPath, failure->error);
    else
        FormatFailureText(text, sizeof(text), failure->path, failure->error, failure->shortage);
    State = PATCH_BUSY;
    SjisMessageBox(dialog, text, ReportCaption, MB_OK | MB_ICONERROR);
    SjisSetDlgItemText(dialog, IDC_STATUS, CopyFailedText);
    PayloadIndex = 0;
    EnableButton(dialog, IDCANCEL, TRUE);
    EnableButton(dialog, IDOK, TRUE);
    State = PATCH_FAILED;
}

// Hands job to the transaction's worker; its TRANSACTION_DONE leads on from
// state.
static void StartJob(HWND dialog, PatchState state, int job, LONG row, DWORD error)
{
    State = state;
    if (StartTransactionJob(job, &Transaction, InstallDir, row, error, &Failure, OnTransactionJobDone))
        return;
    // Refused: InstallDir is too long for any path in it.
    ZeroMemory(&Failure, sizeof(Failure));
    Failure.error = ERROR_FILENAME_EXCED_RANGE;
    lstrcpynA(Failure.path, InstallDir, MAX_PATH);
    ReportFailure(dialog, &Failure);
}

// Starts staging row PayloadIndex. The file line names the user's file, not
// the staged one. When no worker can be started, what was staged goes.
static void StartPayload(HWND dialog)
{
    LONG row = PayloadIndex;
    if (row < 0 || row >= PAYLOAD_COUNT)
        return;
    State = PATCH_STAGING;
    char specifier[MAX_PATH];
    wsprintfA(specifier, PayloadSpecTemplates[row]);
    SjisSetDlgItemText(dialog, IDC_FILE, Transaction.targets[row]);
    FinishedRow = -1;
    FailedRow = -1;
    // Checked: a payload damaged in this copy of the installer fails its
    // staging like a full disk would, before any old file is set aside.
    if (ProcessCopier.StartCheckedCopy(specifier, StagedPath(&Transaction, row), &PayloadChecksums[row]))
        return;
    DWORD error = GetLastError();
    StartJob(dialog, PATCH_UNSTAGING, JOB_UNSTAGE, row, error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY);
}

// The fix button settles the folder (install_location.h). When the folders
// Windows records must be read, that runs on the look-up's worker in
// PATCH_LOOKING, and its LOOKUP_DONE goes on from there. As for the other
// workers, the worker records its end before it posts.
static std::atomic<LONG> LookupEnded(0);
// Where a cancelled browser goes back to: PATCH_IDLE or PATCH_FAILED.
static PatchState StateBeforeFix = PATCH_IDLE;

static int OnLookupEnded(void)
{
    HWND dialog = PatchDialogWindow;
    if (dialog == NULL)
        return 1;
    LookupEnded = 1;
    PostMessageA(dialog, WM_COMMAND, LOOKUP_DONE, 0);
    return 1;
}

// Goes on from settling the folder: waits for the look-up, goes back to
// where the fix button was pressed, or starts the patch in the folder.
static void OnFolderSettled(HWND dialog, int settled)
{
    if (settled == LOCATION_LOOKING) {
        State = PATCH_LOOKING;
        return;
    }
    if (settled != LOCATION_SETTLED) {
        State = StateBeforeFix;
        return;
    }
    Mark(MARK_FIX_HANDLED, 0);
    EnableButton(dialog, IDCANCEL, FALSE);
    EnableButton(dialog, IDOK, FALSE);
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    SjisSetDlgItemText(dialog, IDC_STATUS, CopyingText);
    PayloadIndex = 0;
    StartJob(dialog, PATCH_PREPARING, JOB_PREPARE, 0, ERROR_SUCCESS);
}

static void OnFixButton(HWND dialog)
{
    if (State != PATCH_IDLE && State != PATCH_FAILED)
        return;
    StateBeforeFix = State;
    State = PATCH_BUSY;
    LookupEnded = 0;
    OnFolderSettled(dialog, SettleInstallLocation(InstallDir, OnLookupEnded));
}

static void OnLookupDone(HWND dialog)
{
    if (State != PATCH_LOOKING || !LookupEnded.exchange(0))
        return;
    State = PATCH_BUSY;
    OnFolderSettled(dialog, FinishInstallLocation(dialog, InstallDir));
}

static void OnPayloadFinished(HWND dialog)
{
    if (State != PATCH_STAGING || FinishedRow.exchange(-1) != PayloadIndex)
        return;
    // The worker that reported 100 has no more to say; join it now.
    ProcessCopier.StopCopy();
    Mark(MARK_STAGED, PayloadIndex);
    PayloadIndex = PayloadIndex + 1;
    if (PayloadIndex < PAYLOAD_COUNT) {
        SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
        StartPayload(dialog);
        return;
    }
    StartJob(dialog, PATCH_COMMITTING, JOB_COMMIT, 0, ERROR_SUCCESS);
}

static void OnPayloadFailed(HWND dialog)
{
    LONG row = PayloadIndex;
    if (State != PATCH_STAGING || FailedRow.exchange(-1) != row || row < 0 || row >= PAYLOAD_COUNT)
        return;
    ProcessCopier.StopCopy();
    StartJob(dialog, PATCH_UNSTAGING, JOB_UNSTAGE, row, FailedError);
}

// The job each state waits for; -1 in the states that wait for none.
static int JobAwaitedIn(PatchState state)
{
    switch (state) {
    case PATCH_PREPARING:
        return JOB_PREPARE;
    case PATCH_COMMITTING:
        return JOB_COMMIT;
    case PATCH_UNSTAGING:
        return JOB_UNSTAGE;
    default:
        return -1;
    }
}

static void OnTransactionDone(HWND dialog)
{
    int awaited = JobAwaitedIn(State);
    if (awaited < 0 || DoneJob.exchange(-1) != awaited)
        return;
    // The worker's callback was its last act; join it now.
    StopTransactionJob();
    if (State == PATCH_UNSTAGING || !DoneJobSucceeded) {
        ReportFailure(dialog, &Failure);
        return;
    }
    if (State == PATCH_PREPARING) {
        Mark(MARK_PREPARED, 0);
        StartPayload(dialog);
        return;
    }
    Mark(MARK_COMMITTED, 0);
    State = PATCH_DONE;
    SjisSetDlgItemText(dialog, IDC_STATUS, FixCompleteText);
    SjisMessageBox(dialog, CompletedText, ReportCaption, MB_OK);
    EnableButton(dialog, IDCANCEL, TRUE);
    EnableButton(dialog, IDOK, FALSE);
}

INT_PTR OnCommand(HWND window, int id)
{
    switch (id) {
    case IDOK:
        OnFixButton(window);
        break;
    case PAYLOAD_FINISHED:
        OnPayloadFinished(window);
        break;
    case PAYLOAD_FAILED:
        OnPayloadFailed(window);
        break;
    case TRANSACTION_DONE:
        OnTransactionDone(window);
        break;
    case LOOKUP_DONE:
        OnLookupDone(window);
        break;
    }
    return TRUE;
}
