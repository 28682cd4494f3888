// Copy, move, remove and compare. Trees are walked through directory
// descriptors: every entry is examined with fstatat without following
// links, and every directory is opened below its parent's descriptor with
// O_NOFOLLOW, so a directory swapped for a link between the look and the
// use is refused instead of followed, and nothing outside the tree named is
// read, changed or removed. A link is copied, compared and removed as a link.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileManagerPrivate.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace ks::files {
int (*removeEntryCall)(int directory, const char* name, int flags) = unlinkat;
}  // namespace ks::files

namespace {

using ks::files::proceedAfterError;
using ks::files::tellWillProcessPath;

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor when it goes out of scope, keeping errno.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) {
      int saved = errno;
      close(fd);
      errno = saved;
    }
  }
};

KSString* childPath(KSString* directory, const std::string& name) {
  return directory->stringByAppendingString(ks::str<"/">())
      ->stringByAppendingString(ks::files::stringWithFileSystemForm(name));
}

// Opens the directory name below parent, refusing it when it is no longer
// the directory info describes.
int openDirectoryAt(int parent, const char* name, const struct stat& info) {
  int fd = openat(parent, name, kOpenDirectory);
  if (fd < 0) return -1;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

// ---- Removing.

BOOL removeEntryAt(KSFileManager* self, int parent, const char* name, KSString* path, id handler);

// Removes everything in the open directory fd (path names it for the
// handler); answers NO when an entry failed and the handler did not let it pass.
BOOL removeContents(KSFileManager* self, int fd, const struct stat& info, KSString* path, id handler) {
  // The owner's rights are added through the descriptor, never through a link.
  fchmod(fd, (info.st_mode & 07777) | 0700);
  std::vector<std::string> names;
  int listed = dup(fd);
  if (listed < 0 || !ks::files::listOpenDirectory(listed, &names))
    return proceedAfterError(self, handler, path, nil, "Error reading");
  for (size_t i = names.size(); i-- > 0;) {
    ks::AutoreleasePool pool;
    if (!removeEntryAt(self, fd, names[i].c_str(), childPath(path, names[i]), handler) &&
        !proceedAfterError(self, handler, path, nil, "Error removing"))
      return NO;
  }
  return YES;
}

// Removes the entry name below parent (AT_FDCWD: name is a path).
BOOL removeEntryAt(KSFileManager* self, int parent, const char* name, KSString* path, id handler) {
  tellWillProcessPath(self, handler, path);
  struct stat info;
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return proceedAfterError(self, handler, path, nil, "Error removing");
  if (S_ISDIR(info.st_mode)) {
    Descriptor fd(openDirectoryAt(parent, name, info));
    if (fd.fd < 0) return proceedAfterError(self, handler, path, nil, "Error removing");
    if (!removeContents(self, fd.fd, info, path, handler)) return NO;
    if (ks::files::removeEntryCall(parent, name, AT_REMOVEDIR) == 0) return YES;
  } else if (ks::files::removeEntryCall(parent, name, 0) == 0) {
    return YES;
  }
  return proceedAfterError(self, handler, path, nil, "Error removing");
}

BOOL removeFileAtPathHandler(KSFileManager* self, SEL, KSString* path, id handler) {
  if (path && (path->isEqualToString(ks::str<".">()) || path->isEqualToString(ks::str<"..">())))
    ks::raise(KSInvalidArgumentException, "attempting to remove \".\" or \"..\"");
  std::string fs;
  if (!ks::files::fileSystemForm(path, &fs)) {
    tellWillProcessPath(self, handler, path);
    return proceedAfterError(self, handler, path, nil, "Error removing");
  }
  return removeEntryAt(self, AT_FDCWD, fs.c_str(), path, handler);
}

// ---- Copying.

void copyTimes(int fd, const struct stat& info) {
  struct timespec times[2] = {info.st_atim, info.st_mtim};
  futimens(fd, times);
}

bool copyBytes(int from, int to, bool* readFailed) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *readFailed = true;
      return false;
    }
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Copies the entry name below sourceParent to name below destinationParent
// (AT_FDCWD: the names are paths). exclusive: the destination must not
// exist yet; *created tells whether the top destination was made here.
BOOL copyEntryAt(KSFileManager* self, int sourceParent, const char* sourceName, int destinationParent,
                 const char* destinationName, KSString* source, KSString* destination, id handler, bool exclusive,
                 bool* created) {
  tellWillProcessPath(self, handler, destination);
  struct stat info;
  if (fstatat(sourceParent, sourceName, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    proceedAfterError(self, handler, source, nil, "Doesn't Exist");
    return NO;
  }
  switch (info.st_mode & S_IFMT) {
    case S_IFDIR: {
      Descriptor from(openDirectoryAt(sourceParent, sourceName, info));
      std::vector<std::string> names;
      int listed = from.fd >= 0 ? dup(from.fd) : -1;
      if (listed < 0 || !ks::files::listOpenDirectory(listed, &names))
        return proceedAfterError(self, handler, source, nil, "Can't read directory contents");
      if (mkdirat(destinationParent, destinationName, 0777) != 0)
        return proceedAfterError(self, handler, destination, nil, "Couldn't create directory");
      if (created) *created = true;
      struct stat made;
      if (fstatat(destinationParent, destinationName, &made, AT_SYMLINK_NOFOLLOW) != 0)
        return proceedAfterError(self, handler, destination, nil, "Couldn't create directory");
      Descriptor to(openDirectoryAt(destinationParent, destinationName, made));
      if (to.fd < 0) return proceedAfterError(self, handler, destination, nil, "Couldn't create directory");
      for (size_t i = names.size(); i-- > 0;) {
        ks::AutoreleasePool pool;
        if (!copyEntryAt(self, from.fd, names[i].c_str(), to.fd, names[i].c_str(), childPath(source, names[i]),
                         childPath(destination, names[i]), handler, true, nullptr))
          return NO;
      }
      fchmod(to.fd, info.st_mode & 07777);
      copyTimes(to.fd, info);
      return YES;
    }
    case S_IFREG: {
      Descriptor from(openat(sourceParent, sourceName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (from.fd < 0) return proceedAfterError(self, handler, source, nil, "Couldn't open");
      int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
      Descriptor to(openat(destinationParent, destinationName, flags, 0600));
      if (to.fd < 0) return proceedAfterError(self, handler, destination, nil, "Couldn't create");
      if (created) *created = true;
      bool readFailed = false;
      if (!copyBytes(from.fd, to.fd, &readFailed))
        return readFailed ? proceedAfterError(self, handler, source, nil, "Couldn't open")
                          : proceedAfterError(self, handler, destination, nil, "Couldn't create");
      fchmod(to.fd, info.st_mode & 07777);
      copyTimes(to.fd, info);
      return YES;
    }
    case S_IFLNK: {
      std::string target;
      if (!ks::files::readLinkAt(sourceParent, sourceName, &target))
        return proceedAfterError(self, handler, source, nil, "Couldn't open");
      if (symlinkat(target.c_str(), destinationParent, destinationName) != 0)
        return proceedAfterError(self, handler, destination, nil, "Couldn't create");
      if (created) *created = true;
      struct timespec times[2] = {info.st_atim, info.st_mtim};
      utimensat(destinationParent, destinationName, times, AT_SYMLINK_NOFOLLOW);
      return YES;
    }
    case S_IFCHR:
    case S_IFBLK:
      return proceedAfterError(self, handler, destination, nil, "Couldn't create");
    default:
      ks::raise(KSInternalInconsistencyException, "unknown file type %x for file %@", unsigned(info.st_mode), source);
  }
}

BOOL replicate(KSFileManager* self, KSString* source, KSString* destination, id handler, bool exclusive,
               bool* created) {
  std::string from, to;
  if (!ks::files::fileSystemForm(source, &from)) {
    tellWillProcessPath(self, handler, destination);
    proceedAfterError(self, handler, source, nil, "Doesn't Exist");
    return NO;
  }
  if (!ks::files::fileSystemForm(destination, &to)) {
    tellWillProcessPath(self, handler, destination);
    return proceedAfterError(self, handler, destination, nil, "Couldn't create");
  }
  return copyEntryAt(self, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), source, destination, handler, exclusive,
                     created);
}

BOOL copyPathToPathHandler(KSFileManager* self, SEL, KSString* source, KSString* destination, id handler) {
  return replicate(self, source, destination, handler, false, nullptr);
}

// ---- Moving.

// A name nobody can foresee, for the copy of a move across file systems.
KSString* temporaryNameBeside(KSString* destination) {
  unsigned char random[16];
  size_t got = 0;
  while (got < sizeof random) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nil;
    got += size_t(n);
  }
  char name[48] = ".ksmove-";
  for (size_t i = 0; i < sizeof random; i++) snprintf(name + 8 + 2 * i, 3, "%02x", random[i]);
  KSString* directory = destination->stringByDeletingLastPathComponent();
  KSString* leaf = KSString::class_()->stringWithCString(name);
  return directory->length() ? directory->stringByAppendingPathComponent(leaf) : leaf;
}

// rename that never replaces an existing destination; EEXIST when one is there.
int renameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system that cannot refuse in the rename itself: a hard link
  // cannot replace either, so a file moves by link and unlink.
  struct stat info;
  if (lstat(from, &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) {
    errno = EXDEV;  // moved by copying, which makes its destination exclusively
    return -1;
  }
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

BOOL movePathToPathHandler(KSFileManager* self, SEL, KSString* source, KSString* destination, id handler) {
  tellWillProcessPath(self, handler, destination);
  std::string from, to;
  if (!ks::files::fileSystemForm(source, &from) || !ks::files::fileSystemForm(destination, &to)) {
    proceedAfterError(self, handler, source, nil, "Already Exists");
    return NO;
  }
  if (renameWithoutReplacing(from.c_str(), to.c_str()) == 0) return YES;
  if (errno == EEXIST || errno == ENOTEMPTY) {
    proceedAfterError(self, handler, source, nil, "Already Exists");
    return NO;
  }
  if (errno != EXDEV) return NO;
  // Across file systems: a copy under a name nobody can foresee, made
  // exclusively beside the destination, then renamed into place.
  struct stat existing;
  if (lstat(to.c_str(), &existing) == 0) {
    proceedAfterError(self, handler, source, nil, "Already Exists");
    return NO;
  }
  KSString* temporary = temporaryNameBeside(destination);
  std::string temporaryForm;
  if (!temporary || !ks::files::fileSystemForm(temporary, &temporaryForm)) return NO;
  bool created = false;
  if (!replicate(self, source, temporary, handler, true, &created)) {
    if (created) self->removeFileAtPath_handler(temporary, nil);
    return NO;
  }
  if (renameat2(AT_FDCWD, temporaryForm.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ||
      ((errno == EINVAL || errno == ENOSYS) && renameWithoutReplacing(temporaryForm.c_str(), to.c_str()) == 0))
    return self->removeFileAtPath_handler(source, handler);
  self->removeFileAtPath_handler(temporary, nil);
  return proceedAfterError(self, handler, temporary, destination, "Error renaming");
}

// ---- Comparing.

bool sameBytes(const char* a, const char* b) {
  Descriptor first(open(a, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  Descriptor second(open(b, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (first.fd < 0 || second.fd < 0) return false;
  char x[8192], y[8192];
  for (;;) {
    ssize_t n = read(first.fd, x, sizeof x);
    ssize_t m = read(second.fd, y, sizeof y);
    if (n < 0 || m < 0 || n != m) return false;
    if (n == 0) return true;
    if (memcmp(x, y, size_t(n)) != 0) return false;
  }
}

BOOL contentsEqual(KSFileManager* self, SEL _cmd, KSString* path, KSString* other) {
  std::string a, b;
  struct stat x, y;
  if (!ks::files::fileSystemForm(path, &a) || !ks::files::fileSystemForm(other, &b) || lstat(a.c_str(), &x) != 0 ||
      lstat(b.c_str(), &y) != 0)
    return NO;
  if (x.st_dev == y.st_dev && x.st_ino == y.st_ino) return YES;
  if ((x.st_mode & S_IFMT) != (y.st_mode & S_IFMT)) return NO;
  switch (x.st_mode & S_IFMT) {
    case S_IFCHR:
    case S_IFBLK:
      return x.st_rdev == y.st_rdev;
    case S_IFLNK: {
      std::string t, u;
      return ks::files::readLinkAt(AT_FDCWD, a.c_str(), &t) && ks::files::readLinkAt(AT_FDCWD, b.c_str(), &u) &&
             t == u;
    }
    case S_IFREG:
      return x.st_size == y.st_size && sameBytes(a.c_str(), b.c_str());
    case S_IFDIR: {
      std::vector<std::string> first, second;
      if (!ks::files::listDirectory(AT_FDCWD, a.c_str(), &first) ||
          !ks::files::listDirectory(AT_FDCWD, b.c_str(), &second) || first.size() != second.size())
        return NO;
      std::vector<std::string> sortedFirst = first, sortedSecond = second;
      std::sort(sortedFirst.begin(), sortedFirst.end());
      std::sort(sortedSecond.begin(), sortedSecond.end());
      if (sortedFirst != sortedSecond) return NO;
      for (size_t i = first.size(); i-- > 0;) {
        ks::AutoreleasePool pool;
        if (!contentsEqual(self, _cmd, childPath(path, first[i]), childPath(other, first[i]))) return NO;
      }
      return YES;
    }
    default:
      ks::raise(KSInternalInconsistencyException, "unknown file type %x for file %@", unsigned(x.st_mode), path);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(KSFileManager, Trees,
                     {ks::method<copyPathToPathHandler>("copyPath:toPath:handler:"),
                      ks::method<movePathToPathHandler>("movePath:toPath:handler:"),
                      ks::method<removeFileAtPathHandler>("removeFileAtPath:handler:"),
                      ks::method<contentsEqual>("contentsEqualAtPath:andPath:")});
