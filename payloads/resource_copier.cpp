// The resource copier (see resource_copier.h): its worker's start, stop and
// reports; the writing itself is payload_writer.h's. No locks: while a worker
// exists, the only field either side writes is the atomic stopRequested.
#include "payloads/resource_copier.h"

#include "win32/worker_thread.h"

#define PATH_BUFFER_SIZE 260
#define COPY_FAILED 0xFFFFFFFFu

ResourceCopier::ResourceCopier()
    : threadId(0), threadHandle(NULL), callback(NULL), stopRequested(false),
      specifier(NULL), targetPath(NULL), failureCallback(NULL), expected(NULL), stopToReport(false), folder(NULL)
{
}

ResourceCopier::~ResourceCopier()
{
    StopCopy();
    delete[] specifier;
    delete[] targetPath;
}

ProgressCallback ResourceCopier::SetProgressCallback(ProgressCallback fn)
{
    if (threadHandle != NULL)
        return NULL;
    ProgressCallback previous = callback;
    callback = fn;
    return previous;
}

FailureCallback ResourceCopier::SetFailureCallback(FailureCallback fn)
{
    if (threadHandle != NULL)
        return NULL;
    FailureCallback previous = failureCallback;
    failureCallback = fn;
    return previous;
}

static int FitsPathBuffer(const char *text)
{
    return text != NULL && lstrlenA(text) < PATH_BUFFER_SIZE;
}

int ResourceCopier::StartCopy(const char *newSpecifier, const char *newTargetPath)
{
    return StartCheckedCopy(newSpecifier, newTargetPath, NULL);
}

int ResourceCopier::StartCheckedCopy(const char *newSpecifier, const char *newTargetPath,
                                     const PayloadChecksum *newExpected)
{
    return StartStaging(newSpecifier, NULL, newTargetPath, newExpected);
}

int ResourceCopier::StartStaging(const char *newSpecifier, const StepFolder *newFolder, const char *newTargetPath,
                                 const PayloadChecksum *newExpected)
{
    // Refused before anything changes: a running worker keeps running.
    if (!FitsPathBuffer(newSpecifier) || !FitsPathBuffer(newTargetPath))
        return 0;
    if (threadHandle != NULL)
        StopCopy();
    expected = newExpected;
    folder = newFolder;
    // NULL between release and allocation, so a failed allocation leaves no
    // dangling buffer for the destructor.
    delete[] specifier;
    specifier = NULL;
    delete[] targetPath;
    targetPath = NULL;
    specifier = new char[PATH_BUFFER_SIZE];
    lstrcpyA(specifier, newSpecifier);
    targetPath = new char[PATH_BUFFER_SIZE];
    lstrcpyA(targetPath, newTargetPath);
    threadHandle = StartWorker(CopyThreadProc, this, &threadId);
    return threadHandle != NULL;
}

void ResourceCopier::RequestStop()
{
    if (threadHandle == NULL)
        return;
    // Before stopRequested: a worker that sees the request sees this too.
    stopToReport = true;
    stopRequested = true;
}

void ResourceCopier::StopCopy()
{
    if (threadHandle == NULL)
        return;
    stopRequested = true;
    // The worker may be inside a progress callback that sends a message to a
    // window of this thread (the dialog's progress bar): the join serves it.
    JoinWorker(&threadHandle, INFINITE);
    threadId = 0;
    stopRequested = false;
    stopToReport = false;
}

DWORD WINAPI CopyThreadProc(LPVOID parameter)
{
    ResourceCopier *copier = (ResourceCopier *)parameter;
    if (copier == NULL)
        return COPY_FAILED;
    PayloadWrite write = {copier->specifier, copier->targetPath, copier->folder, copier->expected,
                          copier->callback, &copier->stopRequested};
    int stopped = 0;
    DWORD error = WritePayload(&write, &stopped);
    if (error == ERROR_SUCCESS) {
        if (copier->callback != NULL)
            copier->callback(100);
        return 0;
    }
    if ((!stopped || copier->stopToReport) && copier->failureCallback != NULL)
        copier->failureCallback(error);
    return COPY_FAILED;
}
