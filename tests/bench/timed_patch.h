// What the bench programs that run the real installer share: the marks that
// patch_timed.exe writes (tests/bench/patch_timed.cpp), and ending an
// installer once its completion message shows.
#ifndef TESTS_BENCH_TIMED_PATCH_H
#define TESTS_BENCH_TIMED_PATCH_H

#include <windows.h>

#include <string>

#include "tests/support/gui_driver.h"

// The time in ms (the performance counter's) of mark and row in the text of
// a marks file; 0 when it is not there.
double MarkMs(const std::string &marks, int mark, int row);

// Answers the completion message box, waits until the exit button can be
// pressed, presses it and waits for the installer to end. 1 when it ended
// with exit code 1.
int EndAfterCompletion(DrivenProcess *installer, HWND dialog, HWND box);

#endif
