// Windows' per-user mirror of protected folders. A 32-bit program without a
// manifest that runs without elevation and writes into a folder under
// Program Files is redirected to the same path, less its drive, below
// "<local application data>\VirtualStore", and from then on reads the
// mirror's copy of a file instead of the real one.
// An old game that once wrote its archive there keeps reading that copy
// whatever is put into the real folder, so the transaction treats a mirror
// copy of a target like an old file of the target's (see patch_transaction.h).
#ifndef PAYLOAD_VIRTUAL_STORE_H
#define PAYLOAD_VIRTUAL_STORE_H

#include <windows.h>

// 1 when this process's file writes are redirected to the mirror itself
// (its token has virtualization enabled): then what it writes is what the
// game reads and there is nothing more to do. A failed query counts as 0.
int InstallerIsVirtualized(void);

// mirror (MAX_PATH characters) receives the current user's mirror of
// folder (Shift-JIS, beginning with a drive letter), without a trailing
// backslash. The mirror stays in UTF-16: it lies in the user's profile,
// whose name may hold letters that Shift-JIS cannot. 0, with mirror empty,
// when the installer is virtualized itself, when folder is not on a drive
// letter, or when the mirror's path does not fit. Whether the mirror exists
// is not looked at.
int VirtualStoreMirror(const char *folder, wchar_t *mirror);

// A test seam: when set, it answers in place of the token.
extern int (*VirtualizationQuery)(void);

#endif
