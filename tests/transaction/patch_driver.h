// A whole patch run in this process in the order the installer's patch
// sequence runs it (the pre-flight on the transaction's worker, each payload
// staged and proved by a copier's worker, the commit on the transaction's
// worker, the removal of what was staged after a failed copy), without the
// window: for the tests that go through a patch hundreds of times, step by
// step. The end-to-end tests check that its steps are the installer's own.
#ifndef TESTS_TRANSACTION_PATCH_DRIVER_H
#define TESTS_TRANSACTION_PATCH_DRIVER_H

#include "transaction/patch_transaction.h"

// Patches folder (ending in a backslash). 1 when the new files are in
// place; 0 with *failure as the installer would tell it.
int DrivePatch(const char *folder, TransactionFailure *failure);

#endif
