// The two payload files as one transaction, with the real installer driven
// from this process: whatever goes wrong (a file held open, no room, the
// close box, the process killed at any step), the folder ends up with the
// old pair or the new pair, never one of each, and nothing of ours is left
// once a patch has run to its end. Exact steps are reached through the
// seam build (tests/patch/patch_seam.cpp) or by freezing the copier's worker,
// never by timing. While a lock is waited out the window keeps answering,
// and its close box ends the installer at once.
#include "tests/patch/installer_session.h"


#include <commctrl.h>

#include "payloads/resource_copier.h"
#include "res/resource.h"
#include "tests/support/answer_probe.h"
#include "tests/support/file_bytes.h"
#include "tests/support/process_threads.h"
#include "tests/support/test_paths.h"
#include "tests/support/wait_scale.h"
#include "transaction/patch_transaction.h"

namespace {

const char Pair[] = "system.xp3,system.xp3.sig";

std::string ArchivePath()
{
    return JoinedPath(DefaultFolder, "system.xp3");
}

std::string SignaturePath()
{
    return JoinedPath(DefaultFolder, "system.xp3.sig");
}

std::string PatchSeamExePath()
{
    return TestBuildDir() + "\\tests\\patch_seam.exe";
}

std::string PatchBigExePath()
{
    return TestBuildDir() + "\\tests\\patch_big.exe";
}

std::string PatchBigPayloads()
{
    return TestBuildDir() + "\\tests\\patch-big-payloads";
}

// Opens path without sharing, as a running game holds its archive.
HANDLE Hold(const std::string &path)
{
    return CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Returns once the dialog's thread has handled every message posted to it
// so far. A sent message overtakes posted ones, so a plain sync proves
// nothing about them; instead a marker is posted behind them to the bar
// (the dialog's own thread; one thread's posted messages are handled in
// order), and the bar is asked with a different step until it reports the
// marker's step as the one before. The installer never uses the step.
int HandledPostedMessages(HWND dialog)
{
    const WPARAM marker = 37, probe = 38;
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    if (!PostMessageA(bar, PBM_SETSTEP, marker, 0))
        return 0;
    DWORD start = GetTickCount();
    LRESULT previous = 0;
    while (GetTickCount() - start < GuiWaitMs) {
        if (!SendWithTimeout(bar, PBM_SETSTEP, probe, 0, &previous))
            return 0;
        if (previous == (LRESULT)marker)
            return 1;
        Sleep(10);
    }
    return 0;
}

int ReadOnly(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

class PatchTransactionTest : public InstallerSession {
protected:
    void TearDown() override
    {
        Release();
        SetEnvironmentVariableA("PATCH_SEAM", NULL);
        SetEnvironmentVariableA("PATCH_SEAM_SIGNAL", NULL);
        if (seamSignal != NULL)
            CloseHandle(seamSignal);
        for (const std::string &path : {ArchivePath(), SignaturePath()})
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        InstallerSession::TearDown();
    }

    void Release()
    {
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        held = INVALID_HANDLE_VALUE;
    }

    // Starts exe with the seam rules given (NULL: none).
    void LaunchWithSeam(const std::string &exe, const char *rules)
    {
        SetEnvironmentVariableA("PATCH_SEAM", rules);
        Launch(exe);
        SetEnvironmentVariableA("PATCH_SEAM", NULL);
    }

    // Starts the seam build with rules and a semaphore that it releases every
    // time a rule applies (WaitForSeamTries).
    void LaunchWithSeamSignal(const char *rules)
    {
        char name[64];
        wsprintfA(name, "patch-seam-signal-%lu", GetCurrentProcessId());
        if (seamSignal == NULL)
            seamSignal = CreateSemaphoreA(NULL, 0, 1000, name);
        ASSERT_TRUE(seamSignal != NULL) << GetLastError();
        while (WaitForSingleObject(seamSignal, 0) == WAIT_OBJECT_0)
            ;  // a run before left its releases
        SetEnvironmentVariableA("PATCH_SEAM_SIGNAL", name);
        LaunchWithSeam(PatchSeamExePath(), rules);
        SetEnvironmentVariableA("PATCH_SEAM_SIGNAL", NULL);
    }

    // Returns once a seam rule has applied count times more.
    void WaitForSeamTries(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(seamSignal, GuiWaitMs)) << "try " << i + 1 << " never came";
    }

    // The probe watched at least watchedMs (the waits), and the dialog never
    // left it unanswered for longer than 300 ms.
    void ExpectAnsweredThroughout(const AnswerProbe &probe, double watchedMs)
    {
        EXPECT_GE(probe.WatchedMs(), watchedMs) << "the probe did not watch the waits";
        EXPECT_LE(probe.LongestUnansweredMs(), (double)ScaledWaitMs(300))
            << "the dialog left the probe unanswered for " << probe.LongestUnansweredMs() << " ms";
        printf("longest unanswered stretch: %.1f ms in %.0f ms watched\n", probe.LongestUnansweredMs(),
               probe.WatchedMs());
    }

    // The close box, as its click sends it: the installer ends within 1.5 s
    // with exit code 1.
    void CloseBoxEndsWithin1500Ms()
    {
        ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();

        DWORD code = 0;
        ASSERT_TRUE(patch.WaitForExit(ScaledWaitMs(1500), &code))
            << "the installer still runs after 1.5 s, its dialog " << (IsWindow(dialog) ? "still open" : "gone");
        EXPECT_EQ(1u, code);
    }

    // Presses the fix button, expects the failure message for path with
    // causes, answers it and expects the dialog ready for another try.
    void ExpectFailure(const std::string &path, const std::vector<std::string> &causes, const char *shot)
    {
        ASSERT_TRUE(PressButton(dialog, IDOK));
        HWND box = NextOwned();
        ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, path, causes));
        if (shot)
            Screenshot(box, shot);
        ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
        ExpectViewSoon(View("コピー失敗", Current().file, 1, 1, Current().bar));
        DialogView view = Current();
        EXPECT_EQ("コピー失敗", view.status);
        EXPECT_EQ(1, view.fixEnabled);
        EXPECT_EQ(1, view.exitEnabled);
        EXPECT_TRUE(OwnedWindows(dialog).empty()) << "told more than once";
    }

    // With the signature held by another program: the installer tells it
    // and keeps the old pair; once the signature is free, 修正 patches both.
    void ExpectHeldSignatureToldThenRetryPatches(const char *shotPrefix)
    {
        held = Hold(SignaturePath());
        ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
        ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
        ASSERT_NO_FATAL_FAILURE(ExpectFailure(SignaturePath(), {"使用中"}, NULL));
        Release();
        ExpectOlderFilesKept();
        ASSERT_TRUE(PressButton(dialog, IDOK));
        ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, shotPrefix));
        ExpectPayloadsIn(DefaultFolder, Pair);
        ExitWithCode1();
    }

    void ExpectEndedWith(UINT expectedCode)
    {
        DWORD code = 0;
        ASSERT_TRUE(patch.WaitForExit(GuiWaitMs, &code)) << "the installer does not end";
        EXPECT_EQ(expectedCode, code);
    }

    HANDLE held = INVALID_HANDLE_VALUE;
    HANDLE seamSignal = NULL;
};

// The failure message for each common cause, the old pair kept each time.
// Causes that Wine cannot bring about for real (an unwritable folder as
// root, an error with no text of our own) come through the seam.
TEST_F(PatchTransactionTest, EachFailureSaysWhichFileWhyAndWhatToDo)
{
    char unknownText[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_CRC, 0,
                             unknownText, sizeof(unknownText), NULL);
    while (n > 0 && (unknownText[n - 1] == '\r' || unknownText[n - 1] == '\n'))
        unknownText[--n] = '\0';
    ASSERT_GT(n, 0u) << "no system text for ERROR_CRC, error " << GetLastError();
    const struct {
        const char *name;
        const char *seam;   // NULL: the installer as shipped
        int holdArchive;    // the archive open in another program
        std::vector<std::string> causes;
    } rows[] = {
        {"archive in use", NULL, 1, {"使用中", "vomel.exe", "修正"}},
        {"folder not writable", "check:0:5", 0, {"書き込", "管理者"}},
        {"unknown error", "check:0:23", 0, {unknownText, "0x00000017"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        if (row.holdArchive) {
            held = Hold(ArchivePath());
            ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
        }
        ASSERT_NO_FATAL_FAILURE(LaunchWithSeam(row.seam ? PatchSeamExePath() : TestPatchExePath(), row.seam));
        std::string shot = std::string("patch-failure-") + (row.holdArchive ? "in-use" : row.seam);
        for (char &c : shot)
            if (c == ':' || c == ' ')
                c = '-';
        ASSERT_NO_FATAL_FAILURE(ExpectFailure(ArchivePath(), row.causes, shot.c_str()));
        Release();
        ExpectOlderFilesKept();
        patch.Kill();
        ASSERT_TRUE(RemoveTree(DefaultRoot));
    }
}

TEST_F(PatchTransactionTest, HeldSignatureKeepsTheOldPairAndTheRetryPatchesBoth)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    // The retry writes both files again: one that restarted at the
    // signature would leave the archive unstaged and fail to commit.
    ASSERT_NO_FATAL_FAILURE(ExpectHeldSignatureToldThenRetryPatches("patch-transaction-retry"));
}

TEST_F(PatchTransactionTest, LockReleasedWithinASecondIsWaitedOut)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    held = Hold(ArchivePath());
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    AnswerProbe probe;
    ASSERT_TRUE(probe.Start(dialog)) << GetLastError();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    Sleep(1000);
    Release();
    // No failure message: the next window is the completion message.
    ASSERT_TRUE(NextOwned() != NULL) << "no message after the lock was let go";
    probe.Stop();
    ExpectAnsweredThroughout(probe, 1000);
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-transaction-lock"));
    ExpectPayloadsIn(DefaultFolder, Pair);
    ExitWithCode1();
}

// A lock that outlasts every try: the dialog answers throughout the waits,
// shows what it showed when they began (buttons off), and then tells it.
TEST_F(PatchTransactionTest, HeldArchiveIsWaitedOutWithTheWindowAnswering)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    held = Hold(ArchivePath());
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    AnswerProbe probe;
    ASSERT_TRUE(probe.Start(dialog)) << GetLastError();
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ExpectViewSoon(View("コピー中．．．", "file", 0, 0, 0));
    HWND box = NextOwned();
    probe.Stop();
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, ArchivePath(), {"使用中"}));
    // A lock held for good is told after 3 s of waits (4 tries, 1 s apart).
    ExpectAnsweredThroughout(probe, 3000);
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    Release();
    ExpectOlderFilesKept();
}

// The close box while a lock is waited out: in the pre-flight (the archive
// held for real) and in the commit (the signature's set-aside failing as a
// held file's does, through the seam, after the archive was swapped). The
// installer ends at once, and once the lock is let go the folder holds the
// old pair and nothing of ours.
TEST_F(PatchTransactionTest, CloseBoxDuringALockWaitEndsAtOnceWithTheOldPair)
{
    const struct {
        const char *name;
        const char *seam;      // the step that waits, tried through the seam
        int holdArchive;       // the archive open in another program
        const char *waiting;   // the folder during the wait
    } rows[] = {
        {"pre-flight", "check:0:0", 1, Pair},
        {"commit", "aside:1:32", 0, "system.xp3,system.xp3.sig,system.xp3.sig~new,system.xp3~old"},
    };
    UnmanagedWindows unmanaged("patch_seam.exe");
    ASSERT_TRUE(unmanaged.made) << "cannot set Wine's X11 setting for patch_seam.exe";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        if (row.holdArchive) {
            held = Hold(ArchivePath());
            ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
        }
        ASSERT_NO_FATAL_FAILURE(LaunchWithSeamSignal(row.seam));
        ASSERT_TRUE(PressButton(dialog, IDOK));
        // Tried twice: the step now waits for its third try.
        ASSERT_NO_FATAL_FAILURE(WaitForSeamTries(2));
        EXPECT_EQ(row.waiting, ListFolder(DefaultFolder));
        ASSERT_NO_FATAL_FAILURE(CloseBoxEndsWithin1500Ms());
        Release();
        ExpectOlderFilesKept();
        ASSERT_TRUE(RemoveTree(DefaultRoot));
    }
}

// Any program can post WM_COMMAND to the dialog. Posted while the commit
// waits out a lock, nothing happens; the failure is told once, when the
// tries are over.
TEST_F(PatchTransactionTest, ForgedCommandsDuringALockWaitChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(LaunchWithSeamSignal("aside:1:32"));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(WaitForSeamTries(2));
    DialogView waiting = Current();
    EXPECT_EQ(View("コピー中．．．", SignaturePath(), 0, 0, 100).Text(), waiting.Text());

    const WPARAM forged[] = {1000, 1010, 1020, IDOK, MAKEWPARAM(1000, BN_CLICKED), MAKEWPARAM(1020, BN_CLICKED)};
    for (WPARAM command : forged)
        ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, command, 0)) << GetLastError();
    ASSERT_TRUE(HandledPostedMessages(dialog)) << "the dialog does not answer";
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged command opened a window";
    EXPECT_EQ(waiting.Text(), Current().Text());

    HWND box = NextOwned();
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, SignaturePath(), {"使用中"}));
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    ExpectViewSoon(View("コピー失敗", SignaturePath(), 1, 1, 100));
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "told more than once";
    ExpectOlderFilesKept();
    ExitWithCode1();
}

// The close box while the signature is written: the copy stops at its next
// chunk and what was staged goes before the installer ends. Until then the
// window stays, answering, its buttons greyed: with the copier's worker
// frozen mid-chunk, the patch cannot have turned back yet.
TEST_F(PatchTransactionTest, CloseBoxDuringTheSecondFileKeepsTheOldPair)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(LaunchWithSeam(PatchSeamExePath(), NULL));
    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    FrozenThreads frozen;
    ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(SignaturePath(), threadsBefore, &frozen));
    // The archive is staged in full, the signature half written; neither
    // has replaced anything yet.
    EXPECT_EQ(std::string(Pair) + ",system.xp3.sig~new~new,system.xp3~new", ListFolder(DefaultFolder));

    ASSERT_TRUE(PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0)) << GetLastError();
    ASSERT_TRUE(HandledPostedMessages(dialog)) << "the dialog does not answer while the copy stops";
    DialogView stopping = Current();
    EXPECT_EQ(0, stopping.fixEnabled);
    EXPECT_EQ(0, stopping.exitEnabled);
    EXPECT_TRUE(IsWindow(dialog)) << "the dialog ended before what was staged was removed";
    frozen.Thaw();
    ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(1));
    ExpectOlderFilesKept();
}

// A run killed at a point of the patch leaves the old pair (or, killed
// between the two replacements, a new archive beside the old signature);
// the next patch repairs it before anything else: when that patch fails
// the original old pair is there, and when it succeeds exactly the new one.
TEST_F(PatchTransactionTest, KilledRunIsRepairedByTheNextPatch)
{
    const struct {
        const char *name;
        const char *seam;        // NULL: killed while the signature is written
        const char *leftovers;   // the folder right after the kill
    } rows[] = {
        {"killed while the signature is written", NULL,
         "system.xp3,system.xp3.sig,system.xp3.sig~new~new,system.xp3~new"},
        {"killed between the two replacements", "aside:1:kill",
         "system.xp3,system.xp3.sig,system.xp3.sig~new,system.xp3~old"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
        ASSERT_NO_FATAL_FAILURE(LaunchWithSeam(PatchSeamExePath(), row.seam));
        std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
        ASSERT_TRUE(PressButton(dialog, IDOK));
        if (row.seam == NULL) {
            FrozenThreads frozen;
            ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(SignaturePath(), threadsBefore, &frozen));
            ASSERT_TRUE(TerminateProcess(patch.Handle(), 0x5EA)) << GetLastError();
        }
        ASSERT_NO_FATAL_FAILURE(ExpectEndedWith(0x5EA));
        EXPECT_EQ(row.leftovers, ListFolder(DefaultFolder));
        if (row.seam != NULL) {
            std::string archive;
            ASSERT_TRUE(ReadFileBytes(ArchivePath(), &archive));
            EXPECT_FALSE(archive == olderArchive) << "the kill came before the archive was replaced";
        }

        // The next patch, with the signature held: repaired, then told, the
        // original old pair back; and once more, free: exactly the new pair.
        ASSERT_NO_FATAL_FAILURE(ExpectHeldSignatureToldThenRetryPatches("patch-transaction-repaired"));
        ASSERT_TRUE(RemoveTree(DefaultRoot));
    }
}

// Read-only old files (copied from a disc) are replaced. When the second
// replacement fails the first is undone: the old pair is back, read-only.
// As root Wine would let a read-only file be replaced in place; the
// installer never relies on that, it sets old files aside by renaming.
TEST_F(PatchTransactionTest, ReadOnlyOldPairComesBackAfterAFailedSwapAndIsReplacedAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    for (const std::string &path : {ArchivePath(), SignaturePath()})
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << path << " " << GetLastError();

    ASSERT_NO_FATAL_FAILURE(LaunchWithSeam(PatchSeamExePath(), "place:1:19"));
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(SignaturePath(), {"書き込み禁止"}, NULL));
    ExpectOlderFilesKept();
    EXPECT_TRUE(ReadOnly(ArchivePath())) << "the archive came back without its read-only bit";
    EXPECT_TRUE(ReadOnly(SignaturePath())) << "the signature lost its read-only bit";
    ExitWithCode1();

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-transaction-read-only"));
    ExpectPayloadsIn(DefaultFolder, Pair);
    EXPECT_FALSE(ReadOnly(ArchivePath()));
    ExitWithCode1();
}

// A rollback that cannot put an old file back says where the old file is.
TEST_F(PatchTransactionTest, FailedRollbackNamesTheBackupThatHoldsTheOldFile)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(LaunchWithSeam(PatchSeamExePath(), "place:1:19;restore:0:19"));
    std::string backup = ArchivePath() + "~old";
    ASSERT_NO_FATAL_FAILURE(ExpectFailure(ArchivePath(), {backup}, "patch-failure-rollback"));
    std::string kept;
    ASSERT_TRUE(ReadFileBytes(backup, &kept)) << backup;
    EXPECT_TRUE(kept == olderArchive) << "the backup does not hold the old archive";
    ExitWithCode1();

    // The next patch puts it back before anything else.
    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-transaction-after-rollback"));
    ExpectPayloadsIn(DefaultFolder, Pair);
    ExitWithCode1();
}

// C:\full-disk is a 1 MiB disk (tests/payloads/full_disk_drive.sh): the
// archive alone does not fit beside the old pair, so the patch stops before
// it writes anything and says how much more room it needs. A shortage met
// by the copy itself would end with the same message and the same files, so
// the test also watches the folder: no file of ours was ever made there, and
// the bar never moved.
TEST_F(PatchTransactionTest, NoRoomForBothNewFilesStopsBeforeWriting)
{
    const char folder[] = "C:\\full-disk";
    ULARGE_INTEGER total;
    if (!GetDiskFreeSpaceExA("C:\\full-disk\\", NULL, &total, NULL) || total.QuadPart > 2 * 1024 * 1024)
        GTEST_SKIP() << "no 1 MiB disk at C:\\full-disk (mounting it needs root)";
    ASSERT_EQ("", ListFolder(folder)) << "C:\\full-disk is not empty: not the test's own";
    struct Cleanup {
        ~Cleanup()
        {
            for (const char *name : {"vomel.exe", "system.xp3", "system.xp3.sig", "watched.txt"})
                RemoveTree(std::string("C:\\full-disk\\") + name);
        }
    } cleanup;
    std::string archive = JoinedPath(folder, "system.xp3");
    std::string signature = JoinedPath(folder, "system.xp3.sig");
    ASSERT_TRUE(WriteFileBytes(JoinedPath(folder, "vomel.exe"), "MZ"));
    ASSERT_TRUE(WriteFileBytes(archive, "old archive"));
    ASSERT_TRUE(WriteFileBytes(signature, "old signature"));
    ULARGE_INTEGER available;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\full-disk\\", &available, NULL, NULL)) << GetLastError();
    std::string payload;
    ULONGLONG needed = 0;
    for (const char *name : {"system.xp3", "system.xp3.sig"}) {
        ASSERT_TRUE(ReadFileBytes(TestPayloadPath(name), &payload));
        needed += payload.size();
    }
    ASSERT_GT(needed, available.QuadPart) << "C:\\full-disk has room for the payloads";
    char amount[32];
    wsprintfA(amount, "%lu KB", (unsigned long)((needed - available.QuadPart + 1023) / 1024));

    // Any file made, renamed, written or removed in the folder from here on
    // signals the watch.
    struct Watch {
        HANDLE handle;
        ~Watch()
        {
            if (handle != INVALID_HANDLE_VALUE)
                FindCloseChangeNotification(handle);
        }
    } watch = {FindFirstChangeNotificationA(folder, FALSE,
                                            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                FILE_NOTIFY_CHANGE_LAST_WRITE)};
    ASSERT_NE(INVALID_HANDLE_VALUE, watch.handle) << GetLastError();

    ASSERT_NO_FATAL_FAILURE(Launch(TestPatchExePath()));
    ASSERT_TRUE(PressButton(dialog, IDOK));
    HWND browser = NULL;
    ASSERT_NO_FATAL_FAILURE(AnswerPrompt(&browser));
    ASSERT_NO_FATAL_FAILURE(ChooseFolder(browser, folder));
    HWND box = NextOwned();
    ASSERT_NO_FATAL_FAILURE(ExpectFailureBox(box, archive, {"空き容量", amount}));
    // A change made before the message would have been told long before
    // this bound runs out.
    DWORD seen = WaitForSingleObject(watch.handle, ScaledWaitMs(500));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, seen) << "the folder changed before the shortage was told";
    // Found before the copy: a shortage met by the copy itself would leave
    // the same files, but only after writing most of the archive.
    EXPECT_EQ(0, Current().bar) << "the archive was being written before the shortage was found";
    Screenshot(box, "patch-failure-no-room");
    ASSERT_NO_FATAL_FAILURE(Answer(box, IDOK));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(archive, &bytes));
    EXPECT_EQ("old archive", bytes);
    ASSERT_TRUE(ReadFileBytes(signature, &bytes));
    EXPECT_EQ("old signature", bytes);
    EXPECT_EQ("system.xp3,system.xp3.sig,vomel.exe", ListFolder(folder));
    patch.Kill();
    // The watch does see a change: a file of the test's own.
    if (seen == WAIT_TIMEOUT) {
        ASSERT_TRUE(WriteFileBytes(JoinedPath(folder, "watched.txt"), "x"));
        EXPECT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(watch.handle, GuiWaitMs)) << "the watch sees nothing";
    }
}

// Any program can post WM_COMMAND to the dialog. Posted while a copy stands
// still and again after completion, the worker's commands and the fix
// button change nothing: no message, no early completion, no second patch.
TEST_F(PatchTransactionTest, ForgedCommandsChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(Launch(PatchBigExePath()));
    std::vector<DWORD> threadsBefore = ThreadIdsOf(patch.Id());
    ASSERT_TRUE(PressButton(dialog, IDOK));
    FrozenThreads frozen;
    ASSERT_NO_FATAL_FAILURE(FreezeDuringCopyOf(ArchivePath(), threadsBefore, &frozen));
    DialogView copying = Current();

    const WPARAM forged[] = {1000, 1010, 1020, IDOK, MAKEWPARAM(1000, BN_CLICKED), 1000};
    for (WPARAM command : forged)
        ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, command, 0)) << GetLastError();
    ASSERT_TRUE(HandledPostedMessages(dialog)) << "the dialog does not answer";
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged command opened a window";
    EXPECT_EQ(copying.Text(), Current().Text());
    std::string archive;
    ASSERT_TRUE(ReadFileBytes(ArchivePath(), &archive));
    EXPECT_TRUE(archive == olderArchive) << "the archive was replaced during the copy";

    frozen.Thaw();
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "patch-transaction-forged"));
    DialogView done = Current();
    for (WPARAM command : forged)
        ASSERT_TRUE(PostMessageA(dialog, WM_COMMAND, command, 0)) << GetLastError();
    ASSERT_TRUE(HandledPostedMessages(dialog)) << "the dialog does not answer";
    EXPECT_TRUE(OwnedWindows(dialog).empty()) << "a forged command after completion opened a window";
    EXPECT_EQ(done.Text(), Current().Text());
    ExpectPayloadsIn(DefaultFolder, Pair, PatchBigPayloads());
    ExitWithCode1();
}

}  // namespace
