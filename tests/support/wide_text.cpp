#include "tests/support/wide_text.h"

#include <windows.h>

std::wstring Wide(const std::string &sjis)
{
    if (sjis.empty())
        return std::wstring();
    int count = MultiByteToWideChar(932, 0, sjis.data(), (int)sjis.size(), NULL, 0);
    std::wstring wide((size_t)(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(932, 0, sjis.data(), (int)sjis.size(), &wide[0], count);
    return wide;
}

std::string Sjis(const std::wstring &wide)
{
    if (wide.empty())
        return std::string();
    int count = WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    std::string sjis((size_t)(count > 0 ? count : 0), '\0');
    if (count > 0)
        WideCharToMultiByte(932, 0, wide.data(), (int)wide.size(), &sjis[0], count, NULL, NULL);
    return sjis;
}
