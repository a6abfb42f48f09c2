// make bench: the whole two-file patch against the least a safe two-file
// replacement can do, on the same bytes, in the same run, over a folder that
// holds an old pair. Built once for each archive size the bench measures
// (build/bench/<size>/transaction_bench.exe):
//   transaction_bench <scratch folder> <pairs> <size>
// Each ratio comes from pairs of runs, the method and the floor one right
// after the other (bench_clock.h); one row per ratio:
//   ratio|pair-<size>|<bytes of both>|<method>|<against>|<ms>|<ms>|<median>|<lowest>|<highest>|<pairs>
// Methods:
//   transaction  PrepareTransaction (repair, checks, free space), both
//                payloads staged through the copier as the installer
//                stages them (100 chunks each, with progress reports, each
//                chunk's CRC-32C checked against what the build recorded,
//                flushed), CommitTransaction (old files set aside, new ones
//                put in place, old ones removed)
//   unchecked    the same with StartCopy
//   floor        both payloads written with one WriteFile each into
//                temporary files, flushed, then moved over the old pair
// transaction and unchecked against floor, and transaction against
// unchecked: what the check costs inside the patch.
// Then where the time goes: every run of the transaction and of the floor
// split into its steps, the median of each step over those runs:
//   step|<size>|<transaction or floor>|<step>|<median ms>|<runs>
// The commit's steps are told apart by the transaction's step seam, which
// is called right before each set-aside and each placing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "file_steps/step_retries.h"
#include "payloads/payload_checksum.h"
#include "payloads/resource_copier.h"
#include "payloads/resource_spec.h"
#include "tests/bench/bench_clock.h"
#include "transaction/commit.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"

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

// The steps of one run, in the order they end; each step's time is the
// time from the end of the one before.
enum FloorStep { FLOOR_WRITE_ARCHIVE, FLOOR_WRITE_SIGNATURE, FLOOR_RENAME_ARCHIVE, FLOOR_RENAME_SIGNATURE,
                 FLOOR_STEPS };
static const char *const FloorStepNames[FLOOR_STEPS] = {
    "write and flush system.xp3", "write and flush system.xp3.sig", "move system.xp3 over the old one",
    "move system.xp3.sig over the old one"};
enum TransactionBenchStep { TX_PREPARE, TX_STAGE_ARCHIVE, TX_STAGE_SIGNATURE, TX_COMMIT_LOOK,
                            TX_SET_ASIDE_ARCHIVE, TX_PLACE_ARCHIVE, TX_SET_ASIDE_SIGNATURE,
                            TX_PLACE_SIGNATURE_AND_REMOVE, TX_STEPS };
static const char *const TransactionStepNames[TX_STEPS] = {
    "prepare (repair, checks, room)", "stage system.xp3", "stage system.xp3.sig",
    "commit up to the first set-aside", "set system.xp3 aside", "put system.xp3 in place",
    "set system.xp3.sig aside", "put system.xp3.sig in place, old pair removed"};

static std::vector<double> floorSteps[FLOOR_STEPS];
static std::vector<double> transactionSteps[TX_STEPS];

// When each step ended in the run under way (ms); the commit's come from
// the seam.
static double stepEnds[TX_STEPS];

static DWORD MarkCommitStep(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    if (tries != 1)
        return ERROR_SUCCESS;
    int ended = -1;  // the bench step that ends where this file step begins
    if (step == STEP_SET_ASIDE)
        ended = row == 0 ? TX_COMMIT_LOOK : TX_PLACE_ARCHIVE;
    else if (step == STEP_PLACE)
        ended = row == 0 ? TX_SET_ASIDE_ARCHIVE : TX_SET_ASIDE_SIGNATURE;
    if (ended >= 0)
        stepEnds[ended] = Now();
    return ERROR_SUCCESS;
}

static void KeepSteps(double start, const double *ends, int count, std::vector<double> *steps)
{
    for (int step = 0; step < count; ++step) {
        steps[step].push_back(ends[step] - start);
        start = ends[step];
    }
}

static int TimeFloor(const std::string &folder, const Payload *payloads, double *ms)
{
    double ends[FLOOR_STEPS];
    double start = Now();
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        if (!WriteWhole(folder + PayloadFileNames[row] + ".new", payloads[row]))
            return 0;
        ends[FLOOR_WRITE_ARCHIVE + row] = Now();
    }
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        std::string target = folder + PayloadFileNames[row];
        if (!MoveFileExA((target + ".new").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Fail("MoveFileExA", GetLastError());
        ends[FLOOR_RENAME_ARCHIVE + row] = Now();
    }
    *ms = ends[FLOOR_STEPS - 1] - start;
    KeepSteps(start, ends, FLOOR_STEPS, floorSteps);
    return 1;
}

static int TimeTransaction(ResourceCopier *copier, const std::string &folder, int checked, double *ms)
{
    PatchTransaction transaction;
    TransactionFailure told;
    double start = Now();
    if (!PrepareTransaction(&transaction, folder.c_str(), &told))
        return Fail("PrepareTransaction", told.error);
    stepEnds[TX_PREPARE] = Now();
    for (int row = 0; row < PAYLOAD_COUNT; ++row) {
        char specifier[MAX_PATH];
        wsprintfA(specifier, PayloadSpecTemplates[row]);
        ResetEvent(finished);
        failure = 0;
        const PayloadChecksum *expected = checked ? &PayloadChecksums[row] : NULL;
        if (!copier->StartStaging(specifier, StagingFolder(&transaction), StagedName(row), expected))
            return Fail("StartCopy", GetLastError());
        if (WaitForSingleObject(finished, 120000) != WAIT_OBJECT_0 || failure != 0)
            return Fail("the staging", failure);
        copier->StopCopy();
        stepEnds[TX_STAGE_ARCHIVE + row] = Now();
    }
    TransactionHook = MarkCommitStep;
    int committed = CommitTransaction(&transaction, &told);
    TransactionHook = NULL;
    if (!committed)
        return Fail("CommitTransaction", told.error);
    stepEnds[TX_STEPS - 1] = Now();
    *ms = stepEnds[TX_STEPS - 1] - start;
    if (checked)
        KeepSteps(start, stepEnds, TX_STEPS, transactionSteps);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: transaction_bench <scratch folder> [pairs] [size]\n");
        return 2;
    }
    std::string folder = argv[1];
    int pairs = argc > 2 ? atoi(argv[2]) : 41;
    if (pairs < 1)
        pairs = 1;
    std::string group = std::string("pair-") + (argc > 3 ? argv[3] : "64m");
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
    // An old pair to replace from the first timed run on, as the installer
    // finds one; one transaction of each kind first, so that every byte and
    // every code path has been touched once before the first timed run.
    double ms = 0;
    if (!TimeFloor(folder, payloads, &ms) || !TimeTransaction(&copier, folder, 1, &ms) ||
        !TimeTransaction(&copier, folder, 0, &ms))
        return 1;
    for (auto &steps : floorSteps)
        steps.clear();
    for (auto &steps : transactionSteps)
        steps.clear();

    auto checkedRun = [&](double *t) { return TimeTransaction(&copier, folder, 1, t); };
    auto uncheckedRun = [&](double *t) { return TimeTransaction(&copier, folder, 0, t); };
    auto floorRun = [&](double *t) { return TimeFloor(folder, payloads, t); };
    PairedTimes checkedTimes, uncheckedTimes, checkCost;
    if (!TimePairs(pairs, checkedRun, floorRun, &checkedTimes) ||
        !TimePairs(pairs, uncheckedRun, floorRun, &uncheckedTimes) ||
        !TimePairs(pairs, checkedRun, uncheckedRun, &checkCost))
        return 1;
    PrintRatio(group.c_str(), total, "transaction", "floor", checkedTimes);
    PrintRatio(group.c_str(), total, "unchecked", "floor", uncheckedTimes);
    PrintRatio(group.c_str(), total, "transaction", "unchecked", checkCost);
    const char *size = group.c_str() + 5;
    for (int step = 0; step < TX_STEPS; ++step)
        printf("step|%s|transaction|%s|%.3f|%d\n", size, TransactionStepNames[step], Median(transactionSteps[step]),
               (int)transactionSteps[step].size());
    for (int step = 0; step < FLOOR_STEPS; ++step)
        printf("step|%s|floor|%s|%.3f|%d\n", size, FloorStepNames[step], Median(floorSteps[step]),
               (int)floorSteps[step].size());
    fflush(stdout);
    for (int row = 0; row < PAYLOAD_COUNT; ++row)
        DeleteFileA((folder + PayloadFileNames[row]).c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
