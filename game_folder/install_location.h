// Settling the installation folder: where the fix button's patch goes.
// The game is looked for in this order, and the first that applies decides:
//   1. the usual folders (the fixed default, then INSTALL_SUBFOLDER below
//      the 32-bit Program Files folder, then below the Program Files
//      folder), the first that holds the game's program;
//   2. the folders Windows records for the game (recorded_folders.h), when
//      exactly one folder holding the program comes out of them;
//   3. the first usual folder that exists, program or not;
//   4. otherwise, or when step 2 found two or more copies, the user is
//      asked and picks the folder in the folder browser: two installed
//      copies are never chosen between.
// Step 2 reads every shortcut of the Start menu and may take a moment, so
// it runs on a worker thread and its end is reported through a callback,
// as the copier's and the transaction's are. Once settled, the folder is
// kept for later presses of the fix button while it exists.
#ifndef GAME_FOLDER_INSTALL_LOCATION_H
#define GAME_FOLDER_INSTALL_LOCATION_H

#include <windows.h>

// What settling the folder came to.
#define LOCATION_CANCELLED 0  // the user cancelled the browser, or the look-up was cancelled
#define LOCATION_SETTLED 1    // the folder is settled
#define LOCATION_LOOKING 2    // step 2 runs on the worker; see FinishInstallLocation

// Called once on the look-up's worker when it has ended, as its last act;
// the result is ignored.
typedef int (*LookupEndCallback)(void);

// On the dialog thread, when the fix button is pressed. folder (260 bytes)
// is the installation folder buffer. LOCATION_SETTLED when folder holds the
// folder kept from before or the one step 1 found. Otherwise starts step 2
// on a worker and gives LOCATION_LOOKING: callback will be called there (on
// the calling thread, later, when no worker can be started), and
// FinishInstallLocation then takes over.
int SettleInstallLocation(char *folder, LookupEndCallback callback);

// On the dialog thread, after the look-up's callback: joins the worker and
// settles folder from its result, steps 3 and 4. LOCATION_SETTLED, or
// LOCATION_CANCELLED when the user cancelled the browser (folder then holds
// what the browser left in it, and the next press starts over) or the
// look-up was cancelled.
int FinishInstallLocation(HWND dialog, char *folder);

// The close box: a look-up under way ends at its next shortcut, folder or
// registry entry. Its callback still comes, and FinishInstallLocation then
// gives LOCATION_CANCELLED without asking, whatever the look-up had found;
// the dialog need not wait for it, since the look-up only reads.
void CancelInstallLocationLookup(void);
// At the end of the program: cancels a look-up still running and joins it,
// waiting a moment at most; one still held up in a slow call is left to the
// process's exit.
void StopInstallLocationLookup(void);

#endif
