// The installer's worker threads (the copier's, the transaction's and the
// look-up's) are started, joined and closed one way. The thread that joins
// is a window's: while it waits it serves the messages other threads send to
// its windows, for a worker may be sending one (a progress report) and could
// otherwise never end; posted messages stay queued.
#ifndef WIN32_WORKER_THREAD_H
#define WIN32_WORKER_THREAD_H

#include <windows.h>

// Starts proc(parameter) on a new thread: its handle, held until
// JoinWorker, and its id in *id (when id is not NULL); NULL, with *id 0,
// when no thread could be made.
HANDLE StartWorker(LPTHREAD_START_ROUTINE proc, void *parameter, DWORD *id);

// Waits until the worker *worker has ended, at most waitMs milliseconds
// (INFINITE: as long as it takes), then closes it and sets *worker to NULL.
// 1 when it has ended or there was none (NULL); 0 when it still runs, and
// *worker is kept.
int JoinWorker(HANDLE *worker, DWORD waitMs);

#endif
