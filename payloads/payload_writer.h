// Writes one payload of the program's own resources into a file, in chunks
// of one hundredth of it, reporting the whole percentage written after every
// chunk: the work of the copier's worker thread (resource_copier.h).
//
// The target is never half-written: the bytes go into a temporary file next
// to the target (the target's name with TEMPORARY_SUFFIX appended), which
// becomes the target in one step once it is complete and flushed. A write
// that fails or is stopped removes its temporary file and leaves the target
// exactly as it was (absent if it was absent).
//
// A checked write also proves the bytes it writes: their CRC-32C is computed
// chunk by chunk right after each write, which has just read the chunk, so
// the check finds it in the processor's cache wherever the cache holds a
// chunk (the archive's 13,598 bytes everywhere, a 64 MiB payload's 671,088
// bytes with 1 MiB of level-2 cache) and then costs what the crc32
// instruction takes, some 12 GB/s. A payload that does not match what the
// build recorded fails with ERROR_PAYLOAD_DAMAGED before it is flushed or put
// in place. The check needs no buffer: the worker still allocates nothing.
#ifndef PAYLOADS_PAYLOAD_WRITER_H
#define PAYLOADS_PAYLOAD_WRITER_H

#include <windows.h>

#include <atomic>

#include "file_steps/step_folder.h"
#include "payloads/payload_checksum.h"

// Appended to the target's path to name the temporary file. A process killed
// mid-copy leaves this file behind; the next copy to the same target removes
// it first (the patch transaction's repair removes its own).
#define TEMPORARY_SUFFIX "~new"

// Called on the worker after every chunk with floor(written * 100 / size);
// 100 comes exactly once, last, and only when the payload is in place. The
// result is ignored.
typedef int (*ProgressCallback)(unsigned int percent);
// One payload to write, as the worker is given it.
struct PayloadWrite {
    const char *specifier;                   // the resource, "%TYPE%NAME"
    const char *targetPath;                  // the target's path; with folder, its name there
    const StepFolder *folder;                // NULL: the target path's own folder, resolved now
    const PayloadChecksum *expected;         // what the bytes must be; NULL: no check
    ProgressCallback progress;               // NULL: no reports
    const std::atomic<bool> *stopRequested;  // set by another thread: end before the next chunk
};

// Finds the payload and writes it into the target through a temporary file,
// made fresh (CREATE_NEW) and renamed to the target only while it lies in
// the folder (file_steps.h); without a folder it replaces the target, which
// must allow it, once a killed copy's temporary file (if it is the folder's
// own) is gone; with one it replaces nothing. Every report but the last is
// made here: 100 is the caller's, once the payload is in place. A payload
// whose size differs from write->expected fails before any file is opened;
// one whose checksum differs fails after its last chunk. ERROR_SUCCESS when
// the target holds the payload; otherwise the error of the failing step
// (ERROR_PAYLOAD_DAMAGED for a damaged payload; *stopped set when the stop
// request ended it), and no temporary file is left.
DWORD WritePayload(const PayloadWrite *write, int *stopped);

#endif
