// Workers (see worker_thread.h).
#include "win32/worker_thread.h"

HANDLE StartWorker(LPTHREAD_START_ROUTINE proc, void *parameter, DWORD *id)
{
    DWORD started = 0;
    HANDLE worker = CreateThread(NULL, 0, proc, parameter, 0, &started);
    if (id != NULL)
        *id = worker != NULL ? started : 0;
    return worker;
}

int JoinWorker(HANDLE *worker, DWORD waitMs)
{
    if (*worker == NULL)
        return 1;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD left = waitMs;
        if (waitMs != INFINITE) {
            DWORD spent = GetTickCount() - start;
            left = spent < waitMs ? waitMs - spent : 0;
        }
        // The peek comes first because the wait wakes only for messages that
        // arrived since the queue was last looked at, and one may already be
        // waiting.
        MSG message;
        PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        DWORD wait = MsgWaitForMultipleObjects(1, worker, FALSE, left, QS_SENDMESSAGE);
        if (wait == WAIT_OBJECT_0 + 1)
            continue;
        if (wait == WAIT_FAILED)
            wait = WaitForSingleObject(*worker, left);
        if (wait == WAIT_TIMEOUT)
            return 0;
        break;
    }
    CloseHandle(*worker);
    *worker = NULL;
    return 1;
}
