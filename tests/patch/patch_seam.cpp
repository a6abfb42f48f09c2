// The installer with a seam into its transaction, for the tests that must
// fail or stop a patch at one exact step instead of hoping to catch it there.
// PATCH_SEAM in the environment lists rules "step:row:action" separated by
// ";": step is check, aside, place or restore (the transaction's steps),
// row 0 or 1, and action either "kill" (the process ends on the spot, as a
// power cut would end it) or a Win32 error code, decimal or 0x hex, that
// every attempt of the step fails with (0: the step runs as usual). When
// PATCH_SEAM_SIGNAL names a semaphore, it is released once every time a
// rule applies, so a test knows how often a step has been tried (between
// the second try and the third, the step waits).
//
// PATCH_STEP_PLAN and PATCH_STEP_LOG instead put the patch under a step plan
// (tests/support/step_plan.h): PATCH_STEP_LOG names the file that records
// every step as it is first tried, and PATCH_STEP_PLAN's "call@k" presses the
// close box right before step k, returning once the dialog has taken the
// request, so the close arrives at exactly that step. With PATCH_STEP_GATE
// naming a gate, "call@k" instead stops the patch right before step k: it
// sets the event "<gate>-reached" and waits for "<gate>-go".
//
// LOOKUP_STALL names an event: the look-up of the folders Windows records
// sets it at its first look at a path on disk and never comes back from
// that look, as a call held up by a drive that does not answer would not.
//
// Without any of these it is the installer as shipped, only with a 64 MiB
// signature payload (patch_sweep.exe, built from this same source, has the
// installer's own payloads).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog/installer_start.h"
#include "dialog/worker_reports.h"
#include "file_steps/step_retries.h"
#include "game_folder/recorded_folders.h"
#include "tests/support/step_plan.h"
#include "tests/support/wait_scale.h"
#include "transaction/patch_transaction.h"

namespace {

struct SeamRule {
    int step;
    int row;
    int kill;
    DWORD error;
};
SeamRule Rules[8];
int RuleCount = 0;
HANDLE Signal = NULL;

// The exit code of a process ended by a "kill" rule.
const UINT KilledBySeam = 0x5EA;

DWORD SeamHook(int step, int row, const wchar_t *path, int tries)
{
    (void)path;
    if (tries == 0)
        return ERROR_SUCCESS;
    for (int i = 0; i < RuleCount; ++i) {
        if (Rules[i].step != step || Rules[i].row != row)
            continue;
        if (Signal != NULL)
            ReleaseSemaphore(Signal, 1, NULL);
        if (Rules[i].kill)
            TerminateProcess(GetCurrentProcess(), KilledBySeam);
        return Rules[i].error;
    }
    return ERROR_SUCCESS;
}

int StepNamed(const char *name)
{
    const char *names[] = {"check", "aside", "place", "restore"};
    const int steps[] = {STEP_CHECK_TARGET, STEP_SET_ASIDE, STEP_PLACE, STEP_RESTORE};
    for (int i = 0; i < (int)(sizeof(steps) / sizeof(steps[0])); ++i)
        if (strcmp(name, names[i]) == 0)
            return steps[i];
    return -1;
}

void ParseRules(char *text)
{
    for (char *rule = strtok(text, ";"); rule != NULL && RuleCount < 8; rule = strtok(NULL, ";")) {
        char step[16] = "";
        char action[32] = "";
        int row = -1;
        if (sscanf(rule, "%15[a-z]:%d:%31s", step, &row, action) != 3 || StepNamed(step) < 0)
            continue;
        SeamRule &added = Rules[RuleCount++];
        added.step = StepNamed(step);
        added.row = row;
        added.kill = strcmp(action, "kill") == 0;
        added.error = added.kill ? ERROR_SUCCESS : (DWORD)strtoul(action, NULL, 0);
    }
}

// The close box as its click sends it, from the worker that is about to make
// a step; the dialog's thread takes it while this one waits, and the first
// thing it does is to cancel the transaction.
void PressCloseBox(void)
{
    PostMessageA(PatchDialogWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    DWORD start = GetTickCount();
    while (!TransactionCancelled() && GetTickCount() - start < ScaledWaitMs(10000))
        Sleep(1);
}

// The gate of PATCH_STEP_GATE, opened once.
char Gate[64] = "";

void PassGate(void)
{
    char name[96];
    wsprintfA(name, "%s-reached", Gate);
    HANDLE reached = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    wsprintfA(name, "%s-go", Gate);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (reached != NULL)
        SetEvent(reached);
    if (go != NULL)
        WaitForSingleObject(go, ScaledWaitMs(60000));
    if (reached != NULL)
        CloseHandle(reached);
    if (go != NULL)
        CloseHandle(go);
}

// 1 when the step plan took the patch.
int StartPlanFromEnvironment(void)
{
    char plan[256] = "";
    wchar_t log[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableA("PATCH_STEP_PLAN", plan, sizeof(plan));
    if (n >= sizeof(plan))
        return 0;
    DWORD m = GetEnvironmentVariableW(L"PATCH_STEP_LOG", log, MAX_PATH);
    if (m >= MAX_PATH || (n == 0 && m == 0))
        return 0;
    StepFault faults[8];
    int count = ParseStepPlan(plan, faults, 8);
    if (count < 0)
        return 0;
    DWORD g = GetEnvironmentVariableA("PATCH_STEP_GATE", Gate, sizeof(Gate));
    if (g >= sizeof(Gate))
        Gate[0] = '\0';
    StartStepPlan(faults, count, Gate[0] != '\0' ? PassGate : PressCloseBox, m > 0 ? log : NULL);
    return 1;
}

// The event of LOOKUP_STALL.
HANDLE LookupStalled = NULL;

int StallLookup(const wchar_t *path)
{
    (void)path;
    SetEvent(LookupStalled);
    Sleep(INFINITE);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    (void)previous;
    (void)commandLine;
    (void)showCommand;
    // Only kernel32 is called before the installer's start restricts the
    // DLL search.
    char stall[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("LOOKUP_STALL", stall, sizeof(stall));
    if (length > 0 && length < sizeof(stall)) {
        LookupStalled = OpenEventA(EVENT_MODIFY_STATE, FALSE, stall);
        RecordProbeSeam = StallLookup;
    }
    if (StartPlanFromEnvironment())
        return RunInstaller(instance);
    char rules[512];
    DWORD n = GetEnvironmentVariableA("PATCH_SEAM", rules, sizeof(rules));
    if (n > 0 && n < sizeof(rules)) {
        ParseRules(rules);
        TransactionHook = SeamHook;
        char signal[MAX_PATH];
        n = GetEnvironmentVariableA("PATCH_SEAM_SIGNAL", signal, sizeof(signal));
        if (n > 0 && n < sizeof(signal))
            Signal = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, signal);
    }
    return RunInstaller(instance);
}
