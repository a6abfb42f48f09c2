// patch.exe with a clock on its patch sequence, for make bench: the same
// code, built the same lean way, only with the sequence's mark seam set.
// Each mark's time (the performance counter, which Wine and Windows share
// between processes) is kept in memory, and when the dialog has ended they
// are written to the file PATCH_MARKS names, one line a mark, then one line
// a row for its progress reports (how many, and how long the copier's
// worker waited for the dialog to take them, all told):
//   <mark>|<row>|<seconds, six decimals>
//   r|<row>|<reports>|<seconds, six decimals>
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
// The progress reports of each row: how many, and the ticks the copier's
// worker spent from sending each to the dialog's taking it. Touched on the
// worker only; read once the dialog has ended.
LONGLONG ReportSent;
LONGLONG ReportTicks[PAYLOAD_COUNT];
LONG ReportCount[PAYLOAD_COUNT];

void RecordMark(int mark, int row)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (row < 0 || row >= PAYLOAD_COUNT)
        return;
    if (mark == MARK_REPORT_SENDING) {
        ReportSent = now.QuadPart;
    } else if (mark == MARK_REPORT_TAKEN) {
        ReportTicks[row] += now.QuadPart - ReportSent;
        ReportCount[row] += 1;
    } else if (mark >= 0 && mark < MarkKinds) {
        MarkTicks[mark][row] = now.QuadPart;
    }
}

// "<seconds>.<microseconds>" of ticks into text (wsprintfA has no floating
// point); the product small enough never to overflow.
void SecondsText(char *text, ULONGLONG ticks, ULONGLONG perSecond)
{
    ULONGLONG micro = ticks % perSecond * 1000000 / perSecond;
    wsprintfA(text, "%lu.%06lu", (unsigned long)(ticks / perSecond), (unsigned long)micro);
}

void WriteLine(HANDLE file, const char *line)
{
    DWORD written = 0;
    WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
}

void WriteMarks(const char *path)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ULONGLONG perSecond = (ULONGLONG)frequency.QuadPart;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char seconds[32];
    char line[96];
    for (int mark = 0; mark < MarkKinds; ++mark) {
        for (int row = 0; row < PAYLOAD_COUNT; ++row) {
            if (MarkTicks[mark][row] == 0)
                continue;
            SecondsText(seconds, (ULONGLONG)MarkTicks[mark][row], perSecond);
            wsprintfA(line, "%d|%d|%s\n", mark, row, seconds);
            WriteLine(file, line);
        }
    }
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        SecondsText(seconds, (ULONGLONG)ReportTicks[row], perSecond);
        wsprintfA(line, "r|%d|%ld|%s\n", row, ReportCount[row], seconds);
        WriteLine(file, line);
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
