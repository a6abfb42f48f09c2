// The code page 932 boundary: Shift-JIS in, UTF-16 out and back, with the
// buffer limits and the characters Shift-JIS cannot hold. Expected wide texts
// are written as UTF-16 literals, so they do not depend on the conversion
// under test or on the system's code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "win32/sjis_text.h"

static std::string Hex(const char *bytes)
{
    std::string out;
    for (const unsigned char *p = (const unsigned char *)bytes; *p; ++p) {
        char two[4];
        wsprintfA(two, "%02X ", *p);
        out += two;
    }
    return out;
}

// 259 bytes: "C:\" and 128 times ソ (83 5C, whose trail byte is a backslash).
static std::string LongSjis()
{
    std::string path = "C:\\";
    for (int i = 0; i < 128; ++i)
        path += "ソ";
    return path;
}
static std::wstring LongWide()
{
    return L"C:\\" + std::wstring(128, L'\u30BD');
}

struct RoundTrip {
    const char *name;
    std::string sjis;
    std::wstring wide;
};

TEST(SjisText, RoundTripsEveryShiftJisText)
{
    const RoundTrip cases[] = {
        {"ASCII", "C:\\Games\\X\\", L"C:\\Games\\X\\"},
        {"two-byte", "ころもり\\ケルバノ", L"\u3053\u308D\u3082\u308A\\\u30B1\u30EB\u30D0\u30CE"},
        {"trail byte 0x5C", "ソ\\表\\能", L"\u30BD\\\u8868\\\u80FD"},
        {"half-width kana", "ｺﾛﾓﾘ", L"\uFF7A\uFF9B\uFF93\uFF98"},
        {"empty", "", L""},
        {"259 bytes", LongSjis(), LongWide()},
    };
    for (const RoundTrip &c : cases) {
        wchar_t wide[MAX_PATH];
        wmemset(wide, L'\xAAAA', MAX_PATH);
        EXPECT_EQ(1, SjisToWide(c.sjis.c_str(), wide, MAX_PATH)) << c.name;
        EXPECT_TRUE(c.wide == wide) << c.name << ": wide text differs";

        char back[MAX_PATH];
        memset(back, 0xAA, sizeof(back));
        EXPECT_EQ(1, WideToSjis(c.wide.c_str(), back, sizeof(back))) << c.name;
        EXPECT_EQ(Hex(c.sjis.c_str()), Hex(back)) << c.name;

        EXPECT_TRUE(c.wide == WidePath(c.sjis.c_str()).text) << c.name << ": WidePath";
    }
}

TEST(SjisText, RefusesWhatDoesNotFitWhole)
{
    std::string sjis = LongSjis();  // 259 bytes, 131 characters
    std::wstring wide = LongWide();

    char text[MAX_PATH - 1];  // one byte short of the 260 it needs
    memset(text, 0xAA, sizeof(text));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(0, WideToSjis(wide.c_str(), text, sizeof(text)));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ('\0', text[0]) << "a refused text leaves the empty string";

    wchar_t small[131];  // one character short
    wmemset(small, L'\xAAAA', 131);
    EXPECT_EQ(0, SjisToWide(sjis.c_str(), small, 131));
    EXPECT_EQ(L'\0', small[0]);

    // A path of 260 characters does not fit the platform's wide path: it
    // becomes a name the platform refuses, never a cut one.
    std::string tooLong = "C:\\" + std::string(257, 'x');
    EXPECT_EQ(L'\0', WidePath(tooLong.c_str()).text[0]);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(WidePath(tooLong.c_str()).text));
    EXPECT_NE(ERROR_SUCCESS, GetLastError());
}

TEST(SjisText, RefusesCharactersOutsideShiftJis)
{
    const struct {
        const char *name;
        const wchar_t *wide;
    } cases[] = {
        {"Korean", L"C:\\\uD55C\uAD6D\\"},
        {"emoji (surrogate pair)", L"C:\\\U0001F600\\"},
        {"accented letter (best fit would give e)", L"C:\\Caf\u00E9\\"},
        {"a stand-in already", L"C:\\\u00A0\\"},
    };
    for (const auto &c : cases) {
        char text[MAX_PATH];
        memset(text, 0xAA, sizeof(text));
        EXPECT_EQ(0, WideToSjis(c.wide, text, sizeof(text))) << c.name << ": got " << Hex(text);
        EXPECT_EQ('\0', text[0]) << c.name;
    }
}

TEST(SjisText, LossyConversionIsForReadingOnly)
{
    // What Shift-JIS cannot hold becomes something, never nothing, and a
    // text too long is cut between characters.
    char text[8];
    memset(text, 0xAA, sizeof(text));
    WideToSjisLossy(L"Caf\u00E9\uD55C", text, sizeof(text));
    EXPECT_EQ(5, lstrlenA(text)) << Hex(text);
    EXPECT_EQ(0, memcmp(text, "Caf", 3)) << Hex(text);

    char cut[6];  // room for two two-byte characters and the terminator
    memset(cut, 0xAA, sizeof(cut));
    WideToSjisLossy(L"\u3053\u308D\u3082", cut, sizeof(cut));
    EXPECT_EQ(Hex("ころ"), Hex(cut));
    memset(cut, 0xAA, sizeof(cut));
    WideToSjisLossy(L"a\u3053\u308D", cut, 5);
    EXPECT_EQ(Hex("aこ"), Hex(cut)) << "half of ろ must not be kept";
}

TEST(SjisText, ListsKeepTheirInnerTerminators)
{
    const char filter[] = "テキスト\0*.txt\0\0";
    wchar_t *wide = SjisToWideAlloc(filter, sizeof(filter) - 1);
    ASSERT_TRUE(wide != NULL);
    EXPECT_EQ(0, memcmp(wide, L"\u30C6\u30AD\u30B9\u30C8\0*.txt\0\0", 12 * sizeof(wchar_t)));
    HeapFree(GetProcessHeap(), 0, wide);
    EXPECT_TRUE(SjisToWideAlloc(NULL, -1) == NULL);
}
