// MessageBoxW and SetDlgItemTextW over the installer's Shift-JIS texts,
// through the code page 932 boundary (sjis_text.h). Apart from the
// conversions themselves, which a program may need without any window:
// these bring in user32.
#ifndef WIN32_WINDOW_TEXT_H
#define WIN32_WINDOW_TEXT_H

#include <windows.h>

int SjisMessageBox(HWND owner, const char *text, const char *caption, UINT type);
BOOL SjisSetDlgItemText(HWND dialog, int id, const char *text);

#endif
