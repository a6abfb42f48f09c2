// The transaction's names (see transaction_names.h).
#include "transaction/transaction_names.h"

#include "payloads/resource_copier.h"
#include "win32/paths.h"

void NamesOf(int row, OurNames *names)
{
    // The table's names are far shorter than a path buffer.
    lstrcpynA(names->target, PayloadFileNames[row], MAX_PATH);
    JoinPath(names->staged, MAX_PATH, names->target, STAGED_SUFFIX);
    JoinPath(names->temporary, MAX_PATH, names->staged, TEMPORARY_SUFFIX);
    JoinPath(names->backup, MAX_PATH, names->target, BACKUP_SUFFIX);
    JoinPath(names->marker, MAX_PATH, names->target, ABSENT_SUFFIX);
}
