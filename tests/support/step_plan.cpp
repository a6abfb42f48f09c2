// The step plan (see step_plan.h). The hook is called on the copier's and
// the transaction's workers, which never run at once; the record is guarded
// all the same, since a test may read it while a worker still ends.
#include "tests/support/step_plan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_steps/file_steps.h"

namespace {

CRITICAL_SECTION Guard;
int GuardMade = 0;
std::vector<RecordedStep> Steps;
StepFault Faults[8];
int FaultCount = 0;
void (*Call)(void) = NULL;
HANDLE Log = INVALID_HANDLE_VALUE;

const StepFault *FaultAt(int number)
{
    for (int i = 0; i < FaultCount; ++i)
        if (Faults[i].at == number)
            return &Faults[i];
    return NULL;
}

void WriteLogLine(const RecordedStep &step)
{
    if (Log == INVALID_HANDLE_VALUE)
        return;
    char path[4 * MAX_PATH];
    int length = WideCharToMultiByte(CP_UTF8, 0, step.path.c_str(), -1, path, sizeof(path), NULL, NULL);
    if (length == 0)
        path[0] = '\0';
    char line[sizeof(path) + 32];
    int n = wsprintfA(line, "%d|%d|", step.step, step.row);
    lstrcpynA(line + n, path, (int)sizeof(line) - n - 1);
    lstrcatA(line, "\n");
    DWORD written = 0;
    WriteFile(Log, line, (DWORD)lstrlenA(line), &written, NULL);
    FlushFileBuffers(Log);
}

DWORD PlanHook(int step, int row, const wchar_t *path, int tries)
{
    EnterCriticalSection(&Guard);
    if (tries == 1) {
        RecordedStep recorded = {step, row, path, 0, 0};
        Steps.push_back(recorded);
        WriteLogLine(recorded);
    }
    int number = (int)Steps.size();
    if (tries > 0)
        Steps.back().tries = tries;
    else
        Steps.back().succeeded = 1;
    const StepFault *fault = FaultAt(number);
    LeaveCriticalSection(&Guard);
    if (fault == NULL)
        return ERROR_SUCCESS;
    if (tries == 0) {
        if (fault->action == ACT_KILL_AFTER)
            TerminateProcess(GetCurrentProcess(), KILLED_BY_PLAN);
        return ERROR_SUCCESS;
    }
    switch (fault->action) {
    case ACT_FAIL:
        return fault->error;
    case ACT_KILL_BEFORE:
        TerminateProcess(GetCurrentProcess(), KILLED_BY_PLAN);
        break;
    case ACT_CALL_BEFORE:
        if (tries == 1 && Call != NULL)
            Call();
        break;
    }
    return ERROR_SUCCESS;
}

}  // namespace

void StartStepPlan(const StepFault *faults, int count, void (*call)(void), const wchar_t *logPath)
{
    if (!GuardMade) {
        InitializeCriticalSection(&Guard);
        GuardMade = 1;
    }
    StopStepPlan();
    EnterCriticalSection(&Guard);
    Steps.clear();
    FaultCount = 0;
    for (int i = 0; i < count && i < (int)(sizeof(Faults) / sizeof(Faults[0])); ++i)
        Faults[FaultCount++] = faults[i];
    Call = call;
    if (logPath != NULL)
        Log = CreateFileW(logPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    LeaveCriticalSection(&Guard);
    TransactionHook = PlanHook;
}

void StopStepPlan(void)
{
    TransactionHook = NULL;
    if (!GuardMade)
        return;
    EnterCriticalSection(&Guard);
    if (Log != INVALID_HANDLE_VALUE)
        CloseHandle(Log);
    Log = INVALID_HANDLE_VALUE;
    LeaveCriticalSection(&Guard);
}

std::vector<RecordedStep> RecordedSteps(void)
{
    if (!GuardMade)
        return std::vector<RecordedStep>();
    EnterCriticalSection(&Guard);
    std::vector<RecordedStep> copy = Steps;
    LeaveCriticalSection(&Guard);
    return copy;
}

int ParseStepPlan(const char *text, StepFault *faults, int capacity)
{
    int count = 0;
    const char *rule = text;
    while (*rule != '\0') {
        const char *end = strchr(rule, ';');
        size_t length = end != NULL ? (size_t)(end - rule) : strlen(rule);
        char one[64];
        if (length == 0 || length >= sizeof(one) || count >= capacity)
            return -1;
        memcpy(one, rule, length);
        one[length] = '\0';
        char *at = strchr(one, '@');
        if (at == NULL)
            return -1;
        *at = '\0';
        StepFault fault = {atoi(at + 1), ACT_FAIL, ERROR_SUCCESS};
        if (strncmp(one, "fail:", 5) == 0)
            fault.error = (DWORD)strtoul(one + 5, NULL, 0);
        else if (strcmp(one, "kill-before") == 0)
            fault.action = ACT_KILL_BEFORE;
        else if (strcmp(one, "kill-after") == 0)
            fault.action = ACT_KILL_AFTER;
        else if (strcmp(one, "call") == 0)
            fault.action = ACT_CALL_BEFORE;
        else
            return -1;
        if (fault.at < 1)
            return -1;
        faults[count++] = fault;
        rule += length;
        if (*rule == ';')
            ++rule;
    }
    return count;
}

int ReadStepLog(const std::wstring &logPath, std::vector<RecordedStep> *steps)
{
    steps->clear();
    FILE *file = _wfopen(logPath.c_str(), L"rb");
    if (file == NULL)
        return 0;
    char line[4 * MAX_PATH + 32];
    while (fgets(line, sizeof(line), file) != NULL) {
        size_t length = strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        char *first = strchr(line, '|');
        char *second = first != NULL ? strchr(first + 1, '|') : NULL;
        if (second == NULL)
            continue;
        wchar_t path[MAX_PATH];
        if (MultiByteToWideChar(CP_UTF8, 0, second + 1, -1, path, MAX_PATH) == 0)
            path[0] = L'\0';
        RecordedStep step = {atoi(line), atoi(first + 1), path, 0, 0};
        steps->push_back(step);
    }
    fclose(file);
    return 1;
}

const char *StepName(int step)
{
    static const char *const names[] = {"check",      "stage", "staged",  "mirror-aside",   "set-aside",
                                        "mark-absent", "place", "restore", "mirror-restore", "remove"};
    return step >= 0 && step < (int)(sizeof(names) / sizeof(names[0])) ? names[step] : "?";
}
