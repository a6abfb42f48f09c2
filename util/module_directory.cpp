// GetModuleDirectory: the program's folder from GetCommandLineW, split with
// the double-byte-aware search so a program named 表.exe (trail byte 0x5C)
// is not cut in the middle of a character.
#include "util/module_directory.h"

#include <windows.h>

#include "util/dbcs_search.h"
#include "util/sjis_text.h"

void ModuleDirectoryFromCommandLine(const char *commandLine, char *buffer)
{
    const int bufferSize = MAX_PATH;
    buffer[0] = '\0';
    if (!commandLine)
        return;

    const char *start = commandLine;
    char end = ' ';
    if (*start == '"') {
        ++start;
        end = '"';
    }
    // Byte by byte is safe here: trail bytes are 0x40 or above, so neither the
    // quote nor the space can be the second half of a character.
    int length = 0;
    while (start[length] != '\0' && start[length] != end)
        ++length;
    // A path that does not fit is no path at all; a cut one would name some
    // other folder.
    if (length >= bufferSize)
        return;

    for (int i = 0; i < length; ++i)
        buffer[i] = start[i];
    buffer[length] = '\0';

    char *separator = FindLastCharDbcs(buffer, '\\');
    if (separator)
        wsprintfA(separator + 1, "");
}

void GetModuleDirectory(char *buffer)
{
    buffer[0] = '\0';
    // The program part of the wide command line, split by the same rule,
    // then brought into Shift-JIS and quoted for the split above. A path
    // that Shift-JIS cannot hold gives the empty string like one too long.
    const wchar_t *start = GetCommandLineW();
    wchar_t end = L' ';
    if (*start == L'"') {
        ++start;
        end = L'"';
    }
    wchar_t wide[MAX_PATH];
    int length = 0;
    while (start[length] != L'\0' && start[length] != end) {
        if (length >= MAX_PATH - 1)
            return;
        wide[length] = start[length];
        ++length;
    }
    wide[length] = L'\0';
    char quoted[MAX_PATH + 2];  // the quotes around at most 259 bytes
    if (!WideToSjis(wide, quoted + 1, MAX_PATH))
        return;
    quoted[0] = '"';
    lstrcatA(quoted, "\"");
    ModuleDirectoryFromCommandLine(quoted, buffer);
}
