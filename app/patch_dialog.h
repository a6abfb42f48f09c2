// The patch dialog: template 101, its procedure and its window handle.
#ifndef APP_PATCH_DIALOG_H
#define APP_PATCH_DIALOG_H

#include <windows.h>

#include <atomic>

// The dialog's window, set first thing at WM_INITDIALOG and cleared when it
// is destroyed. Written only on the dialog thread; the copier's worker reads
// it when it reports.
extern std::atomic<HWND> PatchDialogWindow;

INT_PTR CALLBACK PatchDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the modal dialog, then shuts the patch sequence down (a copy cut
// short by the close box is undone); returns the dialog's end code.
int RunPatchDialog(HINSTANCE instance);

#endif
