// The folder lock (see folder_lock.h). The mutex's name holds a 64-bit hash
// (FNV-1a) of the folder's final path in upper case: a path may be longer
// than an object name can be. The mutex exists only while some copy has it
// open, so one that another user's copy made and this user may not open
// (its default security is its maker's) is held by that copy all the same.
#include "transaction/folder_lock.h"

#include "file_steps/step_folder.h"
#include "win32/paths.h"
#include "win32/sjis_text.h"

DWORD LockFolder(FolderLock *lock, const char *folder)
{
    lock->mutex = NULL;
    StepFolder resolved;
    wchar_t path[STEP_PATH_CHARS];
    if (OpenStepFolder(&resolved, WidePath(folder).text) == ERROR_SUCCESS) {
        lstrcpyW(path, resolved.path);
        CloseStepFolder(&resolved);
    } else {
        SjisToWide(folder, path, STEP_PATH_CHARS);
    }
    int length = TrimBackslashes(path);
    CharUpperBuffW(path, (DWORD)length);
    unsigned long long hash = 14695981039346656037ull;
    for (int i = 0; i < length; ++i) {
        hash = (hash ^ (path[i] & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (path[i] >> 8)) * 1099511628211ull;
    }
    wchar_t name[64];
    wsprintfW(name, L"Global\\PatchFolderLock-%08lX%08lX", (unsigned long)(hash >> 32), (unsigned long)hash);

    HANDLE mutex = CreateMutexW(NULL, FALSE, name);
    DWORD error = GetLastError();
    if (mutex == NULL)
        return error == ERROR_ACCESS_DENIED ? ERROR_FOLDER_BUSY : error;
    // Abandoned: the copy that held it was killed; its leftovers are the
    // next repair's.
    DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        lock->mutex = mutex;
        return ERROR_SUCCESS;
    }
    CloseHandle(mutex);
    return ERROR_FOLDER_BUSY;
}

void UnlockFolder(FolderLock *lock)
{
    if (lock->mutex == NULL)
        return;
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
    lock->mutex = NULL;
}
