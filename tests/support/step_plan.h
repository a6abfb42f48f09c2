// A plan for the transaction's step seam (file_steps/step_retries.h), for the
// tests that go through a patch step by step. It records every step the
// patch makes, in the order each is first tried, and can act at chosen ones:
// fail every try of the step with an error (a lock held for good, a full
// disk), end the process just before the step or just after it (as a power
// cut would), or call a function before it (the close box). Steps are
// counted from 1. The plan lives in the process that patches: the test
// itself, or a child that reads its plan from the command line or the
// environment and logs its steps to a file as it goes, so that even a child
// ended on the spot leaves its record.
#ifndef TESTS_SUPPORT_STEP_PLAN_H
#define TESTS_SUPPORT_STEP_PLAN_H

#include <windows.h>

#include <string>
#include <vector>

struct RecordedStep {
    int step;           // a TransactionStep
    int row;            // -1 for the copier's steps
    std::wstring path;  // the file acted on
    int tries;          // how often it was tried
    int succeeded;
};

enum StepAction {
    ACT_FAIL,          // every try fails with error
    ACT_KILL_BEFORE,   // the process ends before the first try
    ACT_KILL_AFTER,    // the process ends right after the step succeeded
    ACT_CALL_BEFORE,   // the plan's call runs before the first try
};
struct StepFault {
    int at;      // the step's number, from 1
    int action;  // StepAction
    DWORD error; // ACT_FAIL only
};

// The exit code of a process ended by the plan.
#define KILLED_BY_PLAN 0x5EA

// Installs the seam with these faults (count may be 0: only recording) and
// forgets what was recorded. call is run for ACT_CALL_BEFORE (NULL: none).
// logPath, when not NULL, receives one line per step as it is first tried:
// "<step>|<row>|<path in UTF-8>".
void StartStepPlan(const StepFault *faults, int count, void (*call)(void), const wchar_t *logPath);
// Removes the seam.
void StopStepPlan(void);
// What was recorded since StartStepPlan.
std::vector<RecordedStep> RecordedSteps(void);

// Parses "fail:<error>@<k>", "kill-before@<k>", "kill-after@<k>" and
// "call@<k>" rules joined by ";"; the number of faults, or -1 when a rule is
// malformed or there are more than capacity.
int ParseStepPlan(const char *text, StepFault *faults, int capacity);
// Reads a log written through StartStepPlan; 0 when it cannot be read.
int ReadStepLog(const std::wstring &logPath, std::vector<RecordedStep> *steps);

// A short name of a step for messages ("set-aside", "place", ...).
const char *StepName(int step);

#endif
