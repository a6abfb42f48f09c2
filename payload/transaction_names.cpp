// The transaction's names (see transaction_names.h).
#include "payload/transaction_names.h"

#include "payload/resource_copier.h"

int NameWithSuffix(char *out, const char *base, const char *suffix)
{
    if (lstrlenA(base) + lstrlenA(suffix) >= MAX_PATH)
        return 0;
    lstrcpyA(out, base);
    lstrcatA(out, suffix);
    return 1;
}

void NamesOf(int row, OurNames *names)
{
    // The table's names are far shorter than a path buffer.
    lstrcpynA(names->target, PayloadFileNames[row], MAX_PATH);
    NameWithSuffix(names->staged, names->target, STAGED_SUFFIX);
    NameWithSuffix(names->temporary, names->staged, TEMPORARY_SUFFIX);
    NameWithSuffix(names->backup, names->target, BACKUP_SUFFIX);
    NameWithSuffix(names->marker, names->target, ABSENT_SUFFIX);
}
