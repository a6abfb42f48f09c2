// Whether another process's window keeps answering, measured the way the
// system judges a window hung: from this process a thread of its own sends
// the window WM_NULL every 20 ms (SendMessageTimeout) and keeps the longest
// stretch from the start or one answer to the next answer. A window whose thread is stuck in a
// long wait answers late, and that wait shows as one long stretch.
#ifndef TESTS_SUPPORT_ANSWER_PROBE_H
#define TESTS_SUPPORT_ANSWER_PROBE_H

#include <windows.h>

#include <atomic>

class AnswerProbe {
public:
    AnswerProbe() {}
    // Stops the probing thread if it still runs.
    ~AnswerProbe();
    // Starts probing window; 0 when no thread could be started (or one runs).
    int Start(HWND window);
    // Stops probing and waits for the thread. The probing also ends by
    // itself once the window is gone.
    void Stop();
    // After Stop: the longest stretch without an answer, and the time from
    // the start to the last answer (how long the probe watched), in ms.
    double LongestUnansweredMs() const { return longestMs; }
    double WatchedMs() const { return lastAnswerMs - startMs; }

private:
    AnswerProbe(const AnswerProbe &) = delete;
    AnswerProbe &operator=(const AnswerProbe &) = delete;
    static DWORD WINAPI Run(LPVOID probe);
    HWND window = NULL;
    HANDLE thread = NULL;
    std::atomic<bool> stopRequested{false};
    double longestMs = 0;
    double startMs = 0;
    double lastAnswerMs = 0;
};

#endif
