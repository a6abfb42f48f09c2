// The fixture of the end-to-end tests: the real installer started as its
// own process and driven as a person would, with the default installation
// folder of the prefix moved out of the way for the test and put back after.
#ifndef TESTS_PATCH_INSTALLER_SESSION_H
#define TESTS_PATCH_INSTALLER_SESSION_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/gui_driver.h"
#include "tests/support/process_threads.h"
#include "tests/support/temp_folder.h"

// The default installation folder and the top folder of it that the tests
// make and remove (no trailing backslash).
extern const char DefaultRoot[];
extern const char DefaultFolder[];

// What a person sees of the dialog.
struct DialogView {
    std::string status;
    std::string file;
    int fixEnabled;
    int exitEnabled;
    int bar;  // -1: the bar did not answer
    std::string Text() const;
};
DialogView View(const char *status, const std::string &file, int fixEnabled, int exitEnabled, int bar);
DialogView IdleView();

// folder + name with one backslash between them, whether or not folder
// already ends in one (a drive root).
std::string JoinedPath(const std::string &folder, const char *name);

// Xvfb runs no window manager, and Wine's X11 driver waits up to 2 s for one
// to withdraw each window that it hides and has handed to a window manager
// (the dialog that EndDialog hides among them) before the hiding call
// returns. That wait is the X server's, not the installer's; to time the
// close box, or to end hundreds of installers, the windows of the program
// named are kept from a window manager by Wine's per-program setting, which
// nothing else in the prefix reads, for the life of this object.
class UnmanagedWindows {
public:
    explicit UnmanagedWindows(const char *exeName);
    ~UnmanagedWindows();
    int made = 0;

private:
    UnmanagedWindows(const UnmanagedWindows &) = delete;
    UnmanagedWindows &operator=(const UnmanagedWindows &) = delete;
    std::string key;
};

class InstallerSession : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The default folder holding older, longer payload files (and no
    // vomel.exe); remembers their bytes for ExpectOlderFilesKept.
    void MakeDefaultFolderWithOlderFiles();
    void ExpectOlderFilesKept();

    // Starts exe and waits for its dialog.
    void Launch(const std::string &exe);
    DialogView Current();
    // Waits until the dialog shows exactly this (generous timeout).
    void ExpectViewSoon(const DialogView &expected);
    // The next dialog-like window (message box, folder browser) owned by
    // the installer's dialog, other than except; NULL on timeout.
    HWND NextOwned(HWND except = NULL);
    // A message box owned by the dialog with this caption and text, an OK
    // button only, and icons icons (0: MB_OK alone; 1: a warning's).
    void ExpectMessageBox(HWND box, const char *caption, const char *text, int icons = 0);
    // Presses the box's (or browser's) button and waits until it is gone.
    // Every window the tests answer is gone before the next is looked for,
    // so a closing one is never taken for the next.
    void Answer(HWND window, int id);
    // Chooses folder in the browser and waits until the browser is gone.
    void ChooseFolder(HWND browser, const std::string &folder);
    // The folder prompt: checks it, answers OK, and gives the browser that
    // comes next after checking its title.
    void AnswerPrompt(HWND *browser);
    // From the fix button to the end with the payloads going into folder:
    // the completion message over a full bar, OK, then the done state. Every
    // state seen on the way must be one the patch sequence can show.
    void ExpectCompletion(const std::string &folder, const char *shotPrefix);
    // Both payload files in folder hold the embedded payloads byte for byte
    // (those of payloadDir, default the installer's own), and the folder
    // holds exactly listing.
    void ExpectPayloadsIn(const std::string &folder, const std::string &listing,
                          const std::string &payloadDir = std::string());
    // The failure message: caption "報告", an OK button and the error icon,
    // owned by the dialog; its first line "コピー失敗", its second path, and
    // every one of causes somewhere in the lines after. The text goes into
    // *text when asked for.
    void ExpectFailureBox(HWND box, const std::string &path, const std::vector<std::string> &causes,
                          std::string *text = NULL);
    // Waits until the copy of the file at path is under way (the file line
    // names it, the bar is past 0), checks it was caught in its first half,
    // then suspends the installer's threads started since threadsBefore
    // (the copier's worker), so the copy stands still there.
    void FreezeDuringCopyOf(const std::string &path, const std::vector<DWORD> &threadsBefore,
                            FrozenThreads *frozen);
    // The exit button ends the installer with 1.
    void ExitWithCode1();
    void Screenshot(HWND window, const char *name);

    DrivenProcess patch;
    HWND dialog = NULL;
    TempFolder workFolder{"patchcwd"};
    int savedDefaultRoot = 0;
    std::string olderArchive, olderSignature;
};

#endif
