// The patch's display (see patch_display.h). Every text is the installer's
// own Shift-JIS, shown through the code page 932 boundary.
#include "dialog/patch_display.h"

#include <commctrl.h>

#include "dialog/failure_message.h"
#include "res/resource.h"
#include "win32/sjis_text.h"
#include "win32/window_text.h"

static const char CopyingText[] = "コピー中．．．";
static const char CopyFailedText[] = "コピー失敗";
static const char ReportCaption[] = "報告";
static const char FixCompleteText[] = "修正完了";
static const char CompletedText[] = "完了しました。";

static void EnableButtons(HWND dialog, BOOL fix, BOOL exit)
{
    EnableWindow(GetDlgItem(dialog, IDCANCEL), exit);
    EnableWindow(GetDlgItem(dialog, IDOK), fix);
}

void ShowPatchStarting(HWND dialog)
{
    EnableButtons(dialog, FALSE, FALSE);
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    SjisSetDlgItemText(dialog, IDC_STATUS, CopyingText);
}

void ShowPayloadStarting(HWND dialog, const char *target)
{
    SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0);
    SjisSetDlgItemText(dialog, IDC_FILE, target);
}

// The file line names the file concerned, also when the patch failed before
// writing anything.
void ShowFailure(HWND dialog, const TransactionFailure *failure)
{
    if (failure->path[0] != '\0')
        SjisSetDlgItemText(dialog, IDC_FILE, failure->path);
    char text[FAILURE_TEXT_SIZE];
    if (failure->keptCount > 0)
        FormatRollbackFailureText(text, sizeof(text), failure->path, failure->kept, failure->keptCount,
                                  failure->error);
    else
        FormatFailureText(text, sizeof(text), failure->path, failure->error, failure->shortage);
    SjisMessageBox(dialog, text, ReportCaption, MB_OK | MB_ICONERROR);
    SjisSetDlgItemText(dialog, IDC_STATUS, CopyFailedText);
    EnableButtons(dialog, TRUE, TRUE);
}

void ShowCompletion(HWND dialog)
{
    SjisSetDlgItemText(dialog, IDC_STATUS, FixCompleteText);
    SjisMessageBox(dialog, CompletedText, ReportCaption, MB_OK);
    EnableButtons(dialog, FALSE, TRUE);
}

void ShowLeftover(HWND dialog, const char *leftover)
{
    char text[FAILURE_TEXT_SIZE];
    FormatLeftoverText(text, sizeof(text), leftover);
    SjisMessageBox(dialog, text, ReportCaption, MB_OK | MB_ICONWARNING);
}
