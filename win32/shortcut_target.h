// A shortcut's stored target: what a .lnk file names, read through the
// shell's own reader (IShellLinkW over IPersistFile) so every form of the
// file is understood, but never resolved. IShellLink::Resolve would go
// looking for a target that moved (searching the disks, asking a tracking
// service) and may show a window; here a shortcut only tells what it says.
#ifndef WIN32_SHORTCUT_TARGET_H
#define WIN32_SHORTCUT_TARGET_H

#include <windows.h>
#include <objidl.h>
#include <shobjidl.h>

// One shell-link object, loaded again for each shortcut read. The thread
// that opens it must have COM initialised and is the only one to use it.
struct ShortcutReader {
    IShellLinkW *link;  // NULL when not open
    IPersistFile *file;
};

// 1 when the reader is ready; 0 when the shell's link object cannot be
// made, and reader is then closed. Closed with CloseShortcutReader.
int OpenShortcutReader(ShortcutReader *reader);
void CloseShortcutReader(ShortcutReader *reader);

// target (260 bytes) receives the file-system path stored in the shortcut
// at shortcutPath. With fileName (not NULL), only a target of that file
// name (in any case) is read; any other gives 0 at once, which is what
// makes a walk through hundreds of shortcuts quick. 0, with target empty,
// also when the file cannot be read as a shortcut, when it stores no file
// path (a shortcut to a virtual folder, an installer's advertised
// shortcut), or when the path does not fit in 260 bytes of Shift-JIS.
// Nothing is looked up: the target may not exist.
int ReadShortcutTarget(ShortcutReader *reader, const char *shortcutPath, const char *fileName, char *target);

#endif
