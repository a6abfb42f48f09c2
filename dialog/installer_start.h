// The installer's start, from the entry point to the end of its dialog: what
// is put in force for the whole process before its first window, then the
// modal patch dialog.
#ifndef DIALOG_INSTALLER_START_H
#define DIALOG_INSTALLER_START_H

#include <windows.h>

// Restricts the DLL search (dll_search.h), declares the process DPI-aware
// (DeclareDpiAware), then runs the patch dialog; returns its end code.
int RunInstaller(HINSTANCE instance);

typedef BOOL(WINAPI *SetProcessDpiAwareFunction)(void);

// Tells Windows that the program draws for the screen's DPI itself, so that
// at 125 or 150 per cent Windows does not stretch the dialog as a bitmap and
// blur its text: the dialog is laid out in dialog units, which grow with its
// font, and the font with the DPI. user32's SetProcessDPIAware is looked up
// at run time, so the program still starts on a system older than Vista,
// where it does nothing. 1 when the call was made and succeeded. Affects the
// whole process; it must come before the first window.
int DeclareDpiAware(void);

// A test seam: when set, DeclareDpiAware calls it in place of
// SetProcessDPIAware. NULL in the installer.
extern SetProcessDpiAwareFunction DpiAwareSeam;

#endif
