// Windows' per-user mirror of protected folders. A 32-bit program without a
// manifest that runs without elevation and writes into a folder under
// Program Files (either of them), ProgramData or the Windows folder is
// redirected to the same path, less its drive, below
// "<local application data>\VirtualStore", and from then on reads the
// mirror's copy of a file instead of the real one. Nowhere else does Windows
// put anything there, so below VirtualStore only the mirror of such a folder
// is ever looked at: a file at the matching path of any other folder is the
// user's own.
// An old game that once wrote its archive there keeps reading that copy
// whatever is put into the real folder, so the transaction treats a mirror
// copy of a target like an old file of the target's (see patch_transaction.h).
#ifndef TRANSACTION_VIRTUAL_STORE_H
#define TRANSACTION_VIRTUAL_STORE_H

#include <windows.h>

#include "file_steps/step_folder.h"

// 1 when this process's file writes are redirected to the mirror itself
// (its token has virtualization enabled): then what it writes is what the
// game reads and there is nothing more to do. A failed query counts as 0.
int InstallerIsVirtualized(void);

// mirror (STEP_PATH_CHARS characters) receives the current user's mirror of
// folder (Shift-JIS), without a trailing backslash, and root (likewise) the
// user's VirtualStore folder it lies in, within which alone a mirror is
// Windows' own. The mirror stays in
// UTF-16: it lies in the user's profile, whose name may hold letters that
// Shift-JIS cannot. 1 with the mirror; 0, with mirror empty, when Windows
// keeps no mirror of folder (it is not below one of the protected folders,
// which are found through the shell's special folders, so a Windows on
// another drive or in another language is judged right) or when the
// installer is virtualized itself; -1 when the mirror's path does not fit.
// Whether the mirror exists is not looked at.
int VirtualStoreMirror(const char *folder, wchar_t *mirror, wchar_t *root);

// A test seam: when set, it answers in place of the token.
extern int (*VirtualizationQuery)(void);

#endif
