// patch.exe's own start: the work of the C run-time's start-up that this
// program needs, and no more. Its two static objects are built in the order
// written, each registering its exit-time destruction as it is built;
// WinMain runs with its usual arguments; at its return the registered
// destructions run, last first, and the process ends with WinMain's code.
//
// The C run-time's start-up would also set up thread-local storage, apply
// pseudo-relocations of data imported from DLLs, install a handler that
// turns exceptions into signals, parse the command line into argv and set up
// the standard streams. This program uses none of them (no thread-local
// variable, no imported data, no signal, no argv, no stream), and they were
// a fifth of its own code and a quarter of its image's sections. The test
// programs, which use them, keep the run-time's start-up; this unit is
// linked into patch.exe alone.
#include <windows.h>

typedef void (*ExitFunction)(void);

// The list the linker gathers from every unit's static constructors: its
// first entry is the count, or -1 when the list ends at a NULL entry
// instead; they run from the last to the first, as the run-time runs them.
extern "C" ExitFunction __CTOR_LIST__[];

// The destructions of the static objects, and the frame registration of
// the compiler's own start-up object: a few, never more than these.
static ExitFunction ExitFunctions[16];
static int ExitCount = 0;

extern "C" int atexit(ExitFunction function)
{
    if (ExitCount >= (int)(sizeof(ExitFunctions) / sizeof(ExitFunctions[0])))
        return -1;
    ExitFunctions[ExitCount++] = function;
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// The command line after the program's own path (quoted, or up to the first
// space) and the spaces that follow it.
static LPSTR CommandTail(void)
{
    LPSTR at = GetCommandLineA();
    char end = ' ';
    if (*at == '"') {
        end = '"';
        ++at;
    }
    while (*at != '\0' && *at != end)
        ++at;
    if (*at == '"')
        ++at;
    while (*at == ' ' || *at == '\t')
        ++at;
    return at;
}

extern "C" void WINAPI ProgramStart(void)
{
    unsigned long count = (unsigned long)__CTOR_LIST__[0];
    if (count == (unsigned long)-1)
        for (count = 0; __CTOR_LIST__[count + 1] != NULL; ++count)
            ;
    for (unsigned long i = count; i >= 1; --i)
        __CTOR_LIST__[i]();
    STARTUPINFOA startup;
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    int code = WinMain(GetModuleHandleA(NULL), NULL, CommandTail(), show);
    while (ExitCount > 0)
        ExitFunctions[--ExitCount]();
    ExitProcess((UINT)code);
}
