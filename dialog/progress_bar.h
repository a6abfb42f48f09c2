// The dialog's progress bar, painted at most once a frame instead of inside
// every PBM_SETPOS that moves it.
//
// The copier's worker reports every chunk with a send to the bar and waits
// for it; the common control repaints synchronously inside that send (under
// Wine about a millisecond, two hundred times a patch, and the signature's
// 114 one-byte chunks come back to back), so the write waited for the
// paints. The bar now takes each position at once and shows the latest on a
// timer of one frame: a report costs the send alone, and the bar still moves
// as smoothly as a screen can show it.
#ifndef DIALOG_PROGRESS_BAR_H
#define DIALOG_PROGRESS_BAR_H

#include <windows.h>

// How long a new position may wait for its paint.
#define PROGRESS_PAINT_MS 16

// Subclasses the dialog's bar; once, at WM_INITDIALOG. The subclass lives as
// long as the bar.
void PaintProgressBarOnATimer(HWND bar);

#endif
