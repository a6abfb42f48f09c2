// Window texts (see window_text.h).
#include "win32/window_text.h"

#include "win32/sjis_text.h"

// Message texts are at most this long (a failure message naming five paths
// is the longest); a longer one is cut rather than refused, as the user
// must still see it.
static const int MessageChars = 2048;

// A message text as wide, cut at MessageChars - 1 characters if need be.
static void MessageText(const char *text, wchar_t *wide)
{
    wide[0] = L'\0';
    if (text == NULL)
        return;
    if (MultiByteToWideChar(SJIS_CODE_PAGE, 0, text, -1, wide, MessageChars) > 0)
        return;
    int written = MultiByteToWideChar(SJIS_CODE_PAGE, 0, text, MessageChars - 1, wide, MessageChars - 1);
    wide[written > 0 ? written : 0] = L'\0';
}

int SjisMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    wchar_t wideText[MessageChars];
    wchar_t wideCaption[MAX_PATH];
    MessageText(text, wideText);
    SjisToWide(caption, wideCaption, MAX_PATH);
    return MessageBoxW(owner, wideText, wideCaption, type);
}

BOOL SjisSetDlgItemText(HWND dialog, int id, const char *text)
{
    wchar_t wide[MAX_PATH];
    SjisToWide(text, wide, MAX_PATH);
    return SetDlgItemTextW(dialog, id, wide);
}
