// The pre-flight's wait for a file that another program holds, against the
// README's figure: a held file is tried 4 times, 1 second apart, so a lock
// let go within a second is waited out and one held for good is told after
// about 3 seconds. (What a killed run leaves at each step, and its repair,
// is tests/payload/transaction_sweep_test.cpp.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "payload/patch_transaction.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"

namespace {

class LockWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFileBytes(Path("system.xp3"), "old"));
        ASSERT_TRUE(WriteFileBytes(Path("system.xp3.sig"), "old"));
    }
    std::string Path(const char *name) const { return folder.Child(name); }
    std::string FolderWithSlash() const { return folder.Path() + "\\"; }

    TempFolder folder{"lockwait"};
    PatchTransaction transaction;
    TransactionFailure failure;
};

// Another program holds the archive for a moment, as a virus scanner does
// with a fresh file; the pre-flight waits for it. Held for good, it fails.
struct Holder {
    std::string path;
    DWORD holdMs;
    HANDLE holding;  // set once the file is open
};

DWORD WINAPI HoldFor(LPVOID parameter)
{
    const Holder *holder = (const Holder *)parameter;
    HANDLE file = CreateFileA(holder->path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    SetEvent(holder->holding);
    Sleep(holder->holdMs);
    CloseHandle(file);
    return 0;
}

// The tries of the pre-flight's look at the archive, counted through the
// step seam.
int ArchiveTries = 0;
DWORD CountArchiveTries(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    if (step == STEP_CHECK_TARGET && row == 0 && tries > 0)
        ArchiveTries = tries;
    return ERROR_SUCCESS;
}

TEST_F(LockWaitTest, ALockHeldForAMomentIsWaitedOutAndOneHeldForGoodIsTold)
{
    const struct {
        const char *name;
        DWORD holdMs;
        int prepared;
        DWORD error;
        int tries;         // the README's figure: 4 tries, 1 s apart
        DWORD atLeastMs;   // before the pre-flight ends
    } rows[] = {
        {"released after a second", 1000, 1, ERROR_SUCCESS, 2, 1000},
        {"held past every retry", 6000, 0, ERROR_SHARING_VIOLATION, 4, 2900},
    };
    TransactionHook = CountArchiveTries;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Holder holder = {Path("system.xp3"), row.holdMs, CreateEventA(NULL, TRUE, FALSE, NULL)};
        HANDLE thread = CreateThread(NULL, 0, HoldFor, &holder, 0, NULL);
        ASSERT_TRUE(thread != NULL);
        // The holder has the file before the pre-flight looks.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.holding, ScaledWaitMs(10000))) << "the holder cannot open it";
        CloseHandle(holder.holding);
        ArchiveTries = 0;
        DWORD start = GetTickCount();
        int prepared = PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure);
        DWORD elapsed = GetTickCount() - start;
        EXPECT_EQ(row.prepared, prepared);
        EXPECT_EQ(row.error, failure.error);
        EXPECT_EQ(row.tries, ArchiveTries);
        EXPECT_GE(elapsed, row.atLeastMs) << "the tries are not a second apart";
        if (!prepared) {
            EXPECT_EQ(Path("system.xp3"), failure.path);
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        std::string archive, signature;
        EXPECT_TRUE(ReadFileBytes(Path("system.xp3"), &archive) && archive == "old");
        EXPECT_TRUE(ReadFileBytes(Path("system.xp3.sig"), &signature) && signature == "old");
        EXPECT_EQ("system.xp3,system.xp3.sig", ListFolder(folder.Path())) << "the pre-flight changed the folder";
    }
    TransactionHook = NULL;
}

}  // namespace
