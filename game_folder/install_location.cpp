// Settling the installation folder (see install_location.h).
//
// The usual folders: a 32-bit program on 64-bit Windows is given
// "Program Files (x86)" for both Program Files folders; on 32-bit Windows
// the 32-bit one may be missing or the same as the other. Either way a
// folder already tried is not tried again.
//
// The look-up's worker writes only its own fields, which the dialog thread
// reads after the join; the stop flag is the one thing both sides use while
// it runs. At the program's end it is given a moment to see the stop and is
// otherwise left to the process's exit, which ends it wherever it is. That
// is safe because it only reads: it writes no file or key, so nothing is
// left half done; it holds nothing another program waits for; and what it
// has open (registry keys, a search, a shortcut file, a folder) is closed
// with the process. A worker still running then is held up in a call that
// waits on a drive in the kernel, which holds none of the locks (the
// loader's, the heap's) that the exit's own code takes after it has ended
// the other threads.
#include "game_folder/install_location.h"

#include <shlobj.h>

#include <atomic>

#include "game_folder/recorded_folders.h"
#include "helpers/folder_helpers.h"
#include "payloads/payload_table.h"
#include "win32/paths.h"
#include "win32/shell_folder.h"
#include "win32/sjis_text.h"
#include "win32/worker_thread.h"
#include "win32/window_text.h"

static const char PromptText[] = "vomel.exe のあるフォルダを選択してください。";
static const char PromptCaption[] = "tr9bek";
static const char BrowserTitle[] = "ころもりのインストール先";
static const char TargetExeName[] = "vomel.exe";
static const char ReportCaption[] = "報告";
static const char UnusableFolderText[] =
    "選択したフォルダの名前には、このインストーラーでは扱えない文字が含まれています。\n"
    "フォルダの名前を変更するか、別のフォルダを選択してください。";

// A usual folder: a fixed path, or INSTALL_SUBFOLDER below a special folder.
struct UsualFolder {
    const char *fixed;  // NULL: below csidl
    int csidl;
};
static const UsualFolder UsualFolders[] = {
    {DEFAULT_INSTALL_DIR, 0},
    {NULL, CSIDL_PROGRAM_FILESX86},
    {NULL, CSIDL_PROGRAM_FILES},
};
static const int UsualFolderCount = sizeof(UsualFolders) / sizeof(UsualFolders[0]);

struct LookupWorker {
    HANDLE threadHandle;  // from its start until the join; NULL when none
    std::atomic<LONG> stop;
    int found;  // RECORDED_NONE, _ONE or _SEVERAL
    char folder[MAX_PATH];
    LookupEndCallback callback;
};
static LookupWorker Lookup;

// 1 once the folder is settled in this run; a cancelled browser clears it.
static int Settled = 0;

// How long the program's end waits for a stopped look-up: it sees the stop
// at its next entry, well within this unless a call holds it up.
static const DWORD LookupExitWaitMs = 200;

// The usual folder's path into path (260 bytes); 0 when it has none here.
static int UsualFolderPath(const UsualFolder *usual, char *path)
{
    char special[MAX_PATH];
    if (usual->fixed != NULL) {
        lstrcpynA(path, usual->fixed, MAX_PATH);
        return 1;
    }
    return GetShellFolder(usual->csidl, special) && JoinPath(path, MAX_PATH, special, INSTALL_SUBFOLDER);
}

// 1 when the game's program is in folder (which ends in a backslash).
static int HoldsProgram(const char *folder)
{
    char probe[MAX_PATH];
    return JoinPath(probe, sizeof(probe), folder, TargetExeName) && FileExists(probe);
}

// folder (260 bytes) receives the first usual folder that exists and, with
// withProgram, holds the program. 0 when none does; folder is unchanged.
static int FindUsualFolder(char *folder, int withProgram)
{
    char tried[sizeof(UsualFolders) / sizeof(UsualFolders[0])][MAX_PATH];
    for (int i = 0; i < UsualFolderCount; ++i) {
        tried[i][0] = '\0';
        if (!UsualFolderPath(&UsualFolders[i], tried[i]))
            continue;
        int again = 0;
        for (int before = 0; before < i; ++before)
            again |= SamePath(tried[before], tried[i]);
        if (again || !DirectoryExists(tried[i]) || (withProgram && !HoldsProgram(tried[i])))
            continue;
        lstrcpyA(folder, tried[i]);
        return 1;
    }
    return 0;
}

static DWORD WINAPI LookupThreadProc(LPVOID parameter)
{
    LookupWorker *worker = (LookupWorker *)parameter;
    worker->found = FindRecordedFolder(TargetExeName, worker->folder, &worker->stop);
    if (worker->callback != NULL)
        worker->callback();
    return 0;
}

void CancelInstallLocationLookup(void)
{
    Lookup.stop = 1;
}

void StopInstallLocationLookup(void)
{
    CancelInstallLocationLookup();
    JoinWorker(&Lookup.threadHandle, LookupExitWaitMs);
}

int SettleInstallLocation(char *folder, LookupEndCallback callback)
{
    if (Settled && DirectoryExists(folder))
        return LOCATION_SETTLED;
    Settled = FindUsualFolder(folder, 1);
    if (Settled)
        return LOCATION_SETTLED;
    // The one before has reported its end: this returns at once.
    JoinWorker(&Lookup.threadHandle, INFINITE);
    Lookup.stop = 0;
    Lookup.found = RECORDED_NONE;
    Lookup.folder[0] = '\0';
    Lookup.callback = callback;
    Lookup.threadHandle = StartWorker(LookupThreadProc, &Lookup, NULL);
    if (Lookup.threadHandle == NULL)
        LookupThreadProc(&Lookup);  // the end is reported all the same, only later
    return LOCATION_LOOKING;
}

// Step 4: asks until the user picks a folder holding the program or cancels.
static int AskForFolder(HWND dialog, char *folder)
{
    for (;;) {
        SjisMessageBox(dialog, PromptText, PromptCaption, MB_OK);
        int browsed = BrowseForFolder(dialog, BrowserTitle, NULL, folder);
        if (browsed == BROWSE_CANCELLED)
            return LOCATION_CANCELLED;
        if (browsed == BROWSE_UNUSABLE) {
            // Its name would have to be mangled to fit our Shift-JIS paths.
            SjisMessageBox(dialog, UnusableFolderText, ReportCaption, MB_OK);
            continue;
        }
        EndWithBackslash(folder, MAX_PATH);
        if (HoldsProgram(folder))
            return LOCATION_SETTLED;
    }
}

int FinishInstallLocation(HWND dialog, char *folder)
{
    JoinWorker(&Lookup.threadHandle, INFINITE);
    if (Lookup.stop)
        return LOCATION_CANCELLED;
    if (Lookup.found == RECORDED_ONE)
        lstrcpyA(folder, Lookup.folder);
    Settled = Lookup.found == RECORDED_ONE || (Lookup.found == RECORDED_NONE && FindUsualFolder(folder, 0)) ||
              AskForFolder(dialog, folder) == LOCATION_SETTLED;
    return Settled ? LOCATION_SETTLED : LOCATION_CANCELLED;
}
