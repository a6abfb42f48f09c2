// The patch dialog: template 101 and its procedure. Its window handle is
// kept where the workers' reports go (worker_reports.h).
#ifndef DIALOG_PATCH_DIALOG_H
#define DIALOG_PATCH_DIALOG_H

#include <windows.h>

INT_PTR CALLBACK PatchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the modal dialog, then shuts the patch sequence down (a copy cut
// short by the close box is undone); returns the dialog's end code.
int RunPatchDialog(HINSTANCE instance);

#endif
