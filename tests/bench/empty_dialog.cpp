// make bench: the floor of patch.exe's start-up, the least a program of the
// same build does before its dialog is visible: the same start-up
// (dialog/program_start.cpp), an empty dialog of the patch dialog's
// template, modal, ended by IDCANCEL (the close box, Esc, or the bench).
#include <windows.h>

static INT_PTR CALLBACK EmptyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    return (int)DialogBoxParamA(instance, MAKEINTRESOURCEA(1), NULL, EmptyDialogProc, 0);
}
