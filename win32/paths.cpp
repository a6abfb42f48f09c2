// Path building and comparison (see paths.h). The characters of a Shift-JIS
// path are told apart by its conversion through code page 932, which knows
// the same lead and trail bytes as the rest of the installer.
#include "win32/paths.h"

#include "win32/sjis_text.h"

int JoinPath(char *out, int outSize, const char *first, const char *second)
{
    if (lstrlenA(first) + lstrlenA(second) >= outSize)
        return 0;
    wsprintfA(out, "%s%s", first, second);
    return 1;
}

void EndWithBackslash(char *folder, int folderSize)
{
    WidePath wide(folder);
    int length = lstrlenW(wide.text);
    if (length > 0 && wide.text[length - 1] == L'\\')
        return;
    if (lstrlenA(folder) + 1 < folderSize)
        lstrcatA(folder, "\\");
}

int TrimBackslashes(wchar_t *path)
{
    int length = lstrlenW(path);
    while (length > 0 && path[length - 1] == L'\\')
        path[--length] = L'\0';
    return length;
}

int PathIsBelow(const wchar_t *path, const wchar_t *folder)
{
    int length = lstrlenW(folder);
    return length > 0 && lstrlenW(path) > length && path[length] == L'\\' &&
           CompareStringOrdinal(path, length, folder, length, TRUE) == CSTR_EQUAL;
}

int SamePath(const char *a, const char *b)
{
    WidePath wideA(a);
    WidePath wideB(b);
    if (wideA.text[0] == L'\0' || wideB.text[0] == L'\0')
        return 0;
    return CompareStringOrdinal(wideA.text, -1, wideB.text, -1, TRUE) == CSTR_EQUAL;
}
