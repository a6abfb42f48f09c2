// Code page 932 conversions (see sjis_text.h).
#include "win32/sjis_text.h"

int SjisToWide(const char *text, wchar_t *wide, int wideCount)
{
    if (wideCount <= 0)
        return 0;
    int written = MultiByteToWideChar(SJIS_CODE_PAGE, 0, text, -1, wide, wideCount);
    if (written <= 0) {
        wide[0] = L'\0';
        return 0;
    }
    return 1;
}

int WideToSjis(const wchar_t *wide, char *text, int textSize)
{
    if (textSize <= 0)
        return 0;
    // Without WC_NO_BEST_FIT_CHARS an accented letter would quietly become
    // its plain twin, a path to a different folder that may even exist.
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(SJIS_CODE_PAGE, WC_NO_BEST_FIT_CHARS, wide, -1, text, textSize, NULL,
                                      &usedDefault);
    if (written <= 0 || usedDefault) {
        text[0] = '\0';
        return 0;
    }
    return 1;
}

void WideToSjisLossy(const wchar_t *wide, char *text, int textSize)
{
    if (textSize <= 0)
        return;
    text[0] = '\0';
    int length = lstrlenW(wide);
    // Shorten by whole characters until it fits: never half a two-byte
    // character at the end.
    while (length > 0) {
        int written = WideCharToMultiByte(SJIS_CODE_PAGE, 0, wide, length, text, textSize - 1, NULL, NULL);
        if (written > 0) {
            text[written] = '\0';
            return;
        }
        --length;
    }
}

wchar_t *SjisToWideAlloc(const char *text, int length)
{
    if (text == NULL)
        return NULL;
    int count = MultiByteToWideChar(SJIS_CODE_PAGE, 0, text, length, NULL, 0);
    if (count <= 0)
        return NULL;
    wchar_t *wide = (wchar_t *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (SIZE_T)count * sizeof(wchar_t));
    if (wide != NULL)
        MultiByteToWideChar(SJIS_CODE_PAGE, 0, text, length, wide, count);
    return wide;
}
