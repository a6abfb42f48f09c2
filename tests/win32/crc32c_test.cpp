// CRC-32C, each way on its own (the table; the crc32 instruction where this
// processor has it) and the one Crc32c chooses: published values, short and
// long, the long ones also fed in pieces that take each of the
// instruction's paths (three chains over blocks of every size, one chain,
// single bytes); every length from 0 to 64 bytes at every alignment and
// the lengths around each size of three-chain round against a plain
// bit-by-bit reference; a checksum carried from piece to piece; and never a
// byte read past the end (the data ends where an inaccessible page begins).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "win32/crc32c.h"

namespace {

typedef DWORD (*Crc32cWay)(DWORD crc, const void *data, DWORD size);

struct Way {
    const char *name;
    Crc32cWay function;
    int (*available)(void);  // NULL: always
};

void PrintTo(const Way &way, std::ostream *out)
{
    *out << way.name;
}

const Way Ways[] = {
    {"table", Crc32cByTable, NULL},
    {"instruction", Crc32cByInstruction, Crc32cHasInstruction},
    {"chosen", Crc32c, NULL},
};

// The definition itself: one bit at a time, the reflected polynomial.
DWORD BitByBit(const unsigned char *bytes, size_t size)
{
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return ~crc;
}

// Test data that ends exactly where a PAGE_NOACCESS page begins, so that a
// read past the last byte faults instead of passing unnoticed.
class GuardedBytes {
public:
    explicit GuardedBytes(DWORD capacity)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize;
        usable = (capacity + page - 1) / page * page;
        base = (unsigned char *)VirtualAlloc(NULL, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        if (base != NULL && !VirtualProtect(base + usable, page, PAGE_NOACCESS, &old)) {
            VirtualFree(base, 0, MEM_RELEASE);
            base = NULL;
        }
    }
    ~GuardedBytes()
    {
        if (base != NULL)
            VirtualFree(base, 0, MEM_RELEASE);
    }
    int Ready() const { return base != NULL; }
    // size bytes of a fixed pattern ending at the guard page, the first of
    // them at an address with the given remainder modulo 4.
    const unsigned char *Pattern(DWORD size, DWORD alignment, DWORD seed)
    {
        unsigned char *end = base + usable;
        unsigned char *start = end - size;
        // Moved down for the alignment: its end stays within 3 bytes of the
        // guard, and at one alignment of the four it touches it.
        while (((UINT_PTR)start & 3) != alignment)
            --start, --end;
        for (DWORD i = 0; i < size; ++i)
            start[i] = (unsigned char)((i + seed) * 167 + 11 + (i >> 9));
        return start;
    }
    // size bytes right before the guard, for data given by the caller.
    unsigned char *Tail(DWORD size) { return base + usable - size; }

private:
    unsigned char *base = NULL;
    DWORD page = 0;
    DWORD usable = 0;
};

class Crc32cTest : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override
    {
        if (GetParam().available != NULL && !GetParam().available())
            GTEST_SKIP() << "this processor cannot compute it " << GetParam().name;
    }
};

// Published values of longer data, from other CRC-32C implementations'
// tests (the Rust crate crc32c, Galera's gu_crc32c): the 262,144 bytes go
// through rounds of three chains.
const char LongSentence[] = "This is a very long string which is used to test the CRC-32-Castagnoli function.";

std::string HexDigits192()
{
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "0123456789abcdef0123456789ABCDEF";
    return text;
}

const DWORD HelloSize = 8 * 32768;

std::string HelloTimes32768()
{
    std::string text;
    for (int i = 0; i < 32768; ++i)
        text += "Hello!.\n";
    return text;
}

// The check value of the algorithm, the iSCSI examples (RFC 3720, B.4) and
// the longer published values above.
TEST_P(Crc32cTest, PublishedValues)
{
    std::string ascending, descending;
    for (int i = 0; i < 32; ++i) {
        ascending += (char)i;
        descending += (char)(31 - i);
    }
    const unsigned char readPdu[48] = {
        0x01, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x18,
        0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    const struct {
        const char *name;
        std::string bytes;
        DWORD expected;
    } rows[] = {
        {"\"123456789\"", "123456789", 0xE3069283u},
        {"nothing", "", 0x00000000u},
        {"32 zero bytes", std::string(32, '\0'), 0x8A9136AAu},
        {"32 bytes 0xFF", std::string(32, '\xFF'), 0x62A8AB43u},
        {"32 ascending bytes", ascending, 0x46DD794Eu},
        {"32 descending bytes", descending, 0x113FDB5Cu},
        {"an iSCSI read command", std::string((const char *)readPdu, sizeof(readPdu)), 0xD9963A56u},
        {"an 80-byte sentence", LongSentence, 0x20CB1E59u},
        {"192 bytes of hex digits", HexDigits192(), 0x7E5806B3u},
        {"\"Hello!.\\n\" 32768 times", HelloTimes32768(), 0x12BD9191u},
    };
    GuardedBytes guarded(HelloSize);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    for (const auto &row : rows) {
        unsigned char *at = guarded.Tail((DWORD)row.bytes.size());
        memcpy(at, row.bytes.data(), row.bytes.size());
        DWORD actual = GetParam().function(0, at, (DWORD)row.bytes.size());
        EXPECT_EQ(row.expected, actual) << row.name << ": 0x" << std::hex << actual << ", expected 0x"
                                        << row.expected;
        // The reference the other tests trust agrees with the published values too.
        EXPECT_EQ(row.expected, BitByBit(at, row.bytes.size())) << row.name << ", the bit-by-bit reference";
    }
}

// Every short length at every alignment: the single bytes before a 4-byte
// boundary, the 4-byte steps and the single bytes after them.
TEST_P(Crc32cTest, EveryLengthUpTo64AtEveryAlignmentMatchesTheBitByBitReference)
{
    GuardedBytes guarded(64 + 3);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    for (DWORD alignment = 0; alignment < 4; ++alignment) {
        for (DWORD size = 0; size <= 64; ++size) {
            const unsigned char *bytes = guarded.Pattern(size, alignment, size);
            DWORD expected = BitByBit(bytes, size);
            DWORD actual = GetParam().function(0, bytes, size);
            EXPECT_EQ(expected, actual) << size << " bytes at alignment " << alignment;
        }
    }
}

// The sizes of block the instruction's three chains take, largest first: a
// piece goes in rounds of three blocks of the largest size that fits, then
// of each smaller one, and what is left under three of the smallest goes
// one chain, then single bytes.
const DWORD BlockSizes[] = {8192, 4096, 2048, 1024, 512, 256};

// The published 262,144 bytes fed in pieces, each piece continuing the
// checksum of the last: pieces of three blocks of one size take rounds of
// that size only; 767, 4 and 3 bytes, one chain and single bytes (and
// starts off the 4-byte boundary); 13,598 bytes (the archive's chunk) and
// 100,000, rounds of several sizes and a rest.
TEST_P(Crc32cTest, PublishedValueInPiecesThatTakeEachPath)
{
    GuardedBytes guarded(HelloSize);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    std::string hello = HelloTimes32768();
    unsigned char *bytes = guarded.Tail(HelloSize);
    memcpy(bytes, hello.data(), HelloSize);
    std::vector<DWORD> pieces;
    for (DWORD block : BlockSizes)
        pieces.push_back(3 * block);
    pieces.insert(pieces.end(), {767, 4, 3, 13598, 100000});
    for (DWORD piece : pieces) {
        DWORD crc = 0;
        for (DWORD at = 0; at < HelloSize; at += piece)
            crc = GetParam().function(crc, bytes + at, HelloSize - at < piece ? HelloSize - at : piece);
        EXPECT_EQ(0x12BD9191u, crc) << "pieces of " << piece << " bytes: 0x" << std::hex << crc;
    }
}

// Lengths around one round of each size (where one more byte or one fewer
// changes which sizes are taken and what is left for one chain), several
// sizes in one piece, and odd lengths beside the 4-byte steps. At the
// alignments 1 to 3 the single bytes before the 4-byte boundary move the
// lengths once more.
TEST_P(Crc32cTest, LongPiecesAroundTheRoundsMatchTheReference)
{
    std::vector<DWORD> sizes = {255, 256, 257, 256 + 63, 256 + 64, 256 + 64 + 15, 256 + 64 + 16 + 3,
                                13598, 24576 + 12288 + 6144 + 3072 + 1536 + 768 + 255, 2 * 24576 + 3, 100003};
    for (DWORD block : BlockSizes) {
        DWORD round = 3 * block;
        sizes.insert(sizes.end(), {round - 4, round - 1, round, round + 1, round + 7, 2 * round + 3});
    }
    GuardedBytes guarded(100003 + 3);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    for (DWORD size : sizes) {
        for (DWORD alignment = 0; alignment < 4; ++alignment) {
            const unsigned char *bytes = guarded.Pattern(size, alignment, alignment);
            DWORD expected = BitByBit(bytes, size);
            DWORD actual = GetParam().function(0, bytes, size);
            EXPECT_EQ(expected, actual) << size << " bytes at alignment " << alignment;
        }
    }
}

// A payload is checked chunk by chunk: the checksum of the pieces, each
// continuing the last, is that of the whole.
TEST_P(Crc32cTest, ChecksumCarriedFromPieceToPieceIsThatOfTheWhole)
{
    const DWORD size = 60001;
    GuardedBytes guarded(size);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    const unsigned char *bytes = guarded.Pattern(size, 0, 5);
    DWORD whole = BitByBit(bytes, size);
    const DWORD pieces[] = {1, 3, 600, 13598, 24577, 3 * 256 + 5};
    for (DWORD piece : pieces) {
        DWORD crc = 0;
        for (DWORD at = 0; at < size; at += piece)
            crc = GetParam().function(crc, bytes + at, size - at < piece ? size - at : piece);
        EXPECT_EQ(whole, crc) << "pieces of " << piece << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Crc32cTest, ::testing::ValuesIn(Ways),
                         [](const ::testing::TestParamInfo<Way> &info) { return std::string(info.param.name); });

}  // namespace
