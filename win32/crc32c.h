// CRC-32C (the Castagnoli polynomial, as iSCSI and ext4 use it): a checksum
// that catches damaged bytes (a bad download, a failing disk, a scratched
// disc) at the speed of memory. Processors with SSE4.2 compute it with their
// crc32 instruction, the others with a 256-entry table. The choice is made
// at run time, once, from cpuid, so one executable serves all. It is no defence against someone who
// changes the bytes on purpose: a signature is.
//
// Every function takes the checksum so far (0 for none) and returns it
// extended by size bytes at data, so a payload can be checked piece by
// piece: Crc32c(Crc32c(0, a, n), a + n, m) == Crc32c(0, a, n + m).
// The check value of the ASCII text "123456789" is 0xE3069283. No function
// allocates anything or keeps any state but the processor test's answer.
#ifndef WIN32_CRC32C_H
#define WIN32_CRC32C_H

#include <windows.h>

// The instruction where the processor has it, the table otherwise.
DWORD Crc32c(DWORD crc, const void *data, DWORD size);

// The ways on their own, for tests and measurements. The instruction's must
// only be called when Crc32cHasInstruction() is 1.
DWORD Crc32cByTable(DWORD crc, const void *data, DWORD size);
DWORD Crc32cByInstruction(DWORD crc, const void *data, DWORD size);

// 1 when the processor has SSE4.2's crc32 instruction, 0 when not.
int Crc32cHasInstruction(void);

#endif
