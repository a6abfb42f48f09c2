// The installer's start (see installer_start.h).
//
// System DPI awareness, not per monitor: the dialog is sized once, when it
// is made, and does not rescale itself (WM_DPICHANGED) when moved to a
// screen of another scale; there Windows stretches it as before. Declared in
// code rather than in a manifest, which would be one more resource.
#include "dialog/installer_start.h"

#include "dialog/dll_search.h"
#include "dialog/patch_dialog.h"

SetProcessDpiAwareFunction DpiAwareSeam = NULL;

int DeclareDpiAware(void)
{
    SetProcessDpiAwareFunction declare = DpiAwareSeam;
    if (declare == NULL) {
        // user32 is imported, so it is mapped already: no load, and a handle
        // from GetModuleHandle is not released.
        HMODULE user = GetModuleHandleA("user32.dll");
        if (user != NULL)
            declare = (SetProcessDpiAwareFunction)(void *)GetProcAddress(user, "SetProcessDPIAware");
    }
    return declare != NULL && declare();
}

int RunInstaller(HINSTANCE instance)
{
    // Before anything else can load a DLL by name: the dialog's common
    // controls, the shell's folder browser and whatever they pull in. What
    // ran before this point (the static objects' construction) loads only by
    // full path.
    RestrictDllSearch();
    DeclareDpiAware();
    return RunPatchDialog(instance);
}
