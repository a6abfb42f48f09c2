// make bench: the copier against the two floors of a file write, on the
// same bytes, in the same run. Each ratio comes from pairs of runs, the
// method and what it is measured against one right after the other
// (bench_clock.h); one row per ratio on stdout:
//   ratio|<payload>|<bytes>|<method>|<against>|<ms>|<ms>|<median>|<lowest>|<highest>|<pairs>
// Methods:
//   copier     ResourceCopier::StartCopy to the progress report of 100: a
//              temporary file written in 100 chunks with a report after
//              each, flushed, then moved over the target
//   checked    the same with StartCheckedCopy, as the installer copies:
//              each chunk's CRC-32C computed as it is written
//   copyfile   CopyFileA of a file holding the same bytes over the target
//   safewrite  one WriteFile of the whole resource into a temporary file,
//              FlushFileBuffers, MoveFileExA over the target: the least a
//              write that never leaves a half file can do
// copier, checked and copyfile against safewrite, and checked against
// copier: what the check costs inside the copy.
// Then the check alone, the CRC-32C of the whole payload in memory, each way
// this processor can compute it (median of runs):
//   check|<payload>|<bytes>|<instruction or table>|<median ms>|<runs>
//   checkway|<the way Crc32c chose>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "payloads/resource_copier.h"
#include "payloads/resource_spec.h"
#include "tests/bench/bench_clock.h"
#include "win32/crc32c.h"

static HANDLE finished;
static volatile unsigned int lastReport;
static volatile unsigned int failure;

static int OnReport(unsigned int percent)
{
    lastReport = percent;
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
    fprintf(stderr, "copier_bench: %s failed, error %lu\n", what, (unsigned long)error);
    return 0;
}

typedef DWORD (*Crc32cWay)(DWORD crc, const void *data, DWORD size);
static volatile DWORD checkSink;

static double TimeCheck(Crc32cWay way, const char *data, DWORD size)
{
    double start = Now();
    checkSink = way(0, data, size);
    return Now() - start;
}

// expected: NULL for StartCopy, the payload's checksum for StartCheckedCopy.
static int TimeCopier(ResourceCopier *copier, const std::string &specifier, const std::string &target,
                      const PayloadChecksum *expected, double *ms)
{
    ResetEvent(finished);
    failure = 0;
    lastReport = 0;
    double start = Now();
    if (!copier->StartCheckedCopy(specifier.c_str(), target.c_str(), expected))
        return Fail("StartCopy", GetLastError());
    if (WaitForSingleObject(finished, 120000) != WAIT_OBJECT_0 || failure != 0 || lastReport != 100)
        return Fail("the copy", failure);
    *ms = Now() - start;
    copier->StopCopy();
    return 1;
}

static int TimeCopyFile(const std::string &source, const std::string &target, double *ms)
{
    double start = Now();
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE))
        return Fail("CopyFileA", GetLastError());
    *ms = Now() - start;
    return 1;
}

static int TimeSafeWrite(const char *data, DWORD size, const std::string &target, double *ms)
{
    std::string temporary = target + ".new";
    double start = Now();
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Fail("CreateFileA", GetLastError());
    DWORD written = 0;
    BOOL ok = WriteFile(file, data, size, &written, NULL) && written == size && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        return Fail("WriteFile", error);
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Fail("MoveFileExA", GetLastError());
    *ms = Now() - start;
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: copier_bench <scratch folder> [pairs]\n");
        return 2;
    }
    std::string folder = argv[1];
    int pairs = argc > 2 ? atoi(argv[2]) : 41;
    if (pairs < 1)
        pairs = 1;
    CreateDirectoryA(folder.c_str(), NULL);
    finished = CreateEventA(NULL, TRUE, FALSE, NULL);
    ResourceCopier copier;
    copier.SetProgressCallback(OnReport);
    copier.SetFailureCallback(OnFailure);

    static const struct { const char *name; const char *specifier; } payloads[] = {
        {"archive", "%BINARY%ID_BENCH_ARCHIVE"},
        {"64MiB", "%BINARY%ID_BENCH_LARGE"},
    };
    for (const auto &payload : payloads) {
        HRSRC resource = FindResourceBySpec(payload.specifier);
        HGLOBAL loaded = resource ? LoadResource(NULL, resource) : NULL;
        const char *data = loaded ? (const char *)LockResource(loaded) : NULL;
        DWORD size = resource ? SizeofResource(NULL, resource) : 0;
        if (data == NULL || size == 0)
            return Fail(payload.specifier, GetLastError()), 1;
        std::string source = folder + "\\source-" + payload.name;
        std::string target = folder + "\\target-" + payload.name;
        double ms = 0;
        // The source file for CopyFileA, and a target to replace from the
        // first timed run on, as the installer finds one. Every byte of the
        // resource is touched once before the first timed run.
        if (!TimeSafeWrite(data, size, source, &ms) || !TimeSafeWrite(data, size, target, &ms))
            return 1;

        PayloadChecksum expected = {size, Crc32c(0, data, size)};
        auto copierRun = [&](double *t) { return TimeCopier(&copier, payload.specifier, target, NULL, t); };
        auto checkedRun = [&](double *t) { return TimeCopier(&copier, payload.specifier, target, &expected, t); };
        auto copyFileRun = [&](double *t) { return TimeCopyFile(source, target, t); };
        auto safeWriteRun = [&](double *t) { return TimeSafeWrite(data, size, target, t); };
        PairedTimes copierTimes, checkedTimes, copyFileTimes, checkCost;
        if (!TimePairs(pairs, copierRun, safeWriteRun, &copierTimes) ||
            !TimePairs(pairs, checkedRun, safeWriteRun, &checkedTimes) ||
            !TimePairs(pairs, copyFileRun, safeWriteRun, &copyFileTimes) ||
            !TimePairs(pairs, checkedRun, copierRun, &checkCost))
            return 1;
        PrintRatio(payload.name, size, "copier", "safewrite", copierTimes);
        PrintRatio(payload.name, size, "checked", "safewrite", checkedTimes);
        PrintRatio(payload.name, size, "copyfile", "safewrite", copyFileTimes);
        PrintRatio(payload.name, size, "checked", "copier", checkCost);
        static const struct {
            const char *name;
            Crc32cWay way;
            int (*available)(void);
        } ways[] = {
            {"instruction", Crc32cByInstruction, Crc32cHasInstruction},
            {"table", Crc32cByTable, NULL},
        };
        for (const auto &way : ways) {
            if (way.available != NULL && !way.available())
                continue;
            const int runs = 7;
            std::vector<double> checkTimes;
            for (int round = 0; round < runs; ++round)
                checkTimes.push_back(TimeCheck(way.way, data, size));
            printf("check|%s|%lu|%s|%.2f|%d\n", payload.name, (unsigned long)size, way.name, Median(checkTimes), runs);
        }
        fflush(stdout);
        DeleteFileA(source.c_str());
        DeleteFileA(target.c_str());
    }
    printf("checkway|%s\n", Crc32cHasInstruction() ? "instruction" : "table");
    RemoveDirectoryA(folder.c_str());
    return 0;
}
