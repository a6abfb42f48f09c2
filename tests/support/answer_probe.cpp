// The answer probe (see answer_probe.h). Times come from the performance
// counter: GetTickCount's steps of up to 16 ms on Windows would blur a
// bound of a few hundred.
#include "tests/support/answer_probe.h"

static double NowMs()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

AnswerProbe::~AnswerProbe()
{
    Stop();
}

int AnswerProbe::Start(HWND probed)
{
    if (thread != NULL)
        return 0;
    window = probed;
    stopRequested = false;
    longestMs = startMs = lastAnswerMs = 0;
    thread = CreateThread(NULL, 0, Run, this, 0, NULL);
    return thread != NULL;
}

void AnswerProbe::Stop()
{
    if (thread == NULL)
        return;
    stopRequested = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = NULL;
}

DWORD WINAPI AnswerProbe::Run(LPVOID parameter)
{
    AnswerProbe *probe = (AnswerProbe *)parameter;
    // The first stretch runs from the start: a window that is stuck when
    // the probing begins counts as unanswered from then on.
    probe->startMs = probe->lastAnswerMs = NowMs();
    while (!probe->stopRequested && IsWindow(probe->window)) {
        DWORD_PTR result = 0;
        // The timeout only keeps a dead window from holding the probe for
        // ever; a late answer still ends its stretch when it comes.
        if (SendMessageTimeoutA(probe->window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) {
            double now = NowMs();
            if (now - probe->lastAnswerMs > probe->longestMs)
                probe->longestMs = now - probe->lastAnswerMs;
            probe->lastAnswerMs = now;
        }
        Sleep(20);
    }
    return 0;
}
