// The tests' side of the code page 932 boundary: their texts and paths are
// Shift-JIS like the installer's, and they reach the platform through the W
// calls with these conversions, so the same test reads and writes the same
// Japanese names whatever the prefix's code page (932 or 1252).
#ifndef TESTS_SUPPORT_WIDE_TEXT_H
#define TESTS_SUPPORT_WIDE_TEXT_H

#include <string>

// Shift-JIS to UTF-16 and back with code page 932, of any length. Sjis gives
// "?" for a character Shift-JIS has no code for.
std::wstring Wide(const std::string &sjis);
std::string Sjis(const std::wstring &wide);

#endif
