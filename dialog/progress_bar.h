// The dialog's progress bar, painted when the dialog thread is next idle
// instead of inside every PBM_SETPOS that moves it.
//
// The copier's worker reports every chunk with a send to the bar and waits
// for it; the common control repaints synchronously inside that send (under
// Wine about a millisecond and a half, two hundred times a patch), so the
// write waited for the paint. The bar now takes the position at once and
// is invalidated: the dialog thread paints it as soon as no sent message is
// pending (WM_PAINT comes last), beside the worker's next write.
#ifndef DIALOG_PROGRESS_BAR_H
#define DIALOG_PROGRESS_BAR_H

#include <windows.h>

// Subclasses the dialog's bar; once, at WM_INITDIALOG. The subclass lives as
// long as the bar.
void PaintProgressBarWhenIdle(HWND bar);

#endif
