// What each payload of the table must be: its size and its CRC-32C, recorded
// at build time from the payload files. A copy of the installer damaged on
// its way to the user (a bad download, a failing disk, a scratched disc)
// carries payload bytes that no longer match, and the copier refuses them
// before anything of the user's is replaced.
//
// The table is not in the core library: each executable embeds payload files
// of its own (the installer, its test builds with 64 MiB payloads, the
// bench), so each links the source that scripts/payload_checksums.py made
// from exactly those files (cmake/payloads.cmake, link_payload_checksums).
#ifndef PAYLOADS_PAYLOAD_CHECKSUM_H
#define PAYLOADS_PAYLOAD_CHECKSUM_H

#include <windows.h>

#include "payloads/payload_table.h"

struct PayloadChecksum {
    DWORD size;
    DWORD crc;  // CRC-32C of the size bytes (util/crc32c.h)
};

// Row for row with PayloadSpecTemplates and PayloadFileNames.
extern const PayloadChecksum PayloadChecksums[PAYLOAD_COUNT];

// The error of a copy whose bytes are not what the build recorded. Bit 29
// marks a code of the application's own, which no system call returns, so
// it can never be taken for a fault of the disk being written.
#define ERROR_PAYLOAD_DAMAGED 0x2000C32Cu

#endif
