// The payload writer (see payload_writer.h). It allocates nothing and calls
// only platform functions, the file steps and FindResourceBySpec; the
// payload goes into the file straight from the resource bytes of the loaded
// executable.
#include "payloads/payload_writer.h"

#include "file_steps/file_steps.h"
#include "helpers/dbcs_search.h"
#include "payloads/payload_check.h"
#include "payloads/resource_spec.h"
#include "win32/last_error.h"
#include "win32/sjis_text.h"

#define PATH_BUFFER_SIZE 260

// An existing target must be replaceable: not read-only (as root, Wine lets a
// read-only file be replaced, so the attribute is checked here), not a
// folder, and openable for exclusive writing, which proves no one holds it
// open. The probe handle is closed again at once.
static DWORD CheckTarget(const char *targetPath)
{
    DWORD attributes = GetFileAttributesW(WidePath(targetPath).text);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS; // absent; a missing folder fails at the temporary file
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_ACCESS_DENIED;
    HANDLE probe = CreateFileW(WidePath(targetPath).text, GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (probe == INVALID_HANDLE_VALUE)
        return LastErrorOr(ERROR_ACCESS_DENIED);
    CloseHandle(probe);
    return ERROR_SUCCESS;
}

// Writes the payload into a fresh temporary file, temporaryName in folder,
// and, complete and flushed, renames it to name (replacing a file there only
// for a copy of its own, not a staging). ERROR_SUCCESS, or the error of the
// failing step (*stopped set when a stop request ended it) with the
// temporary file removed.
static DWORD WriteChunks(const PayloadWrite *write, const char *data, DWORD size, const StepFolder *folder,
                         const char *temporaryName, const char *name, int *stopped)
{
    const PayloadChecksum *expected = write->expected;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = CreateFreshFile(STEP_STAGE, -1, folder, temporaryName, &file);
    if (error != ERROR_SUCCESS)
        return error;

    // Payloads under 100 bytes go one byte at a time; an empty one writes nothing.
    DWORD chunk = size / 100;
    if (chunk == 0)
        chunk = 1;
    DWORD written = 0;
    PayloadCheck check;
    if (expected != NULL)
        StartCheck(&check, data, size, write->stopRequested);
    while (written < size) {
        if (write->stopRequested->load()) {
            *stopped = 1;
            error = ERROR_CANCELLED;
            break;
        }
        DWORD piece = size - written < chunk ? size - written : chunk;
        // One WriteFile per chunk; a short write (Wine's answer to a disk
        // that fills up mid-chunk) is continued, so that the next call
        // fails with the real cause.
        DWORD offset = 0;
        while (error == ERROR_SUCCESS && offset < piece) {
            DWORD done = 0;
            if (!WriteFile(file, data + written + offset, piece - offset, &done, NULL))
                error = LastErrorOr(ERROR_WRITE_FAULT);
            else if (done == 0)
                error = ERROR_WRITE_FAULT;
            offset += done;
        }
        if (error != ERROR_SUCCESS)
            break;
        // The write stays one call: splitting it to check smaller pieces
        // costs more in calls (some 7 us each under Wine) than the cache
        // saves.
        if (expected != NULL)
            CheckPiece(&check, data + written, piece);
        written += piece;
        // The report of the last chunk, 100, waits for the replacement.
        if (written < size && write->progress != NULL)
            write->progress((unsigned int)((unsigned long long)written * 100 / size));
    }
    // Damaged bytes are neither flushed nor put in place; the temporary file
    // goes below like that of any failed copy. A checker still running after
    // a failed write or a stop ends at its next piece.
    if (expected != NULL && !FinishCheck(&check, expected->crc, error != ERROR_SUCCESS) && error == ERROR_SUCCESS) {
        // Either a stop ended the check before its last byte or the bytes
        // differ.
        *stopped = write->stopRequested->load();
        error = *stopped ? ERROR_CANCELLED : ERROR_PAYLOAD_DAMAGED;
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(file))
        error = LastErrorOr(ERROR_WRITE_FAULT);
    if (error == ERROR_SUCCESS)
        error = RenameOpenFile(STEP_STAGED, -1, folder, temporaryName, file, name, write->folder == NULL);
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = LastErrorOr(ERROR_WRITE_FAULT);
    if (error != ERROR_SUCCESS)
        RemoveFile(-1, folder, temporaryName);
    return error;
}

DWORD WritePayload(const PayloadWrite *write, int *stopped)
{
    SetLastError(ERROR_SUCCESS);
    HRSRC resource = FindResourceBySpec(write->specifier);
    if (resource == NULL)
        return LastErrorOr(ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL loaded = LoadResource(NULL, resource);
    DWORD size = SizeofResource(NULL, resource);
    const char *data = loaded != NULL ? (const char *)LockResource(loaded) : NULL;
    if (data == NULL && size != 0)
        return LastErrorOr(ERROR_RESOURCE_DATA_NOT_FOUND);

    // A resource of another size cannot hold the recorded bytes: refused
    // before anything is opened.
    const PayloadChecksum *expected = write->expected;
    if (expected != NULL && size != expected->size)
        return ERROR_PAYLOAD_DAMAGED;

    // The folder the target is a name in: the one the copy was started
    // with, or the target path's own, resolved now.
    const char *targetPath = write->targetPath;
    if (lstrlenA(targetPath) + (int)sizeof(TEMPORARY_SUFFIX) > PATH_BUFFER_SIZE)
        return ERROR_FILENAME_EXCED_RANGE;
    StepFolder own;
    ClearStepFolder(&own);
    const StepFolder *folder = write->folder;
    const char *name = targetPath;
    DWORD error = ERROR_SUCCESS;
    if (folder == NULL) {
        const char *slash = FindLastCharDbcs(targetPath, '\\');
        if (slash == NULL || slash[1] == '\0')
            return ERROR_PATH_NOT_FOUND;
        char parent[PATH_BUFFER_SIZE];
        lstrcpynA(parent, targetPath, (int)(slash - targetPath) + 2);  // with its backslash
        error = OpenStepFolder(&own, WidePath(parent).text);
        if (error != ERROR_SUCCESS)
            return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
        folder = &own;
        name = slash + 1;
        // A copy of its own replaces the target, which must allow it; what
        // a killed copy left goes first (only if it is the folder's own).
        error = CheckTarget(targetPath);
    }
    char temporaryName[PATH_BUFFER_SIZE];
    lstrcpyA(temporaryName, name);
    lstrcatA(temporaryName, TEMPORARY_SUFFIX);
    if (error == ERROR_SUCCESS && write->folder == NULL)
        error = RemoveFile(-1, folder, temporaryName);
    if (error == ERROR_SUCCESS)
        error = WriteChunks(write, data, size, folder, temporaryName, name, stopped);
    CloseStepFolder(&own);
    return error;
}

