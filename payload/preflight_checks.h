// The checks a patch makes before it writes anything, so that a problem
// found there changes nothing: every file to be replaced can be, and the disk
// has room for the new files beside the old ones.
#ifndef PAYLOAD_PREFLIGHT_CHECKS_H
#define PAYLOAD_PREFLIGHT_CHECKS_H

#include "payload/patch_transaction.h"

// 1 when every existing target, and every copy of one in the user's
// VirtualStore mirror, is a file that no other program holds open (a held
// one is waited for, file_steps.h); 0 with *failure naming the file.
int CheckTargets(const PatchTransaction *transaction, TransactionFailure *failure);

// 1 when the disk holds every payload on top of what is there now (or its
// free space is unknown: the writes themselves will tell then); 0 with
// *failure naming the target of the first row that does not fit and the
// whole shortage.
int CheckRoom(const PatchTransaction *transaction, TransactionFailure *failure);

// How many bytes more than the disk's free space all the payloads need; 0
// when they fit or the free space is unknown.
ULONGLONG Shortage(const PatchTransaction *transaction);

#endif
