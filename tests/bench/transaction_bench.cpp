// make bench: the whole two-file patch against the least a safe two-file
// replacement can do, on the same bytes, in the same run. Each is timed
// several times over a folder that holds an old pair, and the median kept;
// one row per method on stdout:
//   pair|64MiB|<bytes of both>|<method>|<median ms>|<runs>
// Methods:
//   transaction  PrepareTransaction (repair, checks, free space), both
//                payloads staged through the copier as the installer
//                stages them (100 chunks each, with progress reports, each
//                chunk's CRC-32C checked against what the build recorded,
//                flushed), CommitTransaction (old files set aside, new ones
//                put in place, old ones removed)
//   unchecked    the same with StartCopy: what the check costs
//   floor        both payloads written with one WriteFile each into
//                temporary files, flushed, then moved over the old pair
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "payload/patch_transaction.h"
#include "payload/payload_checksum.h"
#include "payload/resource_spec.h"
#include "tests/bench/bench_clock.h"

static HANDLE finished;
static volatile unsigned int failure;

static int OnReport(unsigned int percent)
{
    if (percent == 100)
        SetEvent(finished);
    return 0;
}

static int OnFailure(unsigned int error)
{
    failure = error;
    SetEvent(finished);
    return 0;
}

static int Fail(const char *what, DWORD error)
{
    fprintf(stderr, "transaction_bench: %s failed, error %lu\n", what, (unsigned long)error);
    return 0;
}

struct Payload {
    const char *data;
    DWORD size;
};

static int WriteWhole(const std::string &path, const Payload &payload)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("CreateFileA", GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file, payload.data, payload.size, &written, NULL) && written == payload.size &&
              FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    return ok ? 1 : Fail("WriteFile", error);
}

static int TimeFloor(const std::string &folder, const Payload *payloads, double *ms)
{
    double start = Now();
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        if (!WriteWhole(folder + PayloadFileNames[row] + ".new", payloads[row]))
            return 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        std::string target = folder + PayloadFileNames[row];
        if (!MoveFileExA((target + ".new").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Fail("MoveFileExA", GetLastError());
    }
    *ms = Now() - start;
    return 1;
}

static int TimeTransaction(ResourceCopier *copier, const std::string &folder, int checked, double *ms)
{
    PatchTransaction transaction;
    TransactionFailure told;
    double start = Now();
    if (!PrepareTransaction(&transaction, folder.c_str(), &told))
        return Fail("PrepareTransaction", told.error);
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        ResetEvent(finished);
        failure = 0;
        const PayloadChecksum *expected = checked ? &PayloadChecksums[row] : NULL;
        if (!copier->StartCheckedCopy(specifier, StagedPath(&transaction, row), expected))
            return Fail("StartCopy", GetLastError());
        if (WaitForSingleObject(finished, 120000) != WAIT_OBJECT_0 || failure != 0)
            return Fail("the staging", failure);
        copier->StopCopy();
    }
    if (!CommitTransaction(&transaction, &told))
        return Fail("CommitTransaction", told.error);
    *ms = Now() - start;
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: transaction_bench <scratch folder> [runs]\n");
        return 2;
    }
    std::string folder = argv[1];
    int runs = argc > 2 ? atoi(argv[2]) : 7;
    if (runs < 1)
        runs = 1;
    CreateDirectoryA(folder.c_str(), NULL);
    folder += "\\";
    finished = CreateEventA(NULL, TRUE, FALSE, NULL);
    ResourceCopier copier;
    copier.SetProgressCallback(OnReport);
    copier.SetFailureCallback(OnFailure);

    Payload payloads[PAYLOAD_COUNT];
    DWORD total = 0;
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        HRSRC resource = FindResourceBySpec(specifier);
        HGLOBAL loaded = resource ? LoadResource(NULL, resource) : NULL;
        payloads[row].data = loaded ? (const char *)LockResource(loaded) : NULL;
        payloads[row].size = resource ? SizeofResource(NULL, resource) : 0;
        if (payloads[row].data == NULL)
            return Fail(specifier, GetLastError()), 1;
        total += payloads[row].size;
    }
    // An old pair to replace from the first timed run on, as the installer finds one.
    double ms = 0;
    if (!TimeFloor(folder, payloads, &ms))
        return 1;

    // The methods take turns within each round, so a slow phase of the
    // machine hits both alike.
    std::vector<double> transactionTimes, uncheckedTimes, floorTimes;
    for (int round = 0; round < runs; ++round) {
        if (!TimeTransaction(&copier, folder, 1, &ms))
            return 1;
        transactionTimes.push_back(ms);
        if (!TimeTransaction(&copier, folder, 0, &ms))
            return 1;
        uncheckedTimes.push_back(ms);
        if (!TimeFloor(folder, payloads, &ms))
            return 1;
        floorTimes.push_back(ms);
    }
    printf("pair|64MiB|%lu|transaction|%.2f|%d\n", (unsigned long)total, Median(transactionTimes), runs);
    printf("pair|64MiB|%lu|unchecked|%.2f|%d\n", (unsigned long)total, Median(uncheckedTimes), runs);
    printf("pair|64MiB|%lu|floor|%.2f|%d\n", (unsigned long)total, Median(floorTimes), runs);
    fflush(stdout);
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        DeleteFileA((folder + PayloadFileNames[row]).c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
