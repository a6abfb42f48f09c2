// Writes one resource of the program's own executable into a file on a
// worker thread, in chunks of one hundredth of the resource, reporting the
// whole percentage written after every chunk.
//
// The target is never half-written: the bytes go into a temporary file next
// to the target (the target's path with TEMPORARY_SUFFIX appended), which
// replaces the target in one step once it is complete and flushed. The
// report of 100 comes only after that replacement, so 100 means "the file is
// in place". A copy that fails or is stopped removes its temporary file and
// leaves the target exactly as it was (absent if it was absent).
//
// The writing itself, and the check of a checked copy, are payload_writer.h's.
#ifndef PAYLOADS_RESOURCE_COPIER_H
#define PAYLOADS_RESOURCE_COPIER_H

#include <windows.h>

#include <atomic>

#include "file_steps/step_folder.h"
#include "payloads/payload_checksum.h"
#include "payloads/payload_writer.h"

// Called once on the worker when a copy ends without its payload in place for
// any reason other than a stop request of StopCopy's (RequestStop's is told,
// as ERROR_CANCELLED); error is the Win32 error code of the failing step. The
// result is ignored.
typedef int (*FailureCallback)(unsigned int error);

class ResourceCopier {
public:
    DWORD threadId;                 // the worker's id; 0 when no handle is held
    HANDLE threadHandle;            // held from StartCopy until the next StopCopy
    ProgressCallback callback;
    std::atomic<bool> stopRequested; // set only while StopCopy waits
    char *specifier;                // owned 260-byte buffer, or NULL
    char *targetPath;               // owned 260-byte buffer, or NULL
    FailureCallback failureCallback;
    const PayloadChecksum *expected; // what the copy must write; NULL: no check. Changed only while no worker exists
    std::atomic<bool> stopToReport;  // set with stopRequested by RequestStop: the stop is told
    const StepFolder *folder;        // StartStaging's folder; NULL: the target path's own. Changed only while no worker exists

    ResourceCopier();
    // Stops a running copy (cut at its next chunk boundary), then frees the buffers.
    ~ResourceCopier();

    // Both refused (NULL returned, nothing changed) while a thread handle is
    // held, even by a worker that has already ended; otherwise they store fn
    // and return the function stored before.
    ProgressCallback SetProgressCallback(ProgressCallback fn);
    FailureCallback SetFailureCallback(FailureCallback fn);

    // Stops and joins an earlier worker, keeps copies of both strings and
    // starts a worker. 1 when a worker was started, 0 when not. Strings of
    // 260 bytes or more (or NULL) are refused with 0 before anything changes.
    // Everything after the start, failures included, comes through the
    // callbacks. A failed buffer allocation propagates as std::bad_alloc.
    int StartCopy(const char *specifier, const char *targetPath);

    // StartCopy, proving the bytes against expected (which must live as long
    // as the copy: the generated table does). A payload whose size differs
    // fails before any file is opened; one whose checksum differs fails
    // after its last chunk, without a report of 100. Either way the failure
    // callback gets ERROR_PAYLOAD_DAMAGED and the target is untouched.
    // NULL checks nothing.
    int StartCheckedCopy(const char *specifier, const char *targetPath, const PayloadChecksum *expected);

    // StartCheckedCopy into the file name in folder (an open step folder,
    // which must stay open as long as the copy): the temporary file is made
    // fresh (CREATE_NEW: a file already at its name fails the copy) and is
    // renamed to name without replacing anything there, each only while it
    // lies in folder (step_folder.h). For the patch transaction's staged
    // files. A copy of StartCopy's replaces its target, through a temporary
    // file made fresh in the target's own folder once a killed copy's (if it
    // is the folder's own) is gone.
    int StartStaging(const char *specifier, const StepFolder *folder, const char *name,
                     const PayloadChecksum *expected);

    // Asks a worker to end before its next chunk and returns at once; a
    // worker that ends at that stop calls the failure callback with
    // ERROR_CANCELLED, so the caller hears of the end without waiting for
    // it (a worker that has already reported its end reports nothing
    // more). Join it with StopCopy afterwards. Nothing when no handle is held.
    void RequestStop();

    // Asks a worker to end before its next chunk and waits until it has.
    // While waiting it serves messages sent to the calling thread's windows
    // (and only those), so a progress callback that sends to a window of this
    // thread cannot deadlock it. Does nothing when no handle is held.
    void StopCopy();

private:
    ResourceCopier(const ResourceCopier &);
    ResourceCopier &operator=(const ResourceCopier &);
};

// The worker: StartCopy runs it with the copier as its argument. Exit code 0
// when the payload is in place, 0xFFFFFFFF otherwise.
DWORD WINAPI CopyThreadProc(LPVOID copier);

#endif
