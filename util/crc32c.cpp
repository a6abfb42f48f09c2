// CRC-32C by instruction or by table (see crc32c.h). Both work on the
// reflected register as the crc32 instruction does: the caller's checksum
// is inverted on the way in and out, the usual convention.
//
// The program is built for plain i686, so the instruction is enabled for
// its one function only (a target attribute), and that function is called
// only once cpuid has shown SSE4.2. One chain of crc32 instructions waits
// three cycles for each result; three independent chains over three blocks
// keep the instruction busy every cycle, and the three results are joined
// by shifting the earlier ones past the later blocks (a multiplication
// modulo the polynomial), so the long pieces go about three times as fast.
// 32-bit code has only the 4-byte crc32, so that is 4 bytes a cycle: about
// 5 ms on a 64 MiB payload whose write takes some 70 ms. Folding with
// pclmulqdq would do twice that on data in cache, for about a kilobyte more
// of code; the installer's budget is worth more than those milliseconds.
#include "util/crc32c.h"

#include <cpuid.h>
#include <nmmintrin.h>
#include <string.h>

#include <atomic>

// The Castagnoli polynomial, bit-reflected.
#define CRC32C_POLYNOMIAL 0x82F63B78u
// Bytes of each of the three chains per round: long enough that joining
// them (two multiplications) costs a few percent of the round, short
// enough that a 13,598-byte chunk of the archive still has one round.
#define CHAIN_BLOCK 8192u

// The register after one more zero bit: a shift, and the polynomial where
// a one falls out.
static constexpr DWORD ShiftOnce(DWORD crc)
{
    return (crc >> 1) ^ (CRC32C_POLYNOMIAL & (0u - (crc & 1)));
}

struct Crc32cTable {
    DWORD entry[256];
};

static constexpr Crc32cTable MakeTable()
{
    Crc32cTable table = {};
    for (DWORD byte = 0; byte < 256; ++byte) {
        DWORD crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = ShiftOnce(crc);
        table.entry[byte] = crc;
    }
    return table;
}

// Made by the compiler: 1 KB of constant data, nothing to set up at run time.
static constexpr Crc32cTable Table = MakeTable();

// a(x) * b(x) modulo the polynomial, both reflected (bit 31 is x^0).
static constexpr DWORD MultiplyModulo(DWORD a, DWORD b)
{
    DWORD product = 0;
    for (DWORD mask = 0x80000000u; mask != 0; mask >>= 1) {
        if (a & mask)
            product ^= b;
        b = ShiftOnce(b);
    }
    return product;
}

// x^(8 * CHAIN_BLOCK) modulo the polynomial: multiplying a register by it
// has the effect of CHAIN_BLOCK zero bytes run through the register.
static constexpr DWORD PowerOfX(DWORD bits)
{
    DWORD power = 0x80000000u;  // x^0
    for (DWORD bit = 0; bit < bits; ++bit)
        power = ShiftOnce(power);
    return power;
}
static constexpr DWORD ChainShift = PowerOfX(8 * CHAIN_BLOCK);

DWORD Crc32cByTable(DWORD crc, const void *data, DWORD size)
{
    const unsigned char *bytes = (const unsigned char *)data;
    crc = ~crc;
    for (DWORD i = 0; i < size; ++i)
        crc = Table.entry[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static inline DWORD Load32(const unsigned char *bytes)
{
    DWORD value;
    memcpy(&value, bytes, sizeof(value));
    return value;
}

__attribute__((target("sse4.2"))) DWORD Crc32cByInstruction(DWORD crc, const void *data, DWORD size)
{
    const unsigned char *bytes = (const unsigned char *)data;
    crc = ~crc;
    // Single bytes up to a 4-byte boundary, so no load crosses a cache line.
    while (size > 0 && ((UINT_PTR)bytes & 3) != 0) {
        crc = _mm_crc32_u8(crc, *bytes++);
        --size;
    }
    while (size >= 3 * CHAIN_BLOCK) {
        // An offset rather than a moving pointer: i686 has registers enough
        // for three chains, a base and an offset, and no more.
        DWORD second = 0, third = 0;
        for (DWORD at = 0; at < CHAIN_BLOCK; at += 4) {
            crc = _mm_crc32_u32(crc, Load32(bytes + at));
            second = _mm_crc32_u32(second, Load32(bytes + CHAIN_BLOCK + at));
            third = _mm_crc32_u32(third, Load32(bytes + 2 * CHAIN_BLOCK + at));
        }
        crc = MultiplyModulo(ChainShift, crc) ^ second;
        crc = MultiplyModulo(ChainShift, crc) ^ third;
        bytes += 3 * CHAIN_BLOCK;
        size -= 3 * CHAIN_BLOCK;
    }
    for (; size >= 4; size -= 4, bytes += 4)
        crc = _mm_crc32_u32(crc, Load32(bytes));
    for (; size > 0; --size)
        crc = _mm_crc32_u8(crc, *bytes++);
    return ~crc;
}

int Crc32cHasInstruction(void)
{
    unsigned int eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    return (ecx & bit_SSE4_2) != 0;
}

// 0: not asked yet, 1: table, 2: instruction. Two threads asking at once
// both store the same answer.
static std::atomic<int> Way(0);

DWORD Crc32c(DWORD crc, const void *data, DWORD size)
{
    int way = Way.load(std::memory_order_relaxed);
    if (way == 0) {
        way = Crc32cHasInstruction() ? 2 : 1;
        Way.store(way, std::memory_order_relaxed);
    }
    return way == 2 ? Crc32cByInstruction(crc, data, size) : Crc32cByTable(crc, data, size);
}
