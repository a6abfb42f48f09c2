// The check of a payload's bytes against the CRC-32C the build recorded
// (payload_checksum.h), made beside their write. A large payload is checked
// on a thread of its own that runs over the same mapped bytes as the write,
// ahead of it: the check then costs the write nothing but the thread's start
// (about a millisecond under Wine), and the write finds the bytes the check
// brought into memory. A small payload, whose whole check costs less than
// that start, is checked piece by piece right after each write, which has
// just brought the piece into the processor's cache.
#ifndef PAYLOADS_PAYLOAD_CHECK_H
#define PAYLOADS_PAYLOAD_CHECK_H

#include <windows.h>

#include <atomic>

// A payload of this many bytes or more is checked on a thread of its own.
#define CHECK_THREAD_FROM (8u << 20)

struct PayloadCheck {
    const char *data;
    DWORD size;
    const std::atomic<bool> *stopRequested;  // the copy's stop: the check ends too
    std::atomic<bool> abandoned;             // the write failed: the check is no longer wanted
    HANDLE thread;                           // the checker; NULL: the writer checks each piece
    DWORD crc;                               // the CRC-32C of the bytes checked so far
    DWORD checked;                           // how many bytes that is
};

// Starts the check of size bytes at data. When no thread can be made, the
// writer checks each piece instead.
void StartCheck(PayloadCheck *check, const char *data, DWORD size, const std::atomic<bool> *stopRequested);

// The writer has just written size bytes at piece, the next of the payload:
// checked now when the check is the writer's; nothing when a thread has it.
void CheckPiece(PayloadCheck *check, const char *piece, DWORD size);

// Ends the check, waiting for its thread (abandon: the write failed, so the
// thread stops at its next piece). 1 when every byte was checked and the
// checksum is expected; 0 otherwise.
int FinishCheck(PayloadCheck *check, DWORD expected, int abandon);

// A test seam: when set, the checker's thread calls it before each piece it
// checks (check->checked bytes are checked then). NULL in the installer.
extern void (*PayloadCheckSeam)(const PayloadCheck *check);

#endif
