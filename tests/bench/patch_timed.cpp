// patch.exe with a clock on its patch sequence, for make bench: the same
// code, built the same lean way, only with the sequence's mark seam set.
// Each mark's time (the performance counter, which Wine and Windows share
// between processes) is kept in memory, and when the dialog
// has ended they are written to the file PATCH_MARKS names, one line a mark:
//   <mark>|<row>|<seconds, six decimals>
// (mark and row as in dialog/patch_sequence.h). Without PATCH_MARKS it is
// patch.exe.
#include <windows.h>

#include "dialog/installer_start.h"
#include "dialog/patch_sequence.h"
#include "payloads/payload_table.h"

namespace {

const int MarkKinds = MARK_COMMITTED + 1;
// The time of each mark and row in counter ticks; 0 where not reached.
LONGLONG MarkTicks[MarkKinds][PAYLOAD_COUNT];

void RecordMark(int mark, int row)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (mark >= 0 && mark < MarkKinds && row >= 0 && row < PAYLOAD_COUNT)
        MarkTicks[mark][row] = now.QuadPart;
}

void WriteMarks(const char *path)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    for (int mark = 0; mark < MarkKinds; ++mark) {
        for (int row = 0; row < PAYLOAD_COUNT; ++row) {
            if (MarkTicks[mark][row] == 0)
                continue;
            // Seconds and microseconds apart (wsprintfA has no floating
            // point), the product small enough never to overflow.
            ULONGLONG ticks = (ULONGLONG)MarkTicks[mark][row];
            ULONGLONG perSecond = (ULONGLONG)frequency.QuadPart;
            ULONGLONG micro = ticks % perSecond * 1000000 / perSecond;
            char line[64];
            int length = wsprintfA(line, "%d|%d|%lu.%06lu\n", mark, row, (unsigned long)(ticks / perSecond),
                                   (unsigned long)micro);
            DWORD written = 0;
            WriteFile(file, line, (DWORD)length, &written, NULL);
        }
    }
    CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    char marksPath[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("PATCH_MARKS", marksPath, sizeof(marksPath));
    int timed = n > 0 && n < sizeof(marksPath);
    if (timed)
        PatchMarkSeam = RecordMark;
    int code = RunInstaller(instance);
    if (timed)
        WriteMarks(marksPath);
    return code;
}
