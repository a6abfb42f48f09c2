// LastErrorOr (see last_error.h).
#include "win32/last_error.h"

DWORD LastErrorOr(DWORD fallback)
{
    DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : fallback;
}
