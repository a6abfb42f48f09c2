// The patch dialog's procedure: routes WM_INITDIALOG, WM_COMMAND and WM_CLOSE.
// Both ways out (exit button, close box) end the dialog with 1; the patch
// sequence ends it, since a patch under way must first turn back. The close
// box comes to it as IDCANCEL, like the exit button.
#include "dialog/patch_dialog.h"

#include <commctrl.h>

#include "dialog/patch_sequence.h"
#include "dialog/progress_bar.h"
#include "dialog/worker_reports.h"
#include "res/resource.h"

static void InitPatchDialog(HWND window)
{
    PatchDialogWindow = window;
    PatchSequenceSetUp();
    SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    PaintProgressBarOnATimer(GetDlgItem(window, IDC_PROGRESS));
}

INT_PTR CALLBACK PatchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_CLOSE:
        return OnCommand(window, IDCANCEL);
    case WM_INITDIALOG:
        InitPatchDialog(window);
        return TRUE;
    case WM_COMMAND:
        // The low word alone is the command; the notification code is ignored.
        return OnCommand(window, LOWORD(wParam));
    case WM_DESTROY:
        // From here on the copier's worker must not report to this window:
        // a report during shutdown then does nothing instead of waiting for
        // a thread that has stopped serving the dialog.
        PatchDialogWindow = NULL;
        return FALSE;
    default:
        return FALSE;
    }
}

int RunPatchDialog(HINSTANCE instance)
{
    // A Unicode dialog: its texts go in and out in UTF-16 through the code
    // page 932 boundary, whatever the system's code page.
    INT_PTR code = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PATCH), NULL, PatchDialogProc, 0);
    PatchSequenceShutDown();
    return (int)code;
}
