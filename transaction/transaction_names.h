// The names the patch transaction gives its files beside each target, and
// beside the target's copy in the user's VirtualStore mirror; a killed run
// is recognised and repaired by these names alone. They are names of
// entries directly in the game's folder (or the mirror), ASCII like the
// payloads' own names.
#ifndef TRANSACTION_TRANSACTION_NAMES_H
#define TRANSACTION_TRANSACTION_NAMES_H

#include <windows.h>

#include "payloads/payload_table.h"

#define STAGED_SUFFIX "~new"
#define BACKUP_SUFFIX "~old"
#define ABSENT_SUFFIX "~none"

// The names of ours beside one target; the same names serve beside its
// mirror copy.
struct OurNames {
    char target[MAX_PATH];     // the payload's own file name
    char temporary[MAX_PATH];  // <target>~new~new, the copier's file
    char staged[MAX_PATH];     // <target>~new, written in full
    char backup[MAX_PATH];     // <target>~old
    char marker[MAX_PATH];     // <target>~none
};

// The names of row of the payload table.
void NamesOf(int row, OurNames *names);

#endif
