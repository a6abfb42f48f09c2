// One patch at a time per folder (transaction/folder_lock.h). Each taker runs on
// a thread of its own, as each copy of the installer takes the lock on its
// dialog's thread: a second taker of the same folder, by its own path or
// through a link to it, is refused while the first holds the lock, and
// takes it once the first has let go of it or has ended without letting go
// (as a copy killed in the middle of a patch does).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/host_link.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"
#include "transaction/folder_lock.h"

namespace {

struct Taker {
    std::string folder;
    DWORD result;
    int release;       // let go before the thread ends
    FolderLock lock;
};

DWORD WINAPI Take(LPVOID parameter)
{
    Taker *taker = (Taker *)parameter;
    taker->result = LockFolder(&taker->lock, taker->folder.c_str());
    if (taker->release)
        UnlockFolder(&taker->lock);
    return 0;
}

// Runs a taker to its end on a thread of its own; its result. A lock the
// taker did not let go of stays with its ended thread (abandoned), the
// mutex kept in being by *kept, which the caller closes.
DWORD TakeOnThread(const std::string &folder, int release, HANDLE *kept = NULL)
{
    Taker taker = {folder, 0xdeadbeef, release, {NULL}};
    HANDLE thread = CreateThread(NULL, 0, Take, &taker, 0, NULL);
    if (thread == NULL)
        return GetLastError();
    WaitForSingleObject(thread, ScaledWaitMs(20000));
    CloseHandle(thread);
    if (kept != NULL)
        *kept = taker.lock.mutex;
    return taker.result;
}

class FolderLockTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        UnlockFolder(&held);
        RemoveHostLink(link);
    }
    TempFolder game{"lockgame"};
    TempFolder other{"lockother"};
    std::string link = other.Path() + "-link";
    FolderLock held = {NULL};
};

TEST_F(FolderLockTest, ASecondTakerOfTheSameFolderIsRefusedWhileTheFirstHoldsIt)
{
    ASSERT_TRUE(MakeHostLink(link, game.Path()));
    SetLastError(0xdeadbeef);
    ASSERT_EQ((DWORD)ERROR_SUCCESS, LockFolder(&held, (game.Path() + "\\").c_str())) << GetLastError();
    const struct {
        const char *name;
        std::string folder;
        DWORD expected;
    } rows[] = {
        {"the same path", game.Path() + "\\", ERROR_FOLDER_BUSY},
        {"without the backslash, in other case", game.Path(), ERROR_FOLDER_BUSY},
        {"through a link", link + "\\", ERROR_FOLDER_BUSY},
        {"another folder", other.Path() + "\\", ERROR_SUCCESS},
    };
    for (const auto &row : rows) {
        std::string folder = row.folder;
        if (row.expected == ERROR_FOLDER_BUSY && folder.back() != '\\')
            CharUpperA(&folder[0]);
        EXPECT_EQ(row.expected, TakeOnThread(folder, 1)) << row.name;
    }
    UnlockFolder(&held);
    EXPECT_EQ((DWORD)ERROR_SUCCESS, TakeOnThread(game.Path() + "\\", 1)) << "let go, it is free";
}

TEST_F(FolderLockTest, ATakerThatEndedWithoutLettingGoBlocksNoOne)
{
    HANDLE abandoned = NULL;
    ASSERT_EQ((DWORD)ERROR_SUCCESS, TakeOnThread(game.Path() + "\\", 0, &abandoned));
    ASSERT_TRUE(abandoned != NULL);
    EXPECT_EQ((DWORD)ERROR_SUCCESS, TakeOnThread(game.Path() + "\\", 1)) << "the ended taker still blocks";
    CloseHandle(abandoned);
}

}  // namespace
