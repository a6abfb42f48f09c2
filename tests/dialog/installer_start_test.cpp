// The installer's start (RunInstaller) run in this process, with the dialog
// made from the installer's own template: the DPI declaration is made once
// and before the dialog exists (Windows takes one made after the first
// window too late), and a refused one does not keep the dialog from
// showing. Wine takes every
// process as DPI-aware and scales nothing, so the declaration's effect
// cannot be seen here; the seam records the call in order with the creation
// of the dialog window (a CBT hook on this thread), and the exit button,
// pressed from another thread, ends the dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialog/installer_start.h"
#include "tests/support/gui_driver.h"

namespace {

// What happened on this thread, in order.
std::string Events;

// Answers as a system that refuses the declaration would: the dialog must
// show all the same.
BOOL WINAPI RecordDeclaration(void)
{
    Events += "SetProcessDPIAware;";
    return FALSE;
}

LRESULT CALLBACK RecordDialogCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA *creation = (const CBT_CREATEWNDA *)lParam;
        char name[64];
        if (!(creation->lpcs->style & WS_CHILD) && GetClassNameA((HWND)wParam, name, sizeof(name)) > 0 &&
            lstrcmpA(name, "#32770") == 0)
            Events += "dialog;";
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

// Presses the exit button of the dialog "Ozk" of this process once it shows.
DWORD WINAPI PressExitWhenShown(LPVOID parameter)
{
    (void)parameter;
    HWND dialog = WaitForProcessWindow(GetCurrentProcessId(), "#32770", "Ozk");
    return dialog != NULL && PressButton(dialog, IDCANCEL);
}

// One start per process: the patch sequence, once ended, stays ended.
TEST(InstallerStart, DeclaresDpiAwarenessOnceBeforeTheDialog)
{
    DpiAwareSeam = RecordDeclaration;
    HHOOK hook = SetWindowsHookExA(WH_CBT, RecordDialogCreation, NULL, GetCurrentThreadId());
    ASSERT_TRUE(hook != NULL) << "error " << GetLastError();
    HANDLE presser = CreateThread(NULL, 0, PressExitWhenShown, NULL, 0, NULL);
    ASSERT_TRUE(presser != NULL) << "error " << GetLastError();

    int code = RunInstaller(GetModuleHandleA(NULL));

    DpiAwareSeam = NULL;
    UnhookWindowsHookEx(hook);
    DWORD pressed = 0;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(presser, GuiWaitMs));
    EXPECT_TRUE(GetExitCodeThread(presser, &pressed)) << "error " << GetLastError();
    CloseHandle(presser);
    EXPECT_EQ(1u, pressed) << "the dialog did not show, or its exit button could not be pressed";
    EXPECT_EQ(1, code) << "the dialog's end code";
    EXPECT_EQ("SetProcessDPIAware;dialog;", Events);
}

// The real look-up, without the seam: user32 has SetProcessDPIAware under
// exactly that name (GetProcAddress is case-sensitive), and it succeeds.
TEST(InstallerStart, FindsAndCallsSetProcessDpiAwareInUser32)
{
    ASSERT_TRUE(DpiAwareSeam == NULL);
    SetLastError(0);
    EXPECT_EQ(1, DeclareDpiAware()) << "error " << GetLastError();
}

}  // namespace
