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
// The work is done in two units: the preparation with its pre-flight checks
// (preparation.h) and the commit with its rollback and the repair
// (commit.h). Every function runs on the caller's thread; none of them may
// run while the copier writes a staged file.
#ifndef TRANSACTION_PATCH_TRANSACTION_H
#define TRANSACTION_PATCH_TRANSACTION_H

#include <windows.h>

#include "file_steps/step_folder.h"
#include "payloads/payload_table.h"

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

// The folder the copier stages row in, and the name it writes; valid after
// PrepareTransaction.
const StepFolder *StagingFolder(const PatchTransaction *transaction);
const char *StagedName(int row);

// The failure's error and the file it names (MAX_PATH bytes at most).
void NoteFailure(TransactionFailure *failure, DWORD error, const char *path);
// A file as messages name it into out (MAX_PATH bytes): where, as shown,
// and its name; where alone when both do not fit.
void ShownName(char *out, const char *where, const char *name);
// Closes both folders.
void CloseTransaction(PatchTransaction *transaction);

#endif
