// Test wait bounds stretched for slow machines (see wait_scale.h).
#include "tests/support/wait_scale.h"

static DWORD WaitScale()
{
    char text[16];
    SetLastError(0);
    DWORD length = GetEnvironmentVariableA("TEST_WAIT_SCALE", text, sizeof(text) / sizeof(text[0]));
    if (length == 0 || length >= sizeof(text) / sizeof(text[0]))
        return 1;
    DWORD scale = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 1;
        scale = scale * 10 + (DWORD)(text[i] - '0');
        if (scale > 100)
            return 1;
    }
    return scale == 0 ? 1 : scale;
}

DWORD ScaledWaitMs(DWORD ms)
{
    static const DWORD scale = WaitScale();
    return ms * scale;
}
