// A patch's preparation: the folder and its VirtualStore mirror resolved,
// every entry at the patch's names looked at, what an interrupted run left
// repaired, and the pre-flight checks, so that a problem found before
// anything is staged changes nothing; and, when the staging fails or is cut
// short, what was staged removed again.
#ifndef TRANSACTION_PREPARATION_H
#define TRANSACTION_PREPARATION_H

#include "transaction/patch_transaction.h"

// Resolves folder (which ends in a backslash) and its mirror, checks that
// every entry already at one of the patch's names there is a file of the
// folder's own (a folder, a junction or a link to anywhere else fails the
// patch at once, naming it, before anything changes), repairs what an
// interrupted run left (failure->leftover naming a file of ours that could
// not be removed), then checks that every
// existing target and mirror copy can be replaced (a file, not held open by
// another program) and that the disk has room for all the new files beside
// the old ones. 1 when the payloads may be staged; 0 with *failure filled in
// and the folders closed. Either way nothing of the old files has changed,
// unless the repair itself put them back.
int PrepareTransaction(PatchTransaction *transaction, const char *folder, TransactionFailure *failure);

// A staged payload could not be written (error from the copier): removes
// every staged file, fills in *failure for row (failure->leftover naming a
// staged file that could not go) and closes the folders.
void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure);

// Removes whatever was staged and closes the folders; for a patch cut short.
void AbandonTransaction(PatchTransaction *transaction);

#endif
