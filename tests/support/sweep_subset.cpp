// The sweeps' stratified subset (see sweep_subset.h).
#include "tests/support/sweep_subset.h"

#include <windows.h>

int SweepSubsetOn()
{
    char text[8];
    DWORD length = GetEnvironmentVariableA("SWEEP_SUBSET", text, sizeof(text) / sizeof(text[0]));
    if (length == 0 || length >= sizeof(text) / sizeof(text[0]))
        return 0;
    return lstrcmpA(text, "1") == 0;
}
