// Where the game is looked for before the user is asked: the fixed default
// folder, then the same folders below this system's Program Files folders,
// which on 64-bit Windows (where a 32-bit game is installed under
// "Program Files (x86)") or on a system installed on another drive than C:
// are not the fixed default.
#ifndef APP_INSTALL_FOLDER_H
#define APP_INSTALL_FOLDER_H

// folder (260 bytes) receives the first of the candidates that exists: the
// fixed default, then INSTALL_SUBFOLDER below the 32-bit Program Files
// folder, then below the Program Files folder, each tried once. 1 when one
// exists; 0 when none does, and folder is unchanged.
int FindInstallFolder(char *folder);

#endif
