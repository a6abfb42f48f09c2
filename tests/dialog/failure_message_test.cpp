// The failure box's texts in isolation: one table row per cause, each built
// for a 259-byte path and for a short path ending in ソ (trail byte 0x5C),
// read back line by line; the amounts of space at their rounding boundaries;
// the rollback text with one backup and with several; the text naming a
// file of ours left behind; and every buffer size from 0 up, which must
// never be written past nor cut between the two bytes of a character.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialog/failure_message.h"
#include "file_steps/file_steps.h"
#include "file_steps/step_folder.h"
#include "helpers/dbcs_search.h"
#include "payloads/payload_checksum.h"
#include "transaction/folder_lock.h"
#include "transaction/patch_transaction.h"

namespace {

const unsigned char SENTINEL = 0xCD;
// Bytes past textSize that must stay as they were.
const int SLACK = 64;

// "C:\" + 28 x "ころもり\" + "xy" + "ソ": 3 + 252 + 2 + 2 = 259 bytes, the
// longest a path buffer holds, ending in 0x83 0x5C.
std::string LongPath()
{
    std::string path = "C:\\";
    for (int i = 0; i < 28; ++i)
        path += "ころもり\\";
    path += "xyソ";
    return path;
}

const char ShortPath[] = "C:\\ゲーム\\ソ";

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// The system's own text for code with its trailing line breaks removed; ""
// when it has none.
std::string SystemText(DWORD code)
{
    char buffer[4096];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  code, 0, buffer, sizeof(buffer), NULL);
    std::string text(buffer, length < sizeof(buffer) ? length : 0);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// A sentinel-filled buffer of textSize + SLACK bytes.
struct Sentinelled {
    std::vector<unsigned char> bytes;
    explicit Sentinelled(int textSize) : bytes(textSize + SLACK, SENTINEL) {}
    char *Text() { return (char *)bytes.data(); }
    // Index of the first byte from `from` on that is not the sentinel; -1 for none.
    int Touched(int from) const
    {
        for (size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != SENTINEL)
                return (int)i;
        return -1;
    }
};

// Checks the buffer rules for a text built into textSize bytes: the result is
// the text's length, below textSize, and nothing after the terminator moved.
// Returns the text ("" after a failed check).
std::string CheckedText(Sentinelled &buffer, int textSize, int result)
{
    int length = lstrlenA(buffer.Text());
    EXPECT_EQ(length, result) << "result against lstrlenA";
    EXPECT_LT(result, textSize) << "no room left for the terminator";
    if (length != result || result >= textSize)
        return "";
    EXPECT_EQ(-1, buffer.Touched(result + 1)) << "written after the terminator at " << result;
    return std::string(buffer.Text(), result);
}

struct CauseCase {
    const char *label;
    DWORD error;
    ULONGLONG shortage;
    const char *causeWords[2];  // line 3 contains each (NULL: none)
    const char *remedyWords;    // line 4 contains it
    const char *absent;         // the text does not contain it (NULL: none)
    int systemText;             // line 3 starts with the system's text, then has the code
};

const ULONGLONG MB = 1048576;

const CauseCase causeCases[] = {
    {"sharing violation", ERROR_SHARING_VIOLATION, 0, {"使用中", NULL}, "ころもり (vomel.exe)", "0x", 0},
    {"lock violation", ERROR_LOCK_VIOLATION, 0, {"使用中", NULL}, "もう一度「修正」", "0x", 0},
    {"disk full, amount unknown", ERROR_DISK_FULL, 0, {"空き容量", NULL}, "空き容量", "あと", 0},
    {"handle disk full, amount unknown", ERROR_HANDLE_DISK_FULL, 0, {"空き容量", NULL}, "空き容量", "あと", 0},
    {"shortage 1 byte", ERROR_DISK_FULL, 1, {"空き容量", "あと 1 KB 以上の空き容量が必要です。"}, "空き容量", NULL, 0},
    {"shortage 1023 bytes", ERROR_DISK_FULL, 1023, {"空き容量", "あと 1 KB 以上の"}, "空き容量", NULL, 0},
    {"shortage 1024 bytes", ERROR_DISK_FULL, 1024, {"空き容量", "あと 1 KB 以上の"}, "空き容量", NULL, 0},
    {"shortage 1025 bytes", ERROR_DISK_FULL, 1025, {"空き容量", "あと 2 KB 以上の"}, "空き容量", NULL, 0},
    {"shortage 1 MB - 1", ERROR_DISK_FULL, MB - 1, {"空き容量", "あと 1024 KB 以上の"}, "空き容量", NULL, 0},
    {"shortage 1 MB", ERROR_DISK_FULL, MB, {"空き容量", "あと 1 MB 以上の"}, "空き容量", NULL, 0},
    {"shortage 1 MB + 1", ERROR_DISK_FULL, MB + 1, {"空き容量", "あと 2 MB 以上の"}, "空き容量", NULL, 0},
    {"handle disk full, 1 MB + 1", ERROR_HANDLE_DISK_FULL, MB + 1, {"空き容量", "あと 2 MB 以上の"}, "空き容量", NULL, 0},
    // Past 32 bits: 5 GiB + 1 byte and the largest 64-bit amount.
    {"shortage 5 GB + 1", ERROR_DISK_FULL, 5 * 1024 * MB + 1, {"空き容量", "あと 5121 MB 以上の"}, "空き容量", NULL, 0},
    {"shortage 2^64 - 1", ERROR_DISK_FULL, ~(ULONGLONG)0, {"空き容量", "あと 17592186044416 MB 以上の"}, "空き容量", NULL, 0},
    {"shortage ignored for a sharing violation", ERROR_SHARING_VIOLATION, MB, {"使用中", NULL}, "vomel.exe", "あと", 0},
    {"access denied", ERROR_ACCESS_DENIED, 0, {"フォルダ", "書き込め"}, "管理者として実行", "0x", 0},
    {"path not found", ERROR_PATH_NOT_FOUND, 0, {"フォルダが見つから", NULL}, "インストール先", "0x", 0},
    {"file name too long", ERROR_FILENAME_EXCED_RANGE, 0, {"長すぎ", NULL}, "短いパス", "0x", 0},
    {"write-protected", ERROR_WRITE_PROTECT, 0, {"書き込み禁止", NULL}, "解除", "0x", 0},
    {"other: device not ready", ERROR_NOT_READY, 0, {"0x00000015", NULL}, "もう一度「修正」", NULL, 1},
    {"other: CRC error", ERROR_CRC, 0, {"0x00000017", NULL}, "もう一度「修正」", NULL, 1},
    // Getting patch.exe again is the remedy, not another press of 修正; a
    // shortage given by mistake is ignored.
    {"installer damaged", ERROR_PAYLOAD_DAMAGED, MB, {"patch.exe のデータが壊れて", "中止"},
     "ダウンロードし直すか、ディスクからコピーし直して", "「修正」", 0},
    // A link at one of the installer's names: the file named is to be removed.
    {"link outside the folder", ERROR_OUTSIDE_FOLDER, 0, {"フォルダの外", "中止"}, "このファイルを削除してから", "0x", 0},
    // Another copy of the installer patching the same folder.
    {"another patch.exe", ERROR_FOLDER_BUSY, 0, {"別の patch.exe がこのフォルダを修正しているため、書き込めませんでした。", NULL},
     "その patch.exe が終わってから、もう一度「修正」を押してください。", "0x", 0},
    // A folder at one of the installer's names: running as administrator
    // cannot help, moving the folder can.
    {"folder in the way", ERROR_FOLDER_IN_WAY, 0, {"この名前のフォルダがあるため、書き込めませんでした。", NULL},
     "このフォルダを別の場所に移すか名前を変えてから、もう一度「修正」を押してください。", "管理者", 0},
    // A code with the customer bit set: the system has no text for it.
    {"other: no system text", 0x20000001, 0, {"0x20000001", NULL}, "もう一度「修正」", NULL, 0},
};

// Line by line: "コピー失敗", the path, the cause, the remedy.
void CheckCauseText(const CauseCase &c, const std::string &text, const std::string &path)
{
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(4u, lines.size()) << text;
    EXPECT_EQ("コピー失敗", lines[0]);
    EXPECT_EQ(path, lines[1]);
    for (const char *words : c.causeWords) {
        if (words == NULL)
            continue;
        EXPECT_NE(std::string::npos, lines[2].find(words)) << "cause line: " << lines[2] << "\nwanted: " << words;
    }
    if (c.systemText) {
        std::string system = SystemText(c.error);
        ASSERT_FALSE(system.empty()) << "the system should have a text for " << c.error;
        EXPECT_EQ(0u, lines[2].find(system)) << "cause line: " << lines[2] << "\nsystem text: " << system;
    }
    EXPECT_NE(std::string::npos, lines[3].find(c.remedyWords)) << "remedy line: " << lines[3] << "\nwanted: " << c.remedyWords;
    if (c.absent != NULL) {
        EXPECT_EQ(std::string::npos, text.find(c.absent)) << "text: " << text << "\nshould not have: " << c.absent;
    }
}

TEST(FailureMessage, EveryCauseLineByLine)
{
    ASSERT_EQ(259u, LongPath().size());
    ASSERT_EQ("", SystemText(0x20000001)) << "the no-text row needs a code without a text";
    const std::string paths[] = {LongPath(), ShortPath};
    for (const CauseCase &c : causeCases) {
        for (const std::string &path : paths) {
            SCOPED_TRACE(testing::Message() << c.label << ", path of " << path.size() << " bytes");
            Sentinelled buffer(FAILURE_TEXT_SIZE);
            int result = FormatFailureText(buffer.Text(), FAILURE_TEXT_SIZE, path.c_str(), c.error, c.shortage);
            std::string text = CheckedText(buffer, FAILURE_TEXT_SIZE, result);
            CheckCauseText(c, text, path);
        }
    }
}

// Builds the rollback text for backups of each length, one or several; the
// error's cause comes last, so with five 259-byte paths and a long system
// text only it may be cut.
TEST(FailureMessage, RollbackNamesEveryBackup)
{
    static const struct {
        const char *label;
        DWORD error;
        const char *causeWords;
    } rows[] = {
        {"sharing violation", ERROR_SHARING_VIOLATION, "使用中"},
        {"access denied", ERROR_ACCESS_DENIED, "書き込め"},
        {"disk full", ERROR_DISK_FULL, "空き容量"},
        {"other code", ERROR_NOT_READY, NULL},
    };
    const std::string longPath = LongPath();
    std::string longBackup = longPath;
    longBackup.replace(longBackup.size() - 5, 3, "~ol");  // still 259 bytes, still ending in ソ
    const struct {
        std::string path;
        std::vector<std::string> backups;
    } paths[] = {
        {longPath, {longBackup}},
        {ShortPath, {"C:\\ゲーム\\ソ~old"}},
        {ShortPath, {"C:\\ゲーム\\バックアップ\\ソ"}},
        {ShortPath, {"C:\\ゲーム\\ソ~old", "C:\\VirtualStore\\ゲーム\\ソ~old"}},
        {longPath, {longBackup, longBackup, longBackup, longBackup}},
    };
    for (const auto &row : rows) {
        for (const auto &p : paths) {
            SCOPED_TRACE(testing::Message() << row.label << ", " << p.backups.size() << " backups, the first "
                                            << p.backups[0]);
            char backups[KEPT_MAX][MAX_PATH];
            ASSERT_LE(p.backups.size(), (size_t)KEPT_MAX);
            for (size_t i = 0; i < p.backups.size(); ++i)
                lstrcpynA(backups[i], p.backups[i].c_str(), MAX_PATH);
            Sentinelled buffer(FAILURE_TEXT_SIZE);
            int result = FormatRollbackFailureText(buffer.Text(), FAILURE_TEXT_SIZE, p.path.c_str(), backups,
                                                   (int)p.backups.size(), row.error);
            std::string text = CheckedText(buffer, FAILURE_TEXT_SIZE, result);
            std::vector<std::string> lines = SplitLines(text);
            size_t remedy = 3 + p.backups.size();
            ASSERT_GE(lines.size(), remedy + 2) << text;
            EXPECT_EQ("コピー失敗", lines[0]);
            EXPECT_EQ(p.path, lines[1]);
            EXPECT_NE(std::string::npos, lines[2].find("戻せません")) << lines[2];
            for (size_t i = 0; i < p.backups.size(); ++i)
                EXPECT_EQ(p.backups[i], lines[3 + i]) << "backup " << i;
            EXPECT_NE(std::string::npos, lines[remedy].find("「~old」を取って元の名前に戻して")) << lines[remedy];
            if (row.causeWords != NULL) {
                EXPECT_NE(std::string::npos, lines[remedy + 1].find(row.causeWords)) << lines[remedy + 1];
            } else {
                EXPECT_FALSE(lines[remedy + 1].empty());
            }
        }
    }
}

// A file of ours that the close box's patch could not remove: named on its
// own line, between what happened and what it means for the player.
TEST(FailureMessage, LeftoverNamesTheFile)
{
    for (const std::string &path : {LongPath(), std::string("C:\\ゲーム\\system.xp3~new")}) {
        SCOPED_TRACE(path);
        Sentinelled buffer(FAILURE_TEXT_SIZE);
        int result = FormatLeftoverText(buffer.Text(), FAILURE_TEXT_SIZE, path.c_str());
        std::vector<std::string> lines = SplitLines(CheckedText(buffer, FAILURE_TEXT_SIZE, result));
        ASSERT_EQ(3u, lines.size());
        EXPECT_EQ("修正のために作ったファイルを削除できませんでした。", lines[0]);
        EXPECT_EQ(path, lines[1]);
        EXPECT_NE(std::string::npos, lines[2].find("ころもりの動作には影響しません。")) << lines[2];
        EXPECT_NE(std::string::npos, lines[2].find("次に「修正」を押したときに削除されます。")) << lines[2];
    }
}

// Offsets of every character boundary of text (a lead byte followed by a
// trail byte is one character), including the end.
std::vector<int> Boundaries(const std::string &text)
{
    std::vector<int> at;
    size_t i = 0;
    while (i < text.size()) {
        at.push_back((int)i);
        unsigned char lead = text[i];
        unsigned char next = i + 1 < text.size() ? text[i + 1] : 0;
        i += IsShiftJisLeadByte(lead) && IsShiftJisTrailByte(next) ? 2 : 1;
    }
    at.push_back((int)text.size());
    return at;
}

// Every buffer size from 0 to one more than the whole text: the text is the
// longest prefix of the whole text that ends on a character boundary and fits
// with its terminator, and nothing at or past textSize is written.
TEST(FailureMessage, SmallBuffersCutAtCharacterBoundaries)
{
    static const struct { const char *label; DWORD error; ULONGLONG shortage; int rollback; } rows[] = {
        {"sharing violation", ERROR_SHARING_VIOLATION, 0, 0},
        {"shortage 1 MB + 1", ERROR_DISK_FULL, MB + 1, 0},
        {"other code", ERROR_NOT_READY, 0, 0},
        {"rollback", ERROR_ACCESS_DENIED, 0, 1},
        {"leftover", ERROR_SUCCESS, 0, 2},
    };
    const char backups[2][MAX_PATH] = {"C:\\ゲーム\\表~old", "C:\\ゲーム\\ソ~old"};
    for (const auto &row : rows) {
        for (const char *path : {ShortPath, "C:\\x\\ソ"}) {
            auto build = [&](char *text, int size) {
                if (row.rollback == 2)
                    return FormatLeftoverText(text, size, path);
                return row.rollback ? FormatRollbackFailureText(text, size, path, backups, 2, row.error)
                                    : FormatFailureText(text, size, path, row.error, row.shortage);
            };
            Sentinelled whole(FAILURE_TEXT_SIZE);
            std::string full = CheckedText(whole, FAILURE_TEXT_SIZE, build(whole.Text(), FAILURE_TEXT_SIZE));
            ASSERT_FALSE(full.empty());
            std::vector<int> boundaries = Boundaries(full);
            for (int size = 0; size <= (int)full.size() + 1; ++size) {
                SCOPED_TRACE(testing::Message() << row.label << ", path " << path << ", textSize " << size);
                Sentinelled buffer(size);
                int result = build(buffer.Text(), size);
                if (size == 0) {
                    EXPECT_EQ(0, result);
                    EXPECT_EQ(-1, buffer.Touched(0)) << "a textSize of 0 writes nothing";
                    continue;
                }
                std::string text = CheckedText(buffer, size, result);
                // The longest boundary that leaves room for the terminator.
                int expected = 0;
                for (int b : boundaries)
                    if (b <= size - 1)
                        expected = b;
                EXPECT_EQ(expected, result);
                EXPECT_EQ(full.substr(0, expected), text);
                EXPECT_EQ(-1, buffer.Touched(size)) << "written at or past textSize";
            }
        }
    }
}

TEST(FailureMessage, NullTextAndNullPath)
{
    EXPECT_EQ(0, FormatFailureText(NULL, FAILURE_TEXT_SIZE, ShortPath, ERROR_DISK_FULL, 1));
    const char backups[1][MAX_PATH] = {"C:\\x~old"};
    EXPECT_EQ(0, FormatRollbackFailureText(NULL, FAILURE_TEXT_SIZE, ShortPath, backups, 1, ERROR_DISK_FULL));
    EXPECT_EQ(0, FormatLeftoverText(NULL, FAILURE_TEXT_SIZE, ShortPath));
    Sentinelled buffer(FAILURE_TEXT_SIZE);
    Sentinelled negative(0);
    EXPECT_EQ(0, FormatFailureText(negative.Text(), -1, ShortPath, ERROR_DISK_FULL, 1));
    EXPECT_EQ(-1, negative.Touched(0)) << "a negative textSize writes nothing";
    int result = FormatFailureText(buffer.Text(), FAILURE_TEXT_SIZE, NULL, ERROR_WRITE_PROTECT, 0);
    std::vector<std::string> lines = SplitLines(CheckedText(buffer, FAILURE_TEXT_SIZE, result));
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("コピー失敗", lines[0]);
    EXPECT_EQ("", lines[1]) << "a NULL path is the empty string";
}

} // namespace
