// The pre-flight's wait for a file that another program holds, against the
// README's figure: a held file is tried 4 times, 1 second apart, so a lock
// let go between two tries is waited out and one held for good is told after
// 3 seconds; a file whose removal is pending until another program lets go
// of it is waited for too, and a permission denied is told at once. (What a killed run leaves at each step, and its repair,
// is tests/transaction/transaction_sweep_test.cpp.)
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <string>

#include "file_steps/file_steps.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"
#include "transaction/patch_transaction.h"
#include "transaction/preparation.h"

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

// Another program holds the archive, as a virus scanner does with a fresh
// file, until the test lets go of it: between two of the pre-flight's tries
// (from the step seam, so the release falls between them whatever the
// machine's load), or never.
struct Holder {
    std::string path;
    HANDLE holding;  // set once the file is open
    HANDLE release;  // set to let go
    HANDLE released; // set once it is closed
};

DWORD WINAPI Hold(LPVOID parameter)
{
    const Holder *holder = (const Holder *)parameter;
    HANDLE file = CreateFileA(holder->path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    SetEvent(holder->holding);
    WaitForSingleObject(holder->release, INFINITE);
    CloseHandle(file);
    SetEvent(holder->released);
    return 0;
}

// What the seam does before each try of the pre-flight's look at the
// archive: count it, let the holder go before try ReleaseBefore, and fail
// tries up to FailUntil with InjectedError, as a call would (a removal
// still pending answers ERROR_ACCESS_DENIED with its own status).
int ArchiveTries = 0;
int ReleaseBefore = 0;
Holder *Held = NULL;
int FailUntil = 0;
DWORD InjectedError = ERROR_SUCCESS;
LONG InjectedStatus = 0;
DWORD SeamAtArchiveTries(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    if (step != STEP_CHECK_TARGET || row != 0 || tries == 0)
        return ERROR_SUCCESS;
    ArchiveTries = tries;
    if (Held != NULL && tries == ReleaseBefore) {
        SetEvent(Held->release);
        WaitForSingleObject(Held->released, INFINITE);
    }
    if (tries > FailUntil)
        return ERROR_SUCCESS;
    // The status a failed call leaves for the thread, read with its error.
    RtlNtStatusToDosError(InjectedStatus);
    return InjectedError;
}

TEST_F(LockWaitTest, AnotherProgramsHoldIsWaitedOutAndAPermissionIsNot)
{
    const LONG DeletePending = (LONG)0xC0000056;
    const struct {
        const char *name;
        int hold;             // the archive is held by another program
        int releaseBefore;    // ... until this try (0: past every try)
        int failUntil;        // the first tries fail with error and status
        DWORD error;
        LONG status;
        int prepared;
        DWORD told;
        int tries;            // the README's figure: 4 tries, 1 s apart
        DWORD atLeastMs;      // before the pre-flight ends
    } rows[] = {
        {"released after the first try", 1, 2, 0, 0, 0, 1, ERROR_SUCCESS, 2, 1000},
        {"held past every try", 1, 0, 0, 0, 0, 0, ERROR_SHARING_VIOLATION, 4, 3000},
        {"a removal pending until the scanner lets go", 0, 0, 1, ERROR_ACCESS_DENIED, DeletePending, 1,
         ERROR_SUCCESS, 2, 1000},
        {"access denied for good: told at once", 0, 0, LOCK_TRIES, ERROR_ACCESS_DENIED, 0, 0, ERROR_ACCESS_DENIED, 1,
         0},
    };
    TransactionHook = SeamAtArchiveTries;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Holder holder = {Path("system.xp3"), CreateEventA(NULL, TRUE, FALSE, NULL), CreateEventA(NULL, TRUE, FALSE, NULL),
                         CreateEventA(NULL, TRUE, FALSE, NULL)};
        HANDLE thread = NULL;
        if (row.hold) {
            thread = CreateThread(NULL, 0, Hold, &holder, 0, NULL);
            ASSERT_TRUE(thread != NULL);
            // The holder has the file before the pre-flight looks.
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.holding, ScaledWaitMs(10000)))
                << "the holder cannot open it";
        }
        Held = row.hold ? &holder : NULL;
        ReleaseBefore = row.releaseBefore;
        FailUntil = row.failUntil;
        InjectedError = row.error;
        InjectedStatus = row.status;
        ArchiveTries = 0;
        DWORD start = GetTickCount();
        int prepared = PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure);
        DWORD elapsed = GetTickCount() - start;
        EXPECT_EQ(row.prepared, prepared);
        EXPECT_EQ(row.told, failure.error);
        EXPECT_EQ(row.tries, ArchiveTries);
        EXPECT_GE(elapsed, row.atLeastMs) << "the tries are not a second apart";
        if (prepared) {
            AbandonTransaction(&transaction);
        } else {
            EXPECT_EQ(Path("system.xp3"), failure.path);
        }
        if (thread != NULL) {
            SetEvent(holder.release);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        for (HANDLE event : {holder.holding, holder.release, holder.released})
            CloseHandle(event);
        std::string archive, signature;
        EXPECT_TRUE(ReadFileBytes(Path("system.xp3"), &archive) && archive == "old");
        EXPECT_TRUE(ReadFileBytes(Path("system.xp3.sig"), &signature) && signature == "old");
        EXPECT_EQ("system.xp3,system.xp3.sig", ListFolder(folder.Path())) << "the pre-flight changed the folder";
    }
    TransactionHook = NULL;
}

}  // namespace
