// Temporary folders for the tests (see temp_folder.h).
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <cstdio>

#include "tests/support/wide_text.h"

static LONG folderCounter = 0;

TempFolder::TempFolder(const char *tag)
{
    wchar_t wideBase[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, wideBase);
    std::string base = n == 0 || n >= MAX_PATH ? std::string("C:\\") : Sjis(wideBase);
    char name[MAX_PATH];
    snprintf(name, sizeof(name), "%s%s-%lu-%ld", base.c_str(), tag, GetCurrentProcessId(),
             InterlockedIncrement(&folderCounter));
    path = name;
    RemoveTree(path);
    CreateDirectoryW(Wide(path).c_str(), NULL);
}

TempFolder TempFolder::At(const std::string &where)
{
    TempFolder folder{Unmade()};
    folder.path = where;
    MakeFolders(where);
    return folder;
}

TempFolder::TempFolder(TempFolder &&other) : path(other.path)
{
    other.path.clear();
}

TempFolder::~TempFolder()
{
    if (!path.empty())
        RemoveTree(path);
}

// Wide all the way down, so that a name Shift-JIS cannot hold (which some
// tests make on purpose) goes too.
int RemoveTreeWide(const std::wstring &path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 1;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(path.c_str()) != 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name != L"." && name != L"..")
                RemoveTreeWide(path + L"\\" + name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    return RemoveDirectoryW(path.c_str()) != 0;
}

int RemoveTree(const std::string &path)
{
    return RemoveTreeWide(Wide(path));
}

int MakeFolders(const std::string &path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            // Skip a 0x5C that is the trail byte of a Shift-JIS character.
            size_t j = 0;
            bool trail = false;
            while (j < i) {
                unsigned char c = (unsigned char)path[j];
                bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
                if (lead && j + 1 < path.size()) {
                    if (j + 1 == i) { trail = true; break; }
                    j += 2;
                } else {
                    j += 1;
                }
            }
            if (trail)
                continue;
            CreateDirectoryW(Wide(path.substr(0, i)).c_str(), NULL);
        }
    }
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
