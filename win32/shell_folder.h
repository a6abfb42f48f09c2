// The system's special folders (Program Files, the user's local application
// data) as Shift-JIS paths: SHGetFolderPathW through the code page 932
// boundary.
#ifndef WIN32_SHELL_FOLDER_H
#define WIN32_SHELL_FOLDER_H

// path (260 bytes) receives the folder csidl (a CSIDL_ value) ending in one
// backslash. 0 when the system has no such folder or its path cannot be held
// in Shift-JIS in 260 bytes; path then holds the empty string.
int GetShellFolder(int csidl, char *path);

#endif
