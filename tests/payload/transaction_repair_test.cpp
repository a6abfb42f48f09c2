// The patch transaction in this process, on folders laid out as a killed run
// leaves them at each point of a patch: preparing the next patch must bring
// back the old pair while the swap had not finished, keep the new pair once
// it had, and leave nothing of ours either way. Also the pre-flight's wait
// for a file that another program holds for a moment.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "payload/patch_transaction.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_scale.h"

namespace {

const char Old[] = "old";
const char New[] = "new";
const char Partial[] = "partial";

struct Entry {
    const char *name;
    const char *bytes;  // Old, New, Partial or "" for a marker
    int readOnly;
};

class TransactionRepairTest : public ::testing::Test {
protected:
    std::string Path(const char *name) const { return folder.Child(name); }
    std::string FolderWithSlash() const { return folder.Path() + "\\"; }

    void Lay(const std::vector<Entry> &entries)
    {
        for (const Entry &entry : entries) {
            ASSERT_TRUE(WriteFileBytes(Path(entry.name), entry.bytes)) << entry.name;
            if (entry.readOnly) {
                ASSERT_TRUE(SetFileAttributesA(Path(entry.name).c_str(), FILE_ATTRIBUTE_READONLY));
            }
        }
    }

    // The folder as "name=bytes[ ro]" joined by ",".
    std::string Describe() const
    {
        std::string listing = ListFolder(folder.Path());
        std::string described;
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find(',', start);
            if (end == std::string::npos)
                end = listing.size();
            std::string name = listing.substr(start, end - start);
            std::string bytes;
            ReadFileBytes(folder.Child(name), &bytes);
            DWORD attributes = GetFileAttributesA(folder.Child(name).c_str());
            described += (described.empty() ? "" : ",") + name + "=" + bytes +
                         (attributes & FILE_ATTRIBUTE_READONLY ? " ro" : "");
            start = end + 1;
        }
        return described;
    }

    TempFolder folder{"repair"};
    PatchTransaction transaction;
    TransactionFailure failure;
};

TEST_F(TransactionRepairTest, KilledRunIsRolledBackOrFinished)
{
    const struct {
        const char *name;
        std::vector<Entry> left;
        const char *expected;
    } rows[] = {
        {"killed while the archive is written",
         {{"system.xp3", Old, 0}, {"system.xp3.sig", Old, 0}, {"system.xp3~new~new", Partial, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed while the signature is written",
         {{"system.xp3", Old, 0}, {"system.xp3.sig", Old, 0}, {"system.xp3~new", New, 0},
          {"system.xp3.sig~new~new", Partial, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed with both staged",
         {{"system.xp3", Old, 0}, {"system.xp3.sig", Old, 0}, {"system.xp3~new", New, 0},
          {"system.xp3.sig~new", New, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed with the old archive set aside",
         {{"system.xp3~old", Old, 0}, {"system.xp3~new", New, 0}, {"system.xp3.sig", Old, 0},
          {"system.xp3.sig~new", New, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed between the two replacements",
         {{"system.xp3", New, 0}, {"system.xp3~old", Old, 0}, {"system.xp3.sig", Old, 0},
          {"system.xp3.sig~new", New, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed with the old signature set aside",
         {{"system.xp3", New, 0}, {"system.xp3~old", Old, 0}, {"system.xp3.sig~old", Old, 0},
          {"system.xp3.sig~new", New, 0}},
         "system.xp3=old,system.xp3.sig=old"},
        {"killed with both in place, old files kept",
         {{"system.xp3", New, 0}, {"system.xp3~old", Old, 0}, {"system.xp3.sig", New, 0},
          {"system.xp3.sig~old", Old, 0}},
         "system.xp3=new,system.xp3.sig=new"},
        {"killed removing the old files",
         {{"system.xp3", New, 0}, {"system.xp3.sig", New, 0}, {"system.xp3.sig~old", Old, 1}},
         "system.xp3=new,system.xp3.sig=new"},
        {"first install killed between the two replacements",
         {{"system.xp3", New, 0}, {"system.xp3~none", "", 0}, {"system.xp3.sig~new", New, 0}},
         ""},
        {"first install killed removing the markers",
         {{"system.xp3", New, 0}, {"system.xp3.sig", New, 0}, {"system.xp3.sig~none", "", 0}},
         "system.xp3=new,system.xp3.sig=new"},
        {"read-only old archive set aside",
         {{"system.xp3", New, 0}, {"system.xp3~old", Old, 1}, {"system.xp3.sig", Old, 1},
          {"system.xp3.sig~new", New, 0}},
         "system.xp3=old ro,system.xp3.sig=old ro"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(RemoveTree(folder.Path()) && MakeFolders(folder.Path()));
        ASSERT_NO_FATAL_FAILURE(Lay(row.left));
        int prepared = PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure);
        EXPECT_EQ(1, prepared) << "error " << failure.error << " on " << failure.path;
        EXPECT_EQ(row.expected, Describe());
    }
}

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

TEST_F(TransactionRepairTest, ALockHeldForAMomentIsWaitedOutAndOneHeldForGoodIsTold)
{
    ASSERT_NO_FATAL_FAILURE(Lay({{"system.xp3", Old, 0}, {"system.xp3.sig", Old, 0}}));
    const struct {
        const char *name;
        DWORD holdMs;
        int prepared;
        DWORD error;
    } rows[] = {
        {"released after a second", 1000, 1, ERROR_SUCCESS},
        {"held past every retry", (LOCK_TRIES + 2) * LOCK_RETRY_DELAY_MS, 0, ERROR_SHARING_VIOLATION},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Holder holder = {Path("system.xp3"), row.holdMs, CreateEventA(NULL, TRUE, FALSE, NULL)};
        HANDLE thread = CreateThread(NULL, 0, HoldFor, &holder, 0, NULL);
        ASSERT_TRUE(thread != NULL);
        // The holder has the file before the pre-flight looks.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.holding, ScaledWaitMs(10000))) << "the holder cannot open it";
        CloseHandle(holder.holding);
        int prepared = PrepareTransaction(&transaction, FolderWithSlash().c_str(), &failure);
        EXPECT_EQ(row.prepared, prepared);
        EXPECT_EQ(row.error, failure.error);
        if (!prepared) {
            EXPECT_EQ(Path("system.xp3"), failure.path);
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ("system.xp3=old,system.xp3.sig=old", Describe()) << "the pre-flight changed the folder";
    }
}

}  // namespace
