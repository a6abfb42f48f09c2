// Entry point: the installer's start (installer_start.h) returns the
// dialog's end code, which is the process's exit code.
#include <windows.h>

#include "dialog/installer_start.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    return RunInstaller(instance);
}
