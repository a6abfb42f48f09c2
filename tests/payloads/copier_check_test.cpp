// The check of a payload beside its write: a payload of 8 MiB or more is
// checked on a thread of its own (the 45,000,000-byte ID_LARGE), a smaller
// one piece by piece after each write (the archive). Either way a damaged
// byte anywhere keeps the payload from its place, and the copier reports it
// as staged only once the check has passed. The checker ends at a stop and
// after a failed step of the write, and is joined before the copy reports.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "file_steps/step_retries.h"
#include "payloads/payload_check.h"
#include "payloads/resource_copier.h"
#include "tests/payloads/copier_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process_threads.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"
#include "win32/crc32c.h"

namespace {

// What the checker's thread did, seen through its seam.
std::vector<DWORD> CheckedAt;  // bytes checked before each piece
HANDLE CheckerReached = NULL;  // set when it is about to check HoldAt bytes on
DWORD HoldAt = 0;              // 0: never held
// Held, the checker waits until the copy is stopped or its write has failed.
void RecordChecker(const PayloadCheck *check)
{
    CheckedAt.push_back(check->checked);
    if (HoldAt == 0 || check->checked != HoldAt)
        return;
    SetEvent(CheckerReached);
    DWORD start = GetTickCount();
    while (!check->stopRequested->load() && !check->abandoned.load() && GetTickCount() - start < ScaledWaitMs(20000))
        Sleep(1);
}

// A byte of this executable's own resource changed in memory, as a damaged
// copy of the installer would carry it, and put back afterwards.
class DamagedByte {
public:
    DamagedByte(const char *name, size_t at)
    {
        HRSRC resource = FindResourceA(NULL, name, "BINARY");
        HGLOBAL loaded = resource != NULL ? LoadResource(NULL, resource) : NULL;
        byte = loaded != NULL ? (char *)LockResource(loaded) + at : NULL;
        DWORD old = 0;
        made = byte != NULL && VirtualProtect(byte, 1, PAGE_READWRITE, &old);
        if (made)
            *byte ^= 0x01;
    }
    ~DamagedByte()
    {
        if (made)
            *byte ^= 0x01;
    }
    int made = 0;

private:
    char *byte = NULL;
};

class CopierCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetProbe(&copier);
        copier.SetProgressCallback(RecordProgress);
        copier.SetFailureCallback(RecordFailure);
        CheckedAt.clear();
        HoldAt = 0;
        CheckerReached = CreateEventA(NULL, TRUE, FALSE, NULL);
        PayloadCheckSeam = RecordChecker;
    }
    void TearDown() override
    {
        copier.StopCopy();
        PayloadCheckSeam = NULL;
        TransactionHook = NULL;
        CloseHandle(CheckerReached);
    }
    // A checked copy of the resource name into dir\name as recorded before
    // any damage; waits for its end.
    void CheckedCopy(const char *name, const std::string &target, const PayloadChecksum *recorded)
    {
        ASSERT_EQ(1, copier.StartCheckedCopy((std::string("%BINARY%") + name).c_str(), target.c_str(), recorded));
        ASSERT_TRUE(WaitForWorker(copier, ScaledWaitMs(60000))) << "the copy did not end";
        copier.StopCopy();
    }

    TempFolder folder{"copiercheck"};
    ResourceCopier copier;
};

PayloadChecksum Recorded(const std::string &payload)
{
    PayloadChecksum recorded = {(DWORD)payload.size(), Crc32c(0, payload.data(), (DWORD)payload.size())};
    return recorded;
}

TEST_F(CopierCheckTest, DamagedByteAnywhereKeepsThePayloadFromItsPlace)
{
    const struct {
        const char *name;
        int onThread;
    } payloads[] = {{"ID_SYSTEM_XP3", 0}, {"ID_LARGE", 1}};
    for (const auto &payload : payloads) {
        std::string bytes = ResourceBytes(payload.name);
        ASSERT_FALSE(bytes.empty()) << payload.name;
        PayloadChecksum recorded = Recorded(bytes);
        const struct {
            const char *where;
            size_t at;
        } places[] = {{"first byte", 0}, {"middle byte", bytes.size() / 2}, {"last byte", bytes.size() - 1}};
        for (const auto &place : places) {
            SCOPED_TRACE(std::string(payload.name) + ", " + place.where);
            ResetProbe(&copier);
            CheckedAt.clear();
            std::string target = folder.Child("damaged");
            {
                DamagedByte damaged(payload.name, place.at);
                ASSERT_TRUE(damaged.made) << "cannot change the resource, error " << GetLastError();
                ASSERT_NO_FATAL_FAILURE(CheckedCopy(payload.name, target, &recorded));
            }
            EXPECT_EQ(std::vector<unsigned>{ERROR_PAYLOAD_DAMAGED}, Probe.failures) << Describe(Probe.failures);
            EXPECT_FALSE(!Probe.reports.empty() && Probe.reports.back() == 100) << "reported as staged";
            EXPECT_EQ("", ListFolder(folder.Path())) << "a file was left or put in place";
            EXPECT_EQ(payload.onThread, !CheckedAt.empty()) << "checked on the wrong thread";
        }
        // Undamaged, the same payload goes through.
        SCOPED_TRACE(std::string(payload.name) + ", undamaged");
        ResetProbe(&copier);
        std::string target = folder.Child("whole");
        ASSERT_NO_FATAL_FAILURE(CheckedCopy(payload.name, target, &recorded));
        EXPECT_TRUE(Probe.failures.empty()) << Describe(Probe.failures);
        ASSERT_FALSE(Probe.reports.empty());
        EXPECT_EQ(100u, Probe.reports.back());
        std::string written;
        EXPECT_TRUE(ReadFileBytes(target, &written) && written == bytes);
        ASSERT_TRUE(DeleteFileA(target.c_str()));
    }
}

// Stopped while its checker runs, the copy ends at the checker's next piece
// and tells the stop; nothing is left and no thread stays. The stop comes
// while the write is under way, and once every chunk is written but the
// check is not done (a processor without the crc32 instruction checks
// slower than a fast disk writes).
HANDLE WriteDone = NULL;
void SignalTheLastChunkBut100(size_t index, unsigned percent)
{
    (void)index;
    if (percent == 99)
        SetEvent(WriteDone);
}

TEST_F(CopierCheckTest, StopDuringTheCheckEndsTheChecker)
{
    std::string bytes = ResourceBytes("ID_LARGE");
    PayloadChecksum recorded = Recorded(bytes);
    WriteDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (int afterTheWrite : {0, 1}) {
        SCOPED_TRACE(afterTheWrite ? "stopped once the write is done" : "stopped while the write is under way");
        ResetProbe(&copier);
        CheckedAt.clear();
        ResetEvent(CheckerReached);
        ResetEvent(WriteDone);
        Probe.onReport = SignalTheLastChunkBut100;
        std::vector<DWORD> threadsBefore = ThreadIdsOf(GetCurrentProcessId());
        HoldAt = 1u << 20;
        std::string target = folder.Child("large.bin");
        ASSERT_EQ(1, copier.StartCheckedCopy("%BINARY%ID_LARGE", target.c_str(), &recorded));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(CheckerReached, ScaledWaitMs(20000))) << "the checker never ran";
        if (afterTheWrite) {
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(WriteDone, ScaledWaitMs(20000))) << "the write never ended";
        }
        copier.RequestStop();
        ASSERT_TRUE(WaitForWorker(copier, ScaledWaitMs(20000))) << "the copy did not end at the stop";
        copier.StopCopy();
        EXPECT_EQ(std::vector<unsigned>{ERROR_CANCELLED}, Probe.failures) << Describe(Probe.failures);
        EXPECT_EQ((std::vector<DWORD>{0, 1u << 20}), CheckedAt) << "the checker went on after the stop";
        EXPECT_EQ("", ListFolder(folder.Path()));
        EXPECT_EQ(threadsBefore.size(), ThreadIdsOf(GetCurrentProcessId()).size()) << "a thread was left";
    }
    CloseHandle(WriteDone);
}

// The copier's own steps failing around a check on its thread (the step
// seam fails them as a full disk would): a temporary file that cannot be
// made starts no check; one that cannot be renamed was checked in full
// first and goes again. The failure told is the step's, and no thread stays.
TEST_F(CopierCheckTest, FailedStepAroundTheCheck)
{
    std::string bytes = ResourceBytes("ID_LARGE");
    PayloadChecksum recorded = Recorded(bytes);
    static int FailStep;
    TransactionHook = [](int step, int row, const wchar_t *path, int tries) -> DWORD {
        (void)row;
        (void)path;
        return tries > 0 && step == FailStep ? ERROR_DISK_FULL : ERROR_SUCCESS;
    };
    const DWORD pieces = (DWORD)((bytes.size() + (1u << 20) - 1) >> 20);
    const struct {
        const char *name;
        int step;
        DWORD piecesChecked;
    } rows[] = {
        {"the temporary file cannot be made", STEP_STAGE, 0},
        {"the written file cannot be renamed", STEP_STAGED, pieces},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ResetProbe(&copier);
        CheckedAt.clear();
        FailStep = row.step;
        std::vector<DWORD> threadsBefore = ThreadIdsOf(GetCurrentProcessId());
        ASSERT_NO_FATAL_FAILURE(CheckedCopy("ID_LARGE", folder.Child("large.bin"), &recorded));
        EXPECT_EQ(std::vector<unsigned>{ERROR_DISK_FULL}, Probe.failures) << Describe(Probe.failures);
        EXPECT_EQ("", ListFolder(folder.Path()));
        EXPECT_EQ(threadsBefore.size(), ThreadIdsOf(GetCurrentProcessId()).size()) << "a thread was left";
        EXPECT_EQ(row.piecesChecked, (DWORD)CheckedAt.size());
    }
}

}  // namespace
