// CRC-32C, each way on its own (the table; the crc32 instruction where this
// processor has it) and the one Crc32c chooses: the published check values,
// every length from 0 to 64 bytes at every alignment against a plain
// bit-by-bit reference, the lengths around the instruction's three-chain
// rounds, a checksum carried from piece to piece, and never a byte read past
// the end (the data ends where an inaccessible page begins).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>

#include "util/crc32c.h"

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

// The check value of the algorithm and the iSCSI examples (RFC 3720, B.4).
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
    };
    GuardedBytes guarded(64);
    ASSERT_TRUE(guarded.Ready()) << GetLastError();
    for (const auto &row : rows) {
        unsigned char *at = guarded.Tail((DWORD)row.bytes.size());
        memcpy(at, row.bytes.data(), row.bytes.size());
        DWORD actual = GetParam().function(0, at, (DWORD)row.bytes.size());
        EXPECT_EQ(row.expected, actual) << row.name << ": 0x" << std::hex << actual << ", expected 0x"
                                        << row.expected;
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

// Lengths around one and two rounds of the three chains (3 x 8192 bytes),
// where the chains are joined and the rest goes one chain again, and some
// odd lengths beside the 4-byte steps.
TEST_P(Crc32cTest, LongPiecesAroundTheRoundsMatchTheReference)
{
    const DWORD round = 3 * 8192;
    const DWORD sizes[] = {255, 256, 257, 256 + 63, 256 + 64, 256 + 64 + 15, 256 + 64 + 16 + 3,
                           round - 1, round, round + 1, round + 7, 2 * round + 3, 100003};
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
    const DWORD pieces[] = {1, 3, 600, 13598, 24577};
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
