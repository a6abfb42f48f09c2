// How long a test waits for something that should happen in moments: the
// bound is only there so a broken program cannot hang a test, so on a slow
// machine it is stretched instead of failing the test. TEST_WAIT_SCALE, a
// whole number from 1 to 100 in the environment, multiplies every bound;
// scripts/i386-vm.sh sets it for its emulated CPU. Unset or malformed: 1.
#ifndef TESTS_SUPPORT_WAIT_SCALE_H
#define TESTS_SUPPORT_WAIT_SCALE_H

#include <windows.h>

DWORD ScaledWaitMs(DWORD ms);

#endif
