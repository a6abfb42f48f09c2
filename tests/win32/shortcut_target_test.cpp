// ReadShortcutTarget on shortcuts made here through IShellLinkW: the path
// stored is given back as stored (the targets do not exist, so nothing can
// have been looked up), one reader serves shortcut after shortcut, a file
// name asked for lets only that name through, and what holds no usable path
// gives 0. Runs again in the code page 1252 prefix (tests/records.cmake),
// where the plain path a shortcut stores cannot hold Japanese.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/recorded_entries.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "win32/shortcut_target.h"

namespace {

class ShortcutTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        com = CoInitialize(NULL);
        ASSERT_TRUE(OpenShortcutReader(&reader)) << "no shell link object";
    }
    void TearDown() override
    {
        CloseShortcutReader(&reader);
        EXPECT_TRUE(reader.link == NULL && reader.file == NULL) << "the reader is still open";
        if (SUCCEEDED(com))
            CoUninitialize();
    }
    // Reads the shortcut at path into a sentinel-filled buffer.
    int Read(const std::string &path, std::string *target, const char *fileName = NULL)
    {
        char buffer[MAX_PATH];
        memset(buffer, 0x7E, sizeof(buffer));
        int result = ReadShortcutTarget(&reader, path.c_str(), fileName, buffer);
        *target = std::string(buffer, strnlen(buffer, sizeof(buffer)));
        EXPECT_LT(target->size(), sizeof(buffer)) << "no terminator written";
        return result;
    }

    HRESULT com = E_FAIL;
    ShortcutReader reader;
    TempFolder folder{"lnk"};
};

TEST_F(ShortcutTargetTest, StoredPathIsGivenBackWithoutLookingItUp)
{
    static const char *const targets[] = {
        "C:\\Games\\Missing\\vomel.exe",
        "C:\\ゲーム\\ころもり\\vomel.exe",
        // ソ ends in 0x5C.
        "D:\\ころもりソ\\vomel.exe",
        "Z:\\not a drive here\\readme.txt",
    };
    // The reader is loaded again for each, with no shortcut between them
    // that stores no path: each result is its own.
    int index = 0;
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        std::string path = folder.Child("s" + std::to_string(index++) + ".lnk");
        ASSERT_TRUE(WriteShortcut(path, target)) << path;
        std::string read;
        EXPECT_EQ(1, Read(path, &read));
        EXPECT_EQ(target, read);
    }
}

TEST_F(ShortcutTargetTest, OnlyTheFileNameAskedForIsRead)
{
    static const struct {
        const char *target;
        int read;
    } rows[] = {
        {"C:\\ゲーム\\ころもり\\vomel.exe", 1},
        {"C:\\ゲーム\\ころもり\\VOMEL.EXE", 1},
        {"C:\\ゲーム\\ころもり\\readme.txt", 0},
        {"C:\\ゲーム\\ころもり\\vomel.exe.bak", 0},
        {"C:\\ゲーム\\vomel.exe\\game.exe", 0},
        {"C:\\ゲーム\\ころもり\\old vomel.exe", 0},
    };
    int index = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target);
        std::string path = folder.Child("n" + std::to_string(index++) + ".lnk");
        ASSERT_TRUE(WriteShortcut(path, row.target)) << path;
        std::string read;
        EXPECT_EQ(row.read, Read(path, &read, "vomel.exe"));
        EXPECT_EQ(row.read ? row.target : "", read);
        // Without a name every target is read.
        EXPECT_EQ(1, Read(path, &read));
        EXPECT_EQ(row.target, read);
    }
}

TEST_F(ShortcutTargetTest, WhatHoldsNoUsablePathGivesZero)
{
    std::string withPath = folder.Child("with path.lnk");
    ASSERT_TRUE(WriteShortcut(withPath, "C:\\Games\\vomel.exe"));
    std::string withoutPath = folder.Child("computer.lnk");
    ASSERT_TRUE(WriteShortcut(withoutPath, ""));
    std::string korean = folder.Child("korean.lnk");
    // 한국 has no Shift-JIS code.
    ASSERT_TRUE(WriteShortcutWide(korean, L"C:\\\uD55C\uAD6D\\vomel.exe"));
    std::string text = folder.Child("text.lnk");
    ASSERT_TRUE(WriteFileBytes(text, "not a shortcut"));

    static const struct {
        const char *name;
        std::string path;
    } rows[] = {
        {"a shortcut to the computer folder", withoutPath},
        {"a target Shift-JIS cannot hold", korean},
        {"a text file", text},
        {"no file", folder.Child("missing.lnk")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Loaded right after one with a path: nothing of that one may stay.
        std::string read;
        ASSERT_EQ(1, Read(withPath, &read));
        EXPECT_EQ(0, Read(row.path, &read));
        EXPECT_EQ("", read);
    }
}

}  // namespace
