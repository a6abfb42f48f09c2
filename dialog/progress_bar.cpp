// The progress bar painted when idle (see progress_bar.h).
#include "dialog/progress_bar.h"

#include <commctrl.h>

static WNDPROC BarProc;

static LRESULT CALLBACK BarPaintedWhenIdle(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != PBM_SETPOS)
        return CallWindowProcW(BarProc, bar, message, wParam, lParam);
    // With redrawing off the control's own update paints nothing; the
    // invalidation afterwards leaves the painting to the dialog's loop.
    CallWindowProcW(BarProc, bar, WM_SETREDRAW, FALSE, 0);
    LRESULT previous = CallWindowProcW(BarProc, bar, message, wParam, lParam);
    CallWindowProcW(BarProc, bar, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(bar, NULL, FALSE);
    return previous;
}

void PaintProgressBarWhenIdle(HWND bar)
{
    BarProc = (WNDPROC)SetWindowLongPtrW(bar, GWLP_WNDPROC, (LONG_PTR)BarPaintedWhenIdle);
}
