// Test tool for the fixtures that give the build's Wine prefix a drive of
// their own (scripts/wine-drive.sh). A drive that is only a link in the
// prefix's dosdevices folder opens by path, but a Wine session that was
// already running when the link appeared never counts it among its drives:
// its mount manager reads that folder once, when the session starts. The
// session's GetLogicalDrives() then lacks the letter, and so does the
// shell's folder browser, which lists the drives from it. This tool tells
// the running session's mount manager, the way Wine's own configuration
// program does when a drive is added or taken away.
//   wine_drive define LETTER UNIX-FOLDER [TYPE]   the letter is the folder, now,
//                                                 a drive of TYPE: hd (the
//                                                 default), network or cdrom
//   wine_drive remove LETTER                      the letter is no drive, now
// Exit code 0 only when the session shows the result. The mount manager
// keeps a drive's type in the prefix's registry (Software\Wine\Drives),
// where a session started later reads it again, and remove takes it out.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Wine's mount manager extension (its include/ddk/mountmgr.h, Wine 6 and
// later; older headers lack fs_type, serial, unix_dev and label_offset).
const DWORD DefineUnixDrive = CTL_CODE((ULONG)'m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

int Usage()
{
    fprintf(stderr, "usage: wine_drive define LETTER UNIX-FOLDER [hd|network|cdrom] | remove LETTER\n");
    return 2;
}

// The drive type named by a Wine drive type word (as in its registry key
// Software\Wine\Drives); 0 for a word it does not know.
UINT DriveTypeNamed(const char *name)
{
    const char *names[] = {"hd", "network", "cdrom"};
    const UINT types[] = {DRIVE_FIXED, DRIVE_REMOTE, DRIVE_CDROM};
    for (int i = 0; i < 3; ++i)
        if (!strcmp(name, names[i]))
            return types[i];
    return 0;
}

int Listed(char letter)
{
    return (GetLogicalDrives() >> (letter - 'a')) & 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || strlen(argv[2]) != 1)
        return Usage();
    const int define = !strcmp(argv[1], "define");
    if (define ? argc != 4 && argc != 5 : (strcmp(argv[1], "remove") != 0 || argc != 3))
        return Usage();
    const UINT type = argc == 5 ? DriveTypeNamed(argv[4]) : DRIVE_FIXED;
    if (define && type == 0)
        return Usage();
    const char letter = (char)(argv[2][0] | 0x20);
    if (letter < 'a' || letter > 'z')
        return Usage();

    std::vector<char> request(sizeof(UnixDrive));
    if (define) {
        request.insert(request.end(), argv[3], argv[3] + strlen(argv[3]) + 1);
    }
    UnixDrive *drive = (UnixDrive *)request.data();
    drive->size = (ULONG)request.size();
    drive->type = define ? type : DRIVE_NO_ROOT_DIR;
    drive->letter = (WCHAR)letter;
    drive->mountPointOffset = define ? (USHORT)sizeof(UnixDrive) : 0;

    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (manager == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "wine_drive: no mount manager, error %lu\n", GetLastError());
        return 1;
    }
    DWORD returned = 0;
    BOOL done = DeviceIoControl(manager, DefineUnixDrive, request.data(), (DWORD)request.size(), NULL, 0,
                                &returned, NULL);
    DWORD error = GetLastError();
    CloseHandle(manager);
    if (!done) {
        fprintf(stderr, "wine_drive: the mount manager refused %s %c:, error %lu\n", argv[1], letter, error);
        return 1;
    }

    char root[] = "?:\\";
    root[0] = (char)(letter - 0x20);
    const int listed = Listed(letter);
    const DWORD attributes = GetFileAttributesA(root);
    const int opens = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const UINT seen = GetDriveTypeA(root);
    if (define ? !(listed && opens && seen == type) : listed) {
        fprintf(stderr, "wine_drive: after %s, %s is %slisted among the session's drives, %s, of type %u\n", argv[1],
                root, listed ? "" : "not ", opens ? "opens" : "does not open", seen);
        return 1;
    }
    return 0;
}
