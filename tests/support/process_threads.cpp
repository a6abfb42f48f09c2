// Listing and suspending another process's threads (see process_threads.h).
#include "tests/support/process_threads.h"

#include <tlhelp32.h>

std::vector<DWORD> ThreadIdsOf(DWORD processId)
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    THREADENTRY32 entry;
    ZeroMemory(&entry, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == processId)
            ids.push_back(entry.th32ThreadID);
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return ids;
}

FrozenThreads::~FrozenThreads()
{
    Thaw();
}

// 1 when no thread of that id runs any more, in any process.
static int ThreadGone(DWORD id)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    THREADENTRY32 entry;
    ZeroMemory(&entry, sizeof(entry));
    entry.dwSize = sizeof(entry);
    int gone = 1;
    for (BOOL more = Thread32First(snapshot, &entry); more && gone; more = Thread32Next(snapshot, &entry)) {
        gone = entry.th32ThreadID != id;
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return gone;
}

int FrozenThreads::Freeze(const std::vector<DWORD> &ids)
{
    int all = 1;
    for (DWORD id : ids) {
        // A thread that ended meanwhile (a short-lived helper of the worker)
        // cannot move either.
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | SYNCHRONIZE, FALSE, id);
        if (!thread) {
            all &= ThreadGone(id);
            continue;
        }
        if (SuspendThread(thread) == (DWORD)-1) {
            all &= WaitForSingleObject(thread, 0) == WAIT_OBJECT_0 || ThreadGone(id);
            CloseHandle(thread);
            continue;
        }
        handles.push_back(thread);
    }
    return all;
}

void FrozenThreads::Thaw()
{
    for (HANDLE thread : handles) {
        ResumeThread(thread);
        CloseHandle(thread);
    }
    handles.clear();
}
