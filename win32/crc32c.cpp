// CRC-32C by instruction or by table (see crc32c.h). Both work on the
// reflected register as the crc32 instruction does: the caller's checksum
// is inverted on the way in and out, the usual convention.
//
// The program is built for plain i686, so the instruction is enabled for
// its functions only (a target attribute), and they are called only once
// cpuid has shown SSE4.2. One chain of crc32 instructions waits three
// cycles for each result; three independent chains over three blocks keep
// the instruction busy every cycle, and the three results are joined by
// shifting the earlier ones past the later blocks (a multiplication modulo
// the polynomial), so a piece goes about three times as fast. 32-bit code
// has only the 4-byte crc32, so that is 4 bytes a cycle, some 12 GB/s on
// data in cache: about 5.5 ms for a 64 MiB payload. Folding with pclmulqdq
// costs about a kilobyte more of code and was measured inside the copy of
// such a payload at the same 6 ms: the chunk is in cache either way, and
// the rest is the processor's work, which folding does no faster there.
#include "win32/crc32c.h"

#include <cpuid.h>
#include <nmmintrin.h>
#include <string.h>

#include <atomic>

// The Castagnoli polynomial, bit-reflected.
#define CRC32C_POLYNOMIAL 0x82F63B78u
// Bytes of each of the three chains per round: the largest block while the
// piece lasts, then each half of it in turn down to the smallest, so that
// all but the last few hundred bytes go three chains at a time, of a
// 13,598-byte chunk of the archive as of a 671,088-byte one. A round's
// join costs two multiplications of 32 steps each: a few percent of a
// round of the largest block; for blocks below the smallest, one chain
// alone is about as fast.
#define LARGEST_BLOCK 8192u
#define SMALLEST_BLOCK 256u
#define BLOCK_SIZES 6  // 8192, 4096, 2048, 1024, 512, 256: level 1 to 6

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

// x^bits modulo the polynomial: multiplying a register by it has the effect
// of bits zero bits run through the register.
static constexpr DWORD PowerOfX(DWORD bits)
{
    DWORD power = 0x80000000u;  // x^0
    for (DWORD bit = 0; bit < bits; ++bit)
        power = ShiftOnce(power);
    return power;
}

// The block of level L (1 to BLOCK_SIZES) is 2 * LARGEST_BLOCK >> L bytes;
// shift[L] is x^(8 * block), the distance the second chain's register goes
// past the third block, and shift[L - 1] twice that, the first chain's.
// Each is the square of the next.
struct ChainShifts {
    DWORD shift[BLOCK_SIZES + 1];
};

static constexpr ChainShifts MakeChainShifts()
{
    ChainShifts shifts = {};
    DWORD power = PowerOfX(8 * SMALLEST_BLOCK);
    for (int level = BLOCK_SIZES; level >= 0; --level) {
        shifts.shift[level] = power;
        power = MultiplyModulo(power, power);
    }
    return shifts;
}
static constexpr ChainShifts Shifts = MakeChainShifts();
static_assert((2 * LARGEST_BLOCK >> BLOCK_SIZES) == SMALLEST_BLOCK, "one level for each halving");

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

// One round: three chains side by side over three blocks of block bytes
// each (a multiple of 4, not 0). A function of its own, so that the three
// chains, a base, the block's length (the index to the other two blocks)
// and an end have i686's registers to themselves.
__attribute__((target("sse4.2"), noinline)) static DWORD ThreeChains(DWORD crc, const unsigned char *bytes,
                                                                     DWORD block, DWORD *second, DWORD *third)
{
    DWORD two = 0, three = 0;
    const unsigned char *end = bytes + block;
    do {
        crc = _mm_crc32_u32(crc, Load32(bytes));
        two = _mm_crc32_u32(two, Load32(bytes + block));
        three = _mm_crc32_u32(three, Load32(bytes + block + block));
        bytes += 4;
    } while (bytes != end);
    *second = two;
    *third = three;
    return crc;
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
    for (int level = 1; level <= BLOCK_SIZES; ++level) {
        DWORD block = (2 * LARGEST_BLOCK) >> level;
        while (size >= 3 * block) {
            DWORD second, third;
            crc = ThreeChains(crc, bytes, block, &second, &third);
            // Two products that do not wait for each other.
            crc = MultiplyModulo(Shifts.shift[level - 1], crc) ^ MultiplyModulo(Shifts.shift[level], second) ^ third;
            bytes += 3 * block;
            size -= 3 * block;
        }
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
