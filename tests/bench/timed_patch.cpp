// The bench's timed installer (see timed_patch.h). A marks file holds one
// line a mark: "<mark>|<row>|<seconds, six decimals>".
#include "tests/bench/timed_patch.h"

#include <cstdlib>

double MarkMs(const std::string &marks, int mark, int row)
{
    char prefix[32];
    wsprintfA(prefix, "%d|%d|", mark, row);
    size_t at = marks.find(prefix);
    if (at == std::string::npos || (at != 0 && marks[at - 1] != '\n'))
        return 0;
    return atof(marks.c_str() + at + lstrlenA(prefix)) * 1000.0;
}

int EndAfterCompletion(DrivenProcess *installer, HWND dialog, HWND box)
{
    PressButton(box, IDOK);
    DWORD start = GetTickCount();
    while (ControlEnabled(dialog, IDCANCEL) != 1 && GetTickCount() - start < GuiWaitMs)
        Sleep(5);
    PressButton(dialog, IDCANCEL);
    DWORD code = 0;
    return installer->WaitForExit(GuiWaitMs, &code) && code == 1;
}
