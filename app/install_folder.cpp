// FindInstallFolder (see install_folder.h). A 32-bit program on 64-bit
// Windows is given "Program Files (x86)" for both Program Files folders; on
// 32-bit Windows the 32-bit one may be missing or the same as the other.
// Either way a folder already tried is not tried again.
#include "app/install_folder.h"

#include <windows.h>
#include <shlobj.h>

#include "payload/payload_table.h"
#include "util/path_checks.h"
#include "util/shell_folder.h"

// A candidate: a fixed path, or INSTALL_SUBFOLDER below a special folder.
struct InstallFolderCandidate {
    const char *fixed;  // NULL: below csidl
    int csidl;
};

static const InstallFolderCandidate Candidates[] = {
    {DEFAULT_INSTALL_DIR, 0},
    {NULL, CSIDL_PROGRAM_FILESX86},
    {NULL, CSIDL_PROGRAM_FILES},
};
static const int CandidateCount = sizeof(Candidates) / sizeof(Candidates[0]);

// candidate's path into path (260 bytes); 0 when it has none here.
static int CandidatePath(const InstallFolderCandidate *candidate, char *path)
{
    if (candidate->fixed != NULL) {
        lstrcpynA(path, candidate->fixed, MAX_PATH);
        return 1;
    }
    if (!GetShellFolder(candidate->csidl, path))
        return 0;
    if (lstrlenA(path) + lstrlenA(INSTALL_SUBFOLDER) >= MAX_PATH)
        return 0;
    lstrcatA(path, INSTALL_SUBFOLDER);
    return 1;
}

int FindInstallFolder(char *folder)
{
    char tried[sizeof(Candidates) / sizeof(Candidates[0])][MAX_PATH];
    for (int i = 0; i < CandidateCount; ++i) {
        tried[i][0] = '\0';
        if (!CandidatePath(&Candidates[i], tried[i]))
            continue;
        int again = 0;
        for (int before = 0; before < i; ++before)
            again |= lstrcmpiA(tried[before], tried[i]) == 0;
        if (!again && DirectoryExists(tried[i])) {
            lstrcpyA(folder, tried[i]);
            return 1;
        }
    }
    return 0;
}
