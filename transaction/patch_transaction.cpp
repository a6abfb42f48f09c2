// The patch transaction's own record (see patch_transaction.h): its failure
// as told, the names of files as messages show them, its folders.
#include "transaction/patch_transaction.h"

#include "transaction/transaction_names.h"
#include "win32/paths.h"

void NoteFailure(TransactionFailure *failure, DWORD error, const char *path)
{
    failure->error = error;
    lstrcpynA(failure->path, path, MAX_PATH);
}

void ShownName(char *out, const char *where, const char *name)
{
    if (!JoinPath(out, MAX_PATH, where, name))
        lstrcpynA(out, where, MAX_PATH);
}

void CloseTransaction(PatchTransaction *transaction)
{
    CloseStepFolder(&transaction->folder);
    CloseStepFolder(&transaction->mirror);
}

const StepFolder *StagingFolder(const PatchTransaction *transaction)
{
    return &transaction->folder;
}

const char *StagedName(int row)
{
    static OurNames names[PAYLOAD_COUNT];
    NamesOf(row, &names[row]);
    return names[row].staged;
}

