// The names the patch transaction gives its files beside each target, and
// beside the target's copy in the user's VirtualStore mirror; a killed run
// is recognised and repaired by these names alone.
#ifndef PAYLOAD_TRANSACTION_NAMES_H
#define PAYLOAD_TRANSACTION_NAMES_H

#include <windows.h>

#define STAGED_SUFFIX "~new"
#define BACKUP_SUFFIX "~old"
#define ABSENT_SUFFIX "~none"

// base + suffix into a 260-byte buffer; 0 when it would not fit.
int NameWithSuffix(char *out, const char *base, const char *suffix);

// The names of ours beside one target (all empty for a mirror copy not
// looked at). They fit: the longest was checked when the names were settled.
struct OurNames {
    char temporary[MAX_PATH];     // <target>~new~new, the copier's file
    char backup[MAX_PATH];        // <target>~old
    char marker[MAX_PATH];        // <target>~none
    char mirrorBackup[MAX_PATH];  // <mirror copy>~old
};

// target, staged and mirror as settled for one row (mirror empty: none).
void NamesOf(const char *target, const char *staged, const char *mirror, OurNames *names);

#endif
