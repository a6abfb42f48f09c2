// The shell's folder browser over Shift-JIS paths.
#ifndef UTIL_FOLDER_BROWSER_H
#define UTIL_FOLDER_BROWSER_H

#include <windows.h>

// What BrowseForFolder gives back.
#define BROWSE_CANCELLED 0
#define BROWSE_CHOSEN 1
#define BROWSE_UNUSABLE 2  // chosen, but Shift-JIS cannot hold its path

// Shows the modal classic folder browser (file-system folders only, tree from
// the desktop) owned by owner, with title above the tree. path (260 bytes)
// first receives "No path selection."; when the user picks a folder it
// receives that folder's path and the result is BROWSE_CHOSEN. displayName
// (260 bytes, or NULL) receives the chosen folder's display name.
// BROWSE_CANCELLED when the user cancels; path then still holds
// "No path selection.". BROWSE_UNUSABLE when the chosen folder's path has a
// character outside Shift-JIS or takes 260 bytes or more in it: path then
// holds the empty string, never a path with a stand-in character that would
// name some other folder.
int BrowseForFolder(HWND owner, const char *title, char *displayName, char *path);

#endif
