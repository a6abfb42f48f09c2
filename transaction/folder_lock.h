// One patch at a time per folder. Two copies of the installer patching the
// same folder would undo each other: one's repair of "leftovers" would
// remove, restore or finish what the other is in the middle of. So a patch
// holds a lock on its folder from before its preparation until it has
// ended, and a copy that finds the lock held is told so at once.
//
// The lock is a mutex in the global namespace, so copies started by other
// users of the PC (fast user switching) see it too, named after the folder's
// final path, so two paths to one folder (a link to it) meet. A copy that
// is killed while it holds the lock lets go of it with its process, and the
// next copy repairs what it left, as ever.
//
// The lock belongs to the thread that took it: take and let go of it on the
// thread that runs the patch's steps in order (the dialog's).
#ifndef TRANSACTION_FOLDER_LOCK_H
#define TRANSACTION_FOLDER_LOCK_H

#include <windows.h>

// The error of a patch whose folder another copy is patching. Bit 29 marks
// a code of the application's own.
#define ERROR_FOLDER_BUSY 0x2000C32Eu

struct FolderLock {
    HANDLE mutex;  // NULL when not held
};

// Takes the lock of folder (Shift-JIS, a folder path) without waiting:
// ERROR_SUCCESS when this thread holds it now; ERROR_FOLDER_BUSY when
// another copy does (or holds it in a way this user may not even open);
// another error when no lock could be made at all. A folder that cannot be
// resolved is locked by the path given (its patch fails at once anyway).
DWORD LockFolder(FolderLock *lock, const char *folder);
// Lets go of a lock held; nothing for one not held.
void UnlockFolder(FolderLock *lock);

#endif
