// The error of a platform call that failed. A few calls fail without setting
// one; the caller then names the error that its failure stands for.
#ifndef WIN32_LAST_ERROR_H
#define WIN32_LAST_ERROR_H

#include <windows.h>

// GetLastError, or fallback when the failing call left no code.
DWORD LastErrorOr(DWORD fallback);

#endif
