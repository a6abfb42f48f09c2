// Host links (see host_link.h). Wine runs a host program started through
// CreateProcess as it is; the Windows paths are turned into host paths with
// Wine's own kernel32 export, looked up at run time.
#include "tests/support/host_link.h"

#include <windows.h>

#include "tests/support/wide_text.h"

namespace {

typedef char *(CDECL *UnixFileName)(const wchar_t *path);

// The host path of a Windows path (of an entry that need not exist), in
// UTF-16 for the command line; empty when Wine cannot tell. Wine gives it in
// the host's UTF-8, from the process heap.
std::wstring HostPath(const std::string &path)
{
    static UnixFileName convert =
        (UnixFileName)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    if (convert == NULL)
        return std::wstring();
    char *host = convert(Wide(path).c_str());
    if (host == NULL)
        return std::wstring();
    wchar_t wide[4 * MAX_PATH];
    int length = MultiByteToWideChar(CP_UTF8, 0, host, -1, wide, 4 * MAX_PATH);
    HeapFree(GetProcessHeap(), 0, host);
    return length > 0 ? std::wstring(wide) : std::wstring();
}

// Starts a host program with these arguments; 1 when it started. Wine does
// not follow a host program to its end: the caller looks for its effect.
int RunHost(const char *program, const std::wstring &arguments)
{
    std::wstring wide = Wide(program) + L" " + arguments;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    std::wstring exe = L"Z:" + Wide(program);
    for (wchar_t &c : exe)
        if (c == L'/')
            c = L'\\';
    if (!CreateProcessW(exe.c_str(), &wide[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

// Quoted as Wine splits a command line into a host program's arguments.
std::wstring Quoted(const std::wstring &text)
{
    return L"\"" + text + L"\"";
}

// 1 once something is (present 1) or is no longer (0) at path, within 10 s.
int WaitFor(const std::string &path, int present)
{
    for (int waited = 0; waited < 10000; waited += 10) {
        if ((GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) == (present != 0))
            return 1;
        Sleep(10);
    }
    return 0;
}

}  // namespace

int MakeHostLink(const std::string &link, const std::string &target)
{
    std::wstring hostLink = HostPath(link), hostTarget = HostPath(target);
    if (hostLink.empty() || hostTarget.empty())
        return 0;
    if (!RunHost("/bin/ln", L"-s " + Quoted(hostTarget) + L" " + Quoted(hostLink)))
        return 0;
    // Through the link, what it points at shows once ln has run.
    return WaitFor(link, 1);
}

int RemoveHostLink(const std::string &link)
{
    std::wstring hostLink = HostPath(link);
    if (hostLink.empty())
        return 0;
    if (!RunHost("/bin/rm", L"-f " + Quoted(hostLink)))
        return 0;
    return WaitFor(link, 0);
}
