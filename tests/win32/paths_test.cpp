// SamePath on pairs of names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "win32/paths.h"

namespace {

// Names compare as the file system compares them: letters in any case, but
// a two-byte character only as itself.
TEST(SamePathTest, CaseOfLettersOnly)
{
    static const struct {
        const char *a, *b;
        int same;
    } rows[] = {
        {"C:\\Games\\vomel.exe", "c:\\GAMES\\VOMEL.EXE", 1},
        {"C:\\ゲーム\\ころもり\\", "c:\\ゲーム\\ころもり\\", 1},
        {"C:\\ゲーム\\ころもり\\", "C:\\ゲーム\\ころもり", 0},
        {"C:\\Games\\", "C:\\Games2\\", 0},
        // ア is 83 41 and ヂ is 83 61: their trail bytes are A and a.
        {"C:\\ア", "C:\\ヂ", 0},
        {"", "", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " | " + row.b);
        EXPECT_EQ(row.same, SamePath(row.a, row.b));
        EXPECT_EQ(row.same, SamePath(row.b, row.a));
    }
}

}  // namespace
