// The payloads of the table go into the installation folder as one
// transaction: afterwards the folder holds either all the old files or all
// the new ones, never a new archive beside an old signature.
//
// Each payload is first staged in full beside its target, then the old files
// are set aside and the staged ones put in place, row by row; only when every
// row is in place are the old files removed. A failure on the way puts the
// old files back. What a killed run leaves behind is recognised by its names
// and repaired before the next patch of the folder writes anything:
//   <target>~new~new  a payload being written (the copier's temporary file)
//   <target>~new      a payload written in full and flushed, not yet in place
//   <target>~old      the old file, set aside while the new one goes in
//   <target>~none     an empty marker: there was no old file to set aside
// While any staged file is left the swap did not finish, and the repair
// undoes it (old files back, new ones and markers removed); with none left
// it did finish, and the repair removes the old files it kept.
//
// A copy of a target in the current user's VirtualStore mirror of the folder
// (virtual_store.h) is what an old game reads instead of the target, so it
// counts as an old file of that row: checked in the pre-flight, set aside
// as <copy>~old right before its row's swap, removed with the other old
// files, put back by a rollback and by the repair. Nothing else in the
// mirror is touched.
//
// Every function runs on the caller's thread; none of them may run while
// the copier writes a staged file.
#ifndef PAYLOAD_PATCH_TRANSACTION_H
#define PAYLOAD_PATCH_TRANSACTION_H

#include <windows.h>

#include "payload/file_steps.h"
#include "payload/payload_table.h"
#include "payload/resource_copier.h"
#include "payload/step_folder.h"
#include "payload/transaction_names.h"

// Every old file a rollback may have to leave set aside: each row's target
// and its mirror copy.
#define KEPT_MAX (2 * PAYLOAD_COUNT)

// What stopped a transaction, for the message the user sees.
struct TransactionFailure {
    DWORD error;                   // the Win32 error; ERROR_SUCCESS when nothing failed
    char path[MAX_PATH];           // the user's file concerned, never one of our names
    ULONGLONG shortage;            // bytes the disk lacks; 0 unless it is too small
    char kept[KEPT_MAX][MAX_PATH]; // the backups still holding an old file that could not be put back
    int keptCount;                 // how many of kept there are
    int notWhole;                  // a rollback failed: the folder holds neither pair, whatever the window does next
    char leftover[MAX_PATH];       // a file of ours that could not be removed (the first), as shown; empty: none
};

// The folders, names and sizes of one patch of one folder. Both folders are
// held open from PrepareTransaction until the patch has ended (the commit,
// the removal of what was staged, or a failed preparation closes them).
struct PatchTransaction {
    StepFolder folder;  // the game's folder, resolved
    StepFolder mirror;  // the user's VirtualStore mirror of it; unopened: none to look at
    char shownFolder[MAX_PATH];             // the folder as the user named it, ending in a backslash
    char shownMirror[MAX_PATH];             // the mirror as messages show it, likewise; empty: none
    char targets[PAYLOAD_COUNT][MAX_PATH];  // the user's files, as messages name them
    DWORD sizes[PAYLOAD_COUNT];
};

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

// The folder the copier stages row in, and the name it writes; valid after
// PrepareTransaction.
const StepFolder *StagingFolder(const PatchTransaction *transaction);
const char *StagedName(int row);

// A staged payload could not be written (error from the copier): removes
// every staged file, fills in *failure for row (failure->leftover naming a
// staged file that could not go) and closes the folders.
void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure);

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

// Removes whatever was staged and closes the folders; for a patch cut short.
void AbandonTransaction(PatchTransaction *transaction);

#endif
