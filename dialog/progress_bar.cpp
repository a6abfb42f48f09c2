// The progress bar painted on a timer (see progress_bar.h).
#include "dialog/progress_bar.h"

#include <commctrl.h>

// The bar's own timer: an id the control does not use.
#define PAINT_TIMER 0x5042

static WNDPROC BarProc;
static int PaintPending;  // the dialog thread's alone

static LRESULT CALLBACK BarPaintedOnATimer(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == PAINT_TIMER) {
        KillTimer(bar, PAINT_TIMER);
        PaintPending = 0;
        InvalidateRect(bar, NULL, FALSE);
        return 0;
    }
    if (message != PBM_SETPOS)
        return CallWindowProcW(BarProc, bar, message, wParam, lParam);
    // With redrawing off the control's own update paints nothing.
    CallWindowProcW(BarProc, bar, WM_SETREDRAW, FALSE, 0);
    LRESULT previous = CallWindowProcW(BarProc, bar, message, wParam, lParam);
    CallWindowProcW(BarProc, bar, WM_SETREDRAW, TRUE, 0);
    // A timer already pending paints this position too. Without a timer the
    // bar is painted when the dialog is next idle.
    if (!PaintPending) {
        if (SetTimer(bar, PAINT_TIMER, PROGRESS_PAINT_MS, NULL) != 0)
            PaintPending = 1;
        else
            InvalidateRect(bar, NULL, FALSE);
    }
    return previous;
}

void PaintProgressBarOnATimer(HWND bar)
{
    BarProc = (WNDPROC)SetWindowLongPtrW(bar, GWLP_WNDPROC, (LONG_PTR)BarPaintedOnATimer);
}
