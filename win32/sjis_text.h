// The boundary between the program's Shift-JIS text and the platform's
// UTF-16 calls. Everything inside is Shift-JIS in fixed buffers; only where
// a text or path is handed to the platform, or comes back from it, is it
// converted, always with code page 932 named explicitly. The ANSI calls
// would use the system's code page instead, which is 932 only on a Japanese
// system with default settings: on any other language setting, or with the
// UTF-8 option, every Japanese text would come out garbled and every
// Japanese path would name nothing.
#ifndef WIN32_SJIS_TEXT_H
#define WIN32_SJIS_TEXT_H

#include <windows.h>

#define SJIS_CODE_PAGE 932

// Converts the NUL-terminated Shift-JIS text into wide (wideCount
// characters, terminator included). 1 on success; 0 when it does not fit,
// and wide then holds the empty string (when wideCount > 0).
int SjisToWide(const char *text, wchar_t *wide, int wideCount);

// Converts the NUL-terminated wide text into Shift-JIS (textSize bytes,
// terminator included). 0 when it does not fit or holds a character that
// code page 932 has no code for: no look-alike is put in its place and no
// "?" either, so a path never silently names another file. text then holds
// the empty string (when textSize > 0).
int WideToSjis(const wchar_t *wide, char *text, int textSize);

// As WideToSjis for text the user only reads: a character outside 932
// becomes its nearest look-alike or "?", and a text that does not fit is
// cut at a character boundary.
void WideToSjisLossy(const wchar_t *wide, char *text, int textSize);

// length bytes of Shift-JIS (-1: up to and including the terminator) as a
// new wide string from the process heap, freed by the caller with HeapFree;
// NULL for a NULL text or when memory is short.
wchar_t *SjisToWideAlloc(const char *text, int length);

// A Shift-JIS path as the wide path the platform's W calls take. A path of
// at most 259 bytes always fits; one of 260 characters or more comes out
// empty, which the platform refuses as a name, so a call made with it fails
// instead of acting on a cut path.
struct WidePath {
    wchar_t text[MAX_PATH];
    explicit WidePath(const char *path) { SjisToWide(path, text, MAX_PATH); }
};

#endif
