// The folder lock (see folder_lock.h). The mutex's name holds a 64-bit hash
// (FNV-1a) of the folder's final path in upper case: a path may be longer
// than an object name can be. Every user may wait on the mutex and let go
// of it, so a copy started by one user is seen by another's.
#include "payload/folder_lock.h"

#include <sddl.h>

#include "payload/step_folder.h"
#include "util/sjis_text.h"

// SYNCHRONIZE | MUTEX_MODIFY_STATE for everyone.
static const wchar_t LockSecurity[] = L"D:(A;;0x00100001;;;WD)";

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
    int length = lstrlenW(path);
    while (length > 0 && path[length - 1] == L'\\')
        path[--length] = L'\0';
    CharUpperBuffW(path, (DWORD)length);
    unsigned long long hash = 14695981039346656037ull;
    for (int i = 0; i < length; ++i) {
        hash = (hash ^ (path[i] & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (path[i] >> 8)) * 1099511628211ull;
    }
    wchar_t name[64];
    wsprintfW(name, L"Global\\PatchFolderLock-%08lX%08lX", (unsigned long)(hash >> 32), (unsigned long)hash);

    SECURITY_ATTRIBUTES security = {sizeof(security), NULL, FALSE};
    ConvertStringSecurityDescriptorToSecurityDescriptorW(LockSecurity, SDDL_REVISION_1,
                                                         &security.lpSecurityDescriptor, NULL);
    HANDLE mutex = CreateMutexW(security.lpSecurityDescriptor != NULL ? &security : NULL, FALSE, name);
    DWORD error = GetLastError();
    LocalFree(security.lpSecurityDescriptor);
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
