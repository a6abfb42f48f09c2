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

void NamesOf(const char *target, const char *staged, const char *mirror, OurNames *names)
{
    NameWithSuffix(names->temporary, staged, TEMPORARY_SUFFIX);
    NameWithSuffix(names->backup, target, BACKUP_SUFFIX);
    NameWithSuffix(names->marker, target, ABSENT_SUFFIX);
    names->mirrorBackup[0] = '\0';
    if (mirror[0] != '\0')
        NameWithSuffix(names->mirrorBackup, mirror, BACKUP_SUFFIX);
}
