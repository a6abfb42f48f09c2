// VisitRegistryRecords walking a registry of the test's own: this process's
// HKCU and HKLM are turned to two keys made here (RegOverridePredefKey), so
// the walk sees exactly the entries below, and the uninstall key can be
// deleted under it without touching the prefix's own. The walk runs on a
// thread of its own and is waited for with a bound: a walk that never ends
// fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "game_folder/registry_records.h"
#include "tests/support/wait_scale.h"

namespace {

const wchar_t VersionPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
const wchar_t UninstallPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class RegistryWalkTest : public ::testing::Test {
protected:
    // What the visitor does on its first call.
    enum FirstCall { GO_ON, DELETE_UNINSTALL_KEY, ASK_FOR_STOP };

    void SetUp() override
    {
        wchar_t name[64];
        wsprintfW(name, L"Software\\PatchTest registry walk %lu", GetCurrentProcessId());
        testPath = name;
        RegDeleteTreeW(HKEY_CURRENT_USER, testPath.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, testPath.c_str(), 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &testKey, NULL));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(testKey, L"user", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &userKey, NULL));
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(testKey, L"machine", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &machineKey, NULL));
        // Three uninstall entries for the user, the user's App Paths entry,
        // and one uninstall entry for the machine.
        for (int i = 0; i < 3; ++i) {
            wchar_t entry[128], folder[64];
            wsprintfW(entry, L"%s\\entry %d", UninstallPath, i);
            wsprintfW(folder, L"C:\\Games\\user %d", i);
            ASSERT_NO_FATAL_FAILURE(SetValue(userKey, entry, L"InstallLocation", folder));
        }
        ASSERT_NO_FATAL_FAILURE(SetValue(userKey, (std::wstring(VersionPath) + L"\\App Paths\\vomel.exe").c_str(),
                                         NULL, L"C:\\Games\\app path\\vomel.exe"));
        ASSERT_NO_FATAL_FAILURE(SetValue(machineKey, (std::wstring(UninstallPath) + L"\\entry m").c_str(),
                                         L"InstallLocation", L"C:\\Games\\machine"));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, userKey));
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, machineKey));
        overridden = 1;
    }
    void TearDown() override
    {
        if (overridden) {
            EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, NULL));
            EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_LOCAL_MACHINE, NULL));
        }
        for (HKEY key : {machineKey, userKey, testKey})
            if (key != NULL)
                RegCloseKey(key);
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, testPath.c_str())) << "the test's keys stay";
    }
    void SetValue(HKEY root, const wchar_t *path, const wchar_t *name, const wchar_t *text)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL));
        LONG status = RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)text,
                                     (DWORD)((lstrlenW(text) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        ASSERT_EQ(ERROR_SUCCESS, status);
    }

    static int Visit(void *context, const char *path, int kind)
    {
        (void)kind;
        RegistryWalkTest *test = (RegistryWalkTest *)context;
        test->visited.push_back(path);
        if (test->visited.size() == 1 && test->firstCall == DELETE_UNINSTALL_KEY)
            test->deleted = RegDeleteTreeW(test->userKey, UninstallPath);
        if (test->visited.size() == 1 && test->firstCall == ASK_FOR_STOP)
            test->stop = 1;
        return 1;
    }
    static DWORD WINAPI Walk(LPVOID parameter)
    {
        RegistryWalkTest *test = (RegistryWalkTest *)parameter;
        test->result = VisitRegistryRecords("vomel.exe", Visit, test, &test->stop);
        return 0;
    }
    // The walk on a thread of its own; 0 when it has not ended within the
    // bound (the thread is then ended, so the test goes on to its end).
    int WalkWithin(DWORD ms)
    {
        HANDLE thread = CreateThread(NULL, 0, Walk, this, 0, NULL);
        if (thread == NULL) {
            ADD_FAILURE() << "no thread, error " << GetLastError();
            return 0;
        }
        DWORD waited = WaitForSingleObject(thread, ms);
        if (waited != WAIT_OBJECT_0)
            TerminateThread(thread, 1);
        CloseHandle(thread);
        return waited == WAIT_OBJECT_0;
    }
    // The visited paths, one line each.
    std::string Visited() const
    {
        std::string lines;
        for (const std::string &path : visited)
            lines += path + "\n";
        return lines;
    }
    // What one walk of both roots visits from first to last (HKLM in both
    // registry views on 64-bit Windows, where both show the one key here).
    std::vector<std::string> EveryRecord() const
    {
        BOOL wow64 = FALSE;
        IsWow64Process(GetCurrentProcess(), &wow64);
        std::vector<std::string> all = {"C:\\Games\\user 0", "C:\\Games\\user 1", "C:\\Games\\user 2",
                                        "C:\\Games\\app path\\vomel.exe", "C:\\Games\\machine"};
        if (wow64)
            all.push_back("C:\\Games\\machine");
        return all;
    }

    std::wstring testPath;
    HKEY testKey = NULL, userKey = NULL, machineKey = NULL;
    int overridden = 0;
    FirstCall firstCall = GO_ON;
    std::atomic<LONG> stop{0};
    LONG deleted = -1;
    int result = -1;
    std::vector<std::string> visited;
};

TEST_F(RegistryWalkTest, EveryEntryOfBothRootsIsVisitedInTurn)
{
    ASSERT_TRUE(WalkWithin(ScaledWaitMs(5000))) << "the walk did not end";
    EXPECT_EQ(1, result);
    EXPECT_EQ(EveryRecord(), visited) << Visited();
}

// An uninstaller or a registry cleaner deleting the uninstall key while it
// is walked: every index then answers ERROR_KEY_DELETED, and the walk of
// that key ends at once; App Paths and HKLM are still read.
TEST_F(RegistryWalkTest, KeyDeletedUnderTheWalkEndsItsWalk)
{
    firstCall = DELETE_UNINSTALL_KEY;
    ASSERT_TRUE(WalkWithin(ScaledWaitMs(5000))) << "the walk goes on after its key was deleted";
    ASSERT_EQ(ERROR_SUCCESS, deleted) << "the uninstall key was not deleted: the test proves nothing";
    EXPECT_EQ(1, result);
    std::vector<std::string> expected = EveryRecord();
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(expected, visited) << Visited();
}

// A stop asked for while the walk runs: nothing more is visited, neither
// the next uninstall entry nor App Paths nor the other root.
TEST_F(RegistryWalkTest, StopEndsTheWalkBeforeTheNextEntry)
{
    firstCall = ASK_FOR_STOP;
    ASSERT_TRUE(WalkWithin(ScaledWaitMs(5000))) << "the walk did not end";
    EXPECT_EQ(0, result);
    EXPECT_EQ(std::vector<std::string>{"C:\\Games\\user 0"}, visited) << Visited();
}

}  // namespace
