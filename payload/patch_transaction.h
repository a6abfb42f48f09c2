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
// Every function runs on the caller's thread; none of them may run while
// the copier writes a staged file.
#ifndef PAYLOAD_PATCH_TRANSACTION_H
#define PAYLOAD_PATCH_TRANSACTION_H

#include <windows.h>

#include "payload/payload_table.h"
#include "payload/resource_copier.h"

#define STAGED_SUFFIX "~new"
#define BACKUP_SUFFIX "~old"
#define ABSENT_SUFFIX "~none"

// A file another program holds for a moment (a virus scanner, an indexer)
// is tried this often, this far apart, before its error counts.
#define LOCK_TRIES 4
#define LOCK_RETRY_DELAY_MS 1000

// What stopped a transaction, for the message the user sees.
struct TransactionFailure {
    DWORD error;                // the Win32 error; ERROR_SUCCESS when nothing failed
    char path[MAX_PATH];        // the user's file concerned, never one of our names
    ULONGLONG shortage;         // bytes the disk lacks; 0 unless it is too small
    char backupPath[MAX_PATH];  // not empty: an old file could not be put back and is still here
};

// The names and sizes of one patch of one folder.
struct PatchTransaction {
    char folder[MAX_PATH];
    char targets[PAYLOAD_COUNT][MAX_PATH];
    char staged[PAYLOAD_COUNT][MAX_PATH];
    DWORD sizes[PAYLOAD_COUNT];
};

// Settles the names for folder (which ends in a backslash), repairs what an
// interrupted run left there, then checks that every existing target can be
// replaced (a file, not held open by another program) and that the disk has
// room for all the new files beside the old ones. 1 when the payloads may be
// staged; 0 with *failure filled in. Either way nothing of the old files has
// changed, unless the repair itself put them back.
int PrepareTransaction(PatchTransaction *transaction, const char *folder, TransactionFailure *failure);

// The file the copier writes row into; valid after PrepareTransaction.
const char *StagedPath(const PatchTransaction *transaction, int row);

// A staged payload could not be written (error from the copier): removes
// every staged file and fills in *failure for row.
void FailStaging(PatchTransaction *transaction, int row, DWORD error, TransactionFailure *failure);

// Once every row is staged: sets each old file aside and puts the staged one
// in its place, then removes the old files. 1 when the new files are all in
// place. 0 when a step failed: the old files are back where they were (or
// failure->backupPath names the one that could not be put back) and no
// staged file is left.
int CommitTransaction(PatchTransaction *transaction, TransactionFailure *failure);

// Removes whatever was staged; for a patch cut short (the window closed).
void AbandonTransaction(PatchTransaction *transaction);

// Steps that change the folder, for TransactionHook.
enum TransactionStep {
    STEP_CHECK_TARGET,  // the pre-flight look at an existing target
    STEP_SET_ASIDE,     // the old file becomes <target>~old (or ~none is made)
    STEP_PLACE,         // <target>~new becomes <target>
    STEP_RESTORE,       // a rollback puts <target>~old back
};

// A test seam: when set, it is called before each step with the step and
// the row; a result other than ERROR_SUCCESS makes that step fail with that
// error without doing it. NULL in the installer.
typedef DWORD (*TransactionStepHook)(int step, int row);
extern TransactionStepHook TransactionHook;

#endif
