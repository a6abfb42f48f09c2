// The commit of a patch (each old file set aside and the staged one put in
// its place, then the old files removed), the rollback that turns a failed
// swap back, and the repair of what an interrupted run left, which settles
// the folder the same way by the names alone.
#ifndef TRANSACTION_COMMIT_H
#define TRANSACTION_COMMIT_H

#include "transaction/patch_transaction.h"

// Once every row is staged: sets each old file aside and puts the staged one
// in its place, then removes the old files. 1 when the new files are all in
// place. 0 when a step failed (a cancelled patch fails its next forward
// step): the old files are back where they were and *failure tells the
// step's failure, or failure->notWhole is set and *failure tells the
// rollback's: every old file that can be put back is, whatever another
// did, and failure->kept names each backup that still holds one. Files of
// ours that could not be removed (after a whole rollback, or once the new
// files are in place) stay for the next repair, failure->leftover naming
// the first; they change nothing the game reads. Either way the folders
// are closed.
int CommitTransaction(PatchTransaction *transaction, TransactionFailure *failure);

// Settles what an interrupted run left: while a staged file of ours is left
// the swap had not finished and is undone, otherwise the old files it kept
// are removed; every file of ours goes. 1 when the folder holds a whole pair
// and nothing of ours; 0 with *failure filled in (failure->leftover naming a
// file of ours that could not be removed).
int RepairFolder(PatchTransaction *transaction, TransactionFailure *failure);

// Removes what the copier wrote of every row, the folders left open;
// failure->leftover names the first file that could not go.
void RemoveStaged(PatchTransaction *transaction, TransactionFailure *failure);

#endif
