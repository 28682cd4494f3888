// What the file manager's source files share: directory listings and link
// reads relative to a directory descriptor, the sticky-directory rule, and
// the seam through which every removal of a directory entry goes (tests put
// a failing call there, since permissions do not stop root).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ks::files {

// The names in the directory name below parent (AT_FDCWD: name is a path),
// without "." and ".."; false (errno set) when it cannot be read.
bool listDirectory(int parent, const char* name, std::vector<std::string>* names);
// The same for an open directory descriptor, which it takes over and closes.
bool listOpenDirectory(int fd, std::vector<std::string>* names);
// The target of the link name below parent; false when it is none.
bool readLinkAt(int parent, const char* name, std::string* target);
// In a sticky directory: whether user may remove a file of fileOwner from a
// directory of directoryOwner.
bool stickyDirectoryAllowsRemoval(uid_t user, uid_t fileOwner, uid_t directoryOwner);

// Removes the entry name below directory (AT_REMOVEDIR in flags: an empty
// directory); unlinkat unless a test has put another call here.
extern int (*removeEntryCall)(int directory, const char* name, int flags);

}  // namespace ks::files
