// The second process of the step sweep: patches the folder of its first
// argument as the installer does (tests/transaction/patch_driver.h) under the
// step plan of its second (tests/support/step_plan.h), so that the plan can
// end it on the spot before or after any step. Exit code 0 when the patch
// completed, 1 when it failed, KILLED_BY_PLAN when the plan ended it, 2 for
// a malformed plan.
#include <windows.h>

#include "tests/support/step_plan.h"
#include "tests/transaction/patch_driver.h"

int main(int argc, char **argv)
{
    StepFault faults[4];
    int count = argc == 3 ? ParseStepPlan(argv[2], faults, 4) : -1;
    if (count < 0)
        return 2;
    StartStepPlan(faults, count, NULL, NULL);
    TransactionFailure failure;
    return DrivePatch(argv[1], &failure) ? 0 : 1;
}
