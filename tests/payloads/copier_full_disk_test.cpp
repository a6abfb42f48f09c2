// A copy onto a full disk: drive Q: is a 1 MiB tmpfs mapped into the Wine
// prefix by the test fixture (see full_disk_drive.sh), too small for the
// archive. The write fails part way; the old file must survive whole. A
// checked copy of the 45,000,000-byte payload fails the same way while its
// checker runs on a thread of its own: the checker, held at its second piece
// until then, ends there instead of checking bytes no one wants any more.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "payloads/payload_check.h"
#include "payloads/resource_copier.h"
#include "tests/payloads/copier_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"
#include "win32/crc32c.h"

namespace {

// The bytes checked before each piece the checker's thread takes; held at
// the second piece until the write has failed (or 20 s). The write waits
// after its first chunk until the checker is held, so the write fails while
// the check runs, however the two threads are scheduled.
std::vector<DWORD> CheckedAt;
HANDLE CheckerHeld = NULL;
void HoldUntilTheWriteFails(const PayloadCheck *check)
{
    CheckedAt.push_back(check->checked);
    if (check->checked != (1u << 20))
        return;
    SetEvent(CheckerHeld);
    DWORD start = GetTickCount();
    while (!check->abandoned.load() && GetTickCount() - start < ScaledWaitMs(20000))
        Sleep(1);
}
void AfterTheFirstChunkWaitForTheChecker(size_t index, unsigned percent)
{
    (void)percent;
    if (index == 0)
        WaitForSingleObject(CheckerHeld, ScaledWaitMs(20000));
}

}  // namespace

TEST(CopierFullDisk, OldFileSurvivesAWriteFailure)
{
    if (GetFileAttributesA("Q:\\") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "drive Q: is not mapped: the fixture mounts a 1 MiB tmpfs for it only "
                        "when run as root (see tests/payloads/full_disk_drive.sh)";
    const struct {
        const char *name;
        int checked;
        std::vector<DWORD> checkedAt;  // the checker's pieces, on its thread
    } rows[] = {
        {"ID_SYSTEM_XP3", 0, {}},
        {"ID_SYSTEM_XP3", 1, {}},  // checked piece by piece after each write
        {"ID_LARGE", 1, {0, 1u << 20}},
    };
    PayloadCheckSeam = HoldUntilTheWriteFails;
    CheckerHeld = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.checked ? ", checked" : ""));
        ULARGE_INTEGER freeBytes, totalBytes;
        ASSERT_TRUE(GetDiskFreeSpaceExA("Q:\\", NULL, &totalBytes, NULL)) << GetLastError();
        std::string payload = ResourceBytes(row.name);
        ASSERT_LT(totalBytes.QuadPart, (ULONGLONG)payload.size()) << "drive Q: is not small";
        PayloadChecksum recorded = {(DWORD)payload.size(), Crc32c(0, payload.data(), (DWORD)payload.size())};

        TempFolder folder = TempFolder::At("Q:\\copier");
        std::string target = folder.Child("system.xp3");
        std::string old(200000, '\x5A');
        ASSERT_TRUE(WriteFileBytes(target, old));
        ASSERT_TRUE(GetDiskFreeSpaceExA("Q:\\", &freeBytes, NULL, NULL)) << GetLastError();

        ResourceCopier copier;
        ResetProbe(&copier);
        CheckedAt.clear();
        ResetEvent(CheckerHeld);
        if (!row.checkedAt.empty())
            Probe.onReport = AfterTheFirstChunkWaitForTheChecker;
        copier.SetProgressCallback(RecordProgress);
        copier.SetFailureCallback(RecordFailure);
        std::string specifier = std::string("%BINARY%") + row.name;
        ASSERT_EQ(1, copier.StartCheckedCopy(specifier.c_str(), target.c_str(), row.checked ? &recorded : NULL));
        ASSERT_TRUE(WaitForWorker(copier, ScaledWaitMs(60000)));
        copier.StopCopy();

        EXPECT_EQ(std::vector<unsigned>{ERROR_DISK_FULL}, Probe.failures) << Describe(Probe.failures);
        ASSERT_FALSE(Probe.reports.empty()) << "the disk was full before the first chunk";
        EXPECT_LT(Probe.reports.back(), 100u) << Describe(Probe.reports);
        EXPECT_EQ(row.checkedAt, CheckedAt) << "the checker's pieces";
        std::string now;
        ASSERT_TRUE(ReadFileBytes(target, &now));
        EXPECT_TRUE(old == now) << "the old file was changed";
        EXPECT_EQ("system.xp3", ListFolder(folder.Path())) << "the temporary file was left";
        ULARGE_INTEGER freeAfter;
        ASSERT_TRUE(GetDiskFreeSpaceExA("Q:\\", &freeAfter, NULL, NULL));
        EXPECT_EQ(freeBytes.QuadPart, freeAfter.QuadPart)
            << "the temporary file's space was not given back";
    }
    PayloadCheckSeam = NULL;
    CloseHandle(CheckerHeld);
}
