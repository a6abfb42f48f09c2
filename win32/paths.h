// Paths as the installer builds and compares them, each way written once: a
// Shift-JIS path joined from two pieces into a fixed buffer, a folder made to
// end in one backslash, the backslashes at the end of a UTF-16 path trimmed,
// a path below a folder, and two paths compared as the file system compares
// names.
#ifndef WIN32_PATHS_H
#define WIN32_PATHS_H

#include <windows.h>

// first followed by second into out (outSize bytes); 0, with out left as it
// was, when the result would not fit.
int JoinPath(char *out, int outSize, const char *first, const char *second);

// Appends one backslash to folder unless its last character is one, when it
// fits in folderSize bytes. The last character decides, not the last byte:
// the trail byte 0x5C of a two-byte character at the end (ソ, 表, 能) is no
// separator, so such a folder gets its backslash.
void EndWithBackslash(char *folder, int folderSize);

// Removes every backslash at the end of path ("C:\" becomes "C:"); returns
// the length left.
int TrimBackslashes(wchar_t *path);
// 1 when path begins with folder (no backslash at its end) and a backslash,
// the letters in any case: path lies below folder.
int PathIsBelow(const wchar_t *path, const wchar_t *folder);

// 1 when the two paths are the same text but for the case of letters, as
// the file system compares names (ordinal, not by language rules, so the
// bytes of a two-byte character are never folded on their own). A path that
// cannot be converted to UTF-16 is the same as no other.
int SamePath(const char *a, const char *b);

#endif
