// The state of a game folder and of its VirtualStore mirror as the step-by-
// step tests compare them: every file with its bytes and its read-only bit,
// so "the old pair exactly" and "nothing of ours left" are one comparison.
// Also the kinds of folder those tests start a patch in.
#ifndef TESTS_SUPPORT_FOLDER_SNAPSHOT_H
#define TESTS_SUPPORT_FOLDER_SNAPSHOT_H

#include <map>
#include <string>

struct FileState {
    std::string bytes;
    int readOnly;
    bool operator==(const FileState &other) const { return bytes == other.bytes && readOnly == other.readOnly; }
};
// "folder\<name>" and "mirror\<name>" to what is there.
typedef std::map<std::string, FileState> Snapshot;

// folder and mirror: Shift-JIS paths without a trailing backslash; a mirror
// that does not exist adds nothing.
Snapshot TakeSnapshot(const std::string &folder, const std::string &mirror);
// One line for a failure message: names, sizes, read-only bits, first bytes.
std::string Described(const Snapshot &snapshot);
// What the game reads of the pair: the mirror's copy where there is one,
// the folder's file otherwise.
std::string GameView(const Snapshot &snapshot);
// The current user's VirtualStore mirror of folder (a Shift-JIS path with a
// drive letter), where Windows puts a redirected program's copies; empty
// when the user's local application data folder cannot be read.
std::string VirtualStoreMirrorOf(const std::string &folder);
// The snapshot's key of a file in the folder or the mirror.
std::string SnapshotKey(const std::string &path, const std::string &folder, const std::string &mirror);

// The kinds of folder a patch starts in.
struct FolderStart {
    const char *name;
    int oldPair;       // the folder holds an old pair
    int readOnly;      // ... read-only, as copied from a disc
    int mirrorCopies;  // the user's mirror holds stale copies of both, and a save
};
extern const FolderStart FolderStarts[4];
// Makes folder (and mirror) hold exactly start, vomel.exe included; 1 on success.
int LayFolderStart(const FolderStart &start, const std::string &folder, const std::string &mirror);
// before after a whole patch with these payloads: the new pair, the
// mirror's copies gone and its other files kept.
Snapshot PatchedSnapshot(const Snapshot &before, const std::string payloads[2]);

#endif
