// Links made the way a user with a shell on the host would make them: a
// symbolic link of the host's file system inside the prefix, made by running
// the host's own ln and removed by its rm. Wine opens such a link as the
// file it points at (no reparse attribute, the target's final path), and a
// delete or rename through Windows acts on the target, which is why a test
// that plants one must never remove it with DeleteFile.
#ifndef TESTS_SUPPORT_HOST_LINK_H
#define TESTS_SUPPORT_HOST_LINK_H

#include <string>

// Makes link (a Shift-JIS Windows path, not there yet) point at target (a
// Windows path of an existing file or folder). 1 on success.
int MakeHostLink(const std::string &link, const std::string &target);
// Removes the link itself, never what it points at; 1 when it is gone.
int RemoveHostLink(const std::string &link);

#endif
