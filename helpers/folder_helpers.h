// Folder and file helpers over Shift-JIS paths: the existence of a file or a
// folder, the shell's folder browser, the creation of every folder along a
// path, and the folder of the running program. Each goes to the platform in
// UTF-16 through the code page 932 boundary (win32/sjis_text.h).
#ifndef HELPERS_FOLDER_HELPERS_H
#define HELPERS_FOLDER_HELPERS_H

#include <windows.h>

// 1 when the path, passed to the platform unchanged, names an existing entry
// that is not a directory; 0 otherwise (nothing there, a directory, a
// malformed name, no access).
int FileExists(const char *path);

// 1 when the path names an existing directory, whatever its other attribute
// bits; one trailing backslash is allowed. 0 otherwise, and 0 for the empty
// string and for paths of 260 bytes or more.
int DirectoryExists(const char *path);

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

// Every prefix of path that ends before a backslash is made a directory if it
// is not one yet, shortest first; the part after the last backslash is never
// created (new\sub\ makes new and new\sub, new\sub makes only new).
// Nonzero when every such prefix exists or was created; 0 when the path holds
// no backslash, is 260 bytes or longer, or a creation failed (the walk stops
// there; directories already made stay).
int CreateDirectoryPath(const char *path);

// Test seam: when set, called with each prefix after it tested as missing and
// just before it is created. Nothing in the program sets it; the tests use it
// to make a prefix appear in exactly that gap, which is the race with another
// process that the walk must survive and that cannot be timed from outside.
extern void (*BeforeCreatePrefix)(const char *prefix);

// buffer (260 bytes, the caller's) receives the program's folder ending in a
// backslash; a program path without a backslash is given whole, and one that
// does not fit the buffer gives the empty string.
void GetModuleDirectory(char *buffer);

// The same for a given command line: the program path is the quoted first
// part, or everything up to the first space, or to the end. Never writes more
// than 260 bytes to buffer.
void ModuleDirectoryFromCommandLine(const char *commandLine, char *buffer);

#endif
