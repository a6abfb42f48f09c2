// The patch sequence: the fix button settles the installation folder and
// prepares the transaction, the payloads are staged one after the other
// through the process-wide copier, and once both are written they are put in
// place together and the end is reported. The commands run on the dialog
// thread; OnProgress and OnCopyFailed run on the copier's worker and only
// ever post to the dialog, so the worker never waits for the dialog's
// handling.
//
// Any program can post WM_COMMAND to the dialog, so a command acts only in
// the state it belongs to, and the worker's two commands only when the
// worker recorded them for the row being written.
#include "app/patch_sequence.h"

#include <commctrl.h>

#include "app/failure_message.h"
#include "app/patch_dialog.h"
#include "app/process_objects.h"
#include "payload/patch_transaction.h"
#include "payload/payload_checksum.h"
#include "res/resource.h"
#include "util/dbcs_search.h"
#include "util/folder_browser.h"
#include "util/path_checks.h"

char InstallDir[MAX_PATH] = DEFAULT_INSTALL_DIR;
std::atomic<LONG> PayloadIndex(0);

static const char PromptText[] = "vomel.exe のあるフォルダを選択してください。";
static const char PromptCaption[] = "tr9bek";
static const char BrowserTitle[] = "ころもりのインストール先";
static const char TargetExeName[] = "vomel.exe";
static const char CopyingText[] = "コピー中．．．";
static const char CopyFailedText[] = "コピー失敗";
static const char ReportCaption[] = "報告";
static const char FixCompleteText[] = "修正完了";
static const char CompletedText[] = "完了しました。";

enum PatchState {
    PATCH_IDLE,     // nothing done yet: the fix button starts
    PATCH_BUSY,     // looking for the folder, copying, or telling the outcome
    PATCH_FAILED,   // told of a failure: the fix button starts again
    PATCH_DONE,     // the new files are in place: only the exit button acts
};
static PatchState State = PATCH_IDLE;
static PatchTransaction Transaction;

// What the worker recorded before posting its command: the row that
// reported 100 or failed (-1: none), and the failure's error.
static std::atomic<LONG> FinishedRow(-1);
static std::atomic<LONG> FailedRow(-1);
static std::atomic<DWORD> FailedError(0);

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

void PatchSequenceSetUp(void)
{
    ProcessCopier.SetProgressCallback(OnProgress);
    ProcessCopier.SetFailureCallback(OnCopyFailed);
}

void PatchSequenceShutDown(void)
{
    // A patch cut short by the close box: the worker is stopped at its next
    // chunk and what it staged goes, so the old files stay as they were.
    ProcessCopier.StopCopy();
    if (State == PATCH_BUSY && PayloadIndex < PAYLOAD_COUNT && Transaction.targets[0][0] != '\0')
        AbandonTransaction(&Transaction);
}

// Joins folder and name into a 260-byte buffer; 0 when the result would not fit.
static int JoinPath(char *out, int outSize, const char *folder, const char *name)
{
    if (lstrlenA(folder) + lstrlenA(name) >= outSize)
        return 0;
    wsprintfA(out, "%s%s", folder, name);
    return 1;
}

// Appends one backslash unless the folder already ends in a single-byte one
// (a drive root such as D:\). The trail byte 0x5C of a two-byte character at
// the end (ソ, 表, 能) is not a separator, so such a folder gets its backslash.
static void EndWithBackslash(char *folder, int folderSize)
{
    int length = lstrlenA(folder);
    if (length > 0 && FindLastCharDbcs(folder, '\\') == folder + length - 1)
        return;
    if (length + 1 < folderSize)
        lstrcatA(folder, "\\");
}

// Settles InstallDir: the default folder when it exists, otherwise the
// folder the user picks that holds the target executable. 0 when the user
// cancelled the browser.
static int LocateInstallDir(HWND dialog)
{
    if (DirectoryExists(InstallDir))
        return 1;
    for (;;) {
        MessageBoxA(dialog, PromptText, PromptCaption, MB_OK);
        if (!BrowseForFolder(dialog, BrowserTitle, NULL, InstallDir))
            return 0;
        EndWithBackslash(InstallDir, sizeof(InstallDir));
        char probe[MAX_PATH];
        if (JoinPath(probe, sizeof(probe), InstallDir, TargetExeName) && FileExists(probe))
            return 1;
    }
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
        SetDlgItemTextA(dialog, IDC_FILE, failure->path);
    char text[FAILURE_TEXT_SIZE];
    if (failure->backupPath[0] != '\0')
        FormatRollbackFailureText(text, sizeof(text), failure->path, failure->backupPath, failure->error);
    else
        FormatFailureText(text, sizeof(text), failure->path, failure->error, failure->shortage);
    MessageBoxA(dialog, text, ReportCaption, MB_OK | MB_ICONERROR);
    SetDlgItemTextA(dialog, IDC_STATUS, CopyFailedText);
    PayloadIndex = 0;
    EnableButton(dialog, IDCANCEL, TRUE);
    EnableButton(dialog, IDOK, TRUE);
    State = PATCH_FAILED;
}

// Starts staging row PayloadIndex. The file line names the user's file, not
// the staged one. 0 with *failure filled in when no worker was started.
static int StartPayload(HWND dialog, TransactionFailure *failure)
{
    LONG row = PayloadIndex;
    if (row < 0 || row >= PAYLOAD_COUNT)
        return 0;
    char specifier[MAX_PATH];
    wsprintfA(specifier, PayloadSpecTemplates[row]);
    SetDlgItemTextA(dialog, IDC_FILE, Transaction.targets[row]);
    FinishedRow = -1;
    FailedRow = -1;
    // Checked: a payload damaged in this copy of the installer fails its
    // staging like a full disk would, before any old file is set aside.
    if (ProcessCopier.StartCheckedCopy(specifier, StagedPath(&Transaction, row), &PayloadChecksums[row]))
        return 1;
    DWORD error = GetLastError();
    FailStaging(&Transaction, row, error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY, failure);
    return 0;
}

static void OnFixButton(HWND dialog)
{
    if (State != PATCH_IDLE && State != PATCH_FAILED)
        return;
    PatchState before = State;
    State = PATCH_BUSY;
    if (!LocateInstallDir(dialog)) {
        State = before;
        return;
    }
    EnableButton(dialog, IDCANCEL, FALSE);
    EnableButton(dialog, IDOK, FALSE);
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(dialog, IDC_STATUS, CopyingText);
    PayloadIndex = 0;
    TransactionFailure failure;
    if (!PrepareTransaction(&Transaction, InstallDir, &failure) || !StartPayload(dialog, &failure))
        ReportFailure(dialog, &failure);
}

static void OnPayloadFinished(HWND dialog)
{
    if (State != PATCH_BUSY || FinishedRow.exchange(-1) != PayloadIndex)
        return;
    // The worker that reported 100 has no more to say; join it now.
    ProcessCopier.StopCopy();
    PayloadIndex = PayloadIndex + 1;
    TransactionFailure failure;
    if (PayloadIndex < PAYLOAD_COUNT) {
        SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
        if (!StartPayload(dialog, &failure))
            ReportFailure(dialog, &failure);
        return;
    }
    if (!CommitTransaction(&Transaction, &failure)) {
        ReportFailure(dialog, &failure);
        return;
    }
    State = PATCH_DONE;
    SetDlgItemTextA(dialog, IDC_STATUS, FixCompleteText);
    MessageBoxA(dialog, CompletedText, ReportCaption, MB_OK);
    EnableButton(dialog, IDCANCEL, TRUE);
    EnableButton(dialog, IDOK, FALSE);
}

static void OnPayloadFailed(HWND dialog)
{
    LONG row = PayloadIndex;
    if (State != PATCH_BUSY || FailedRow.exchange(-1) != row || row < 0 || row >= PAYLOAD_COUNT)
        return;
    ProcessCopier.StopCopy();
    TransactionFailure failure;
    FailStaging(&Transaction, row, FailedError, &failure);
    ReportFailure(dialog, &failure);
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
    }
    return TRUE;
}
