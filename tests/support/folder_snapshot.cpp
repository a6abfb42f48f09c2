// Folder snapshots (see folder_snapshot.h).
#include "tests/support/folder_snapshot.h"

#include <windows.h>
#include <shlobj.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "win32/shell_folder.h"

static const char *const PayloadNames[] = {"system.xp3", "system.xp3.sig"};

const FolderStart FolderStarts[4] = {
    {"first install", 0, 0, 0},
    {"old pair", 1, 0, 0},
    {"read-only old pair", 1, 1, 0},
    {"old pair with VirtualStore copies", 1, 0, 1},
};

static void TakeFrom(const std::string &where, const char *key, Snapshot *snapshot)
{
    std::string listing = ListFolder(where);
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find(',', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string name = listing.substr(start, end - start);
        FileState state;
        ReadFileBytes(where + "\\" + name, &state.bytes);
        DWORD attributes = GetFileAttributesA((where + "\\" + name).c_str());
        state.readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        (*snapshot)[std::string(key) + "\\" + name] = state;
        start = end + 1;
    }
}

Snapshot TakeSnapshot(const std::string &folder, const std::string &mirror)
{
    Snapshot snapshot;
    TakeFrom(folder, "folder", &snapshot);
    TakeFrom(mirror, "mirror", &snapshot);
    return snapshot;
}

std::string Described(const Snapshot &snapshot)
{
    std::string text;
    for (const auto &entry : snapshot) {
        char size[32];
        wsprintfA(size, "%u", (unsigned)entry.second.bytes.size());
        text += (text.empty() ? "" : ", ") + entry.first + "(" + size + (entry.second.readOnly ? " ro" : "") +
                ": " + entry.second.bytes.substr(0, 12) + ")";
    }
    return text;
}

std::string GameView(const Snapshot &snapshot)
{
    std::string view;
    for (const char *name : PayloadNames) {
        auto found = snapshot.find(std::string("mirror\\") + name);
        if (found == snapshot.end())
            found = snapshot.find(std::string("folder\\") + name);
        view += (found == snapshot.end() ? std::string("(none)") : found->second.bytes) + "|";
    }
    return view;
}

std::string VirtualStoreMirrorOf(const std::string &folder)
{
    char local[MAX_PATH];
    if (!GetShellFolder(CSIDL_LOCAL_APPDATA, local))
        return std::string();
    return std::string(local) + "VirtualStore" + folder.substr(2);
}

std::string SnapshotKey(const std::string &path, const std::string &folder, const std::string &mirror)
{
    if (path.compare(0, mirror.size() + 1, mirror + "\\") == 0)
        return "mirror\\" + path.substr(mirror.size() + 1);
    if (path.compare(0, folder.size() + 1, folder + "\\") == 0)
        return "folder\\" + path.substr(folder.size() + 1);
    return path;
}

int LayFolderStart(const FolderStart &start, const std::string &folder, const std::string &mirror)
{
    if (!RemoveTree(folder) || !RemoveTree(mirror) || !MakeFolders(folder))
        return 0;
    if (!WriteFileBytes(folder + "\\vomel.exe", "MZ the game"))
        return 0;
    if (start.oldPair && (!WriteFileBytes(folder + "\\system.xp3", "XP3 old archive, another size") ||
                          !WriteFileBytes(folder + "\\system.xp3.sig", "old signature")))
        return 0;
    for (const char *name : PayloadNames)
        if (start.readOnly && !SetFileAttributesA((folder + "\\" + name).c_str(), FILE_ATTRIBUTE_READONLY))
            return 0;
    if (start.mirrorCopies &&
        (!MakeFolders(mirror) || !WriteFileBytes(mirror + "\\system.xp3", "XP3 stale copy") ||
         !WriteFileBytes(mirror + "\\system.xp3.sig", "stale signature") ||
         !WriteFileBytes(mirror + "\\savedata.dat", "the player's save")))
        return 0;
    return 1;
}

Snapshot PatchedSnapshot(const Snapshot &before, const std::string payloads[2])
{
    Snapshot after;
    for (const auto &entry : before) {
        int mirrorCopy = entry.first.compare(0, 7, "mirror\\") == 0 &&
                         (entry.first == "mirror\\system.xp3" || entry.first == "mirror\\system.xp3.sig");
        if (!mirrorCopy)
            after.insert(entry);
    }
    for (int row = 0; row < 2; ++row)
        after[std::string("folder\\") + PayloadNames[row]] = FileState{payloads[row], 0};
    return after;
}
