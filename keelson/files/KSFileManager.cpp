// The file manager's questions, listings, single-file operations, links
// and file-system forms. Copy, move, remove and compare are in
// KSFileManager+Trees.cpp, attributes and enumeration in
// KSFileManager+Attributes.cpp. No method keeps state between calls.
#include "keelson/files/KSFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManagerPrivate.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSDirectoryCalls.h"
#include "keelson/os/KSFileStatus.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::files::fileSystemForm;

KSFileManager* defaultManager(Class self, SEL) {
  // Made once and never released; any thread may race to the first call.
  static KSFileManager* const shared = ks::as<KSFileManager>(KSAllocateObject(self, 0, nullptr))->init();
  return shared;
}

// ---- The current directory.

KSString* currentDirectoryPath(KSFileManager*, SEL) {
  char buffer[PATH_MAX];
  if (!_KSGetDirectory2(buffer, sizeof buffer)) return nil;
  return ks::files::stringWithFileSystemForm(buffer, strlen(buffer));
}

BOOL changeCurrentDirectoryPath(KSFileManager*, SEL, KSString* path) {
  std::string fs;
  return fileSystemForm(path, &fs) && _KSSetDirectory2(fs.c_str());
}

// ---- Questions.

BOOL fileExistsAtPathIsDirectory(KSFileManager*, SEL, KSString* path, BOOL* isDirectory) {
  std::string fs;
  struct stat info;
  if (!fileSystemForm(path, &fs) || stat(fs.c_str(), &info) != 0) {
    if (isDirectory) *isDirectory = NO;
    return NO;
  }
  if (isDirectory) *isDirectory = S_ISDIR(info.st_mode) ? YES : NO;
  return YES;
}

BOOL fileExistsAtPath(KSFileManager* self, SEL _cmd, KSString* path) {
  return fileExistsAtPathIsDirectory(self, _cmd, path, nullptr);
}

template <int Mode>
BOOL isAccessible(KSFileManager*, SEL, KSString* path) {
  std::string fs;
  return fileSystemForm(path, &fs) && _KSFileAccessibleForMode(fs.c_str(), Mode);
}

BOOL isDeletableFileAtPath(KSFileManager*, SEL, KSString* path) {
  std::string fs, parent;
  if (!fileSystemForm(path, &fs)) return NO;
  KSString* parentPath = path->stringByDeletingLastPathComponent();
  if (parentPath->length() == 0) parentPath = ks::str<".">();
  struct stat parentInfo, info;
  if (!fileSystemForm(parentPath, &parent) || !_KSFileAccessibleForMode(parent.c_str(), 2) ||
      stat(parent.c_str(), &parentInfo) != 0)
    return NO;
  if ((parentInfo.st_mode & S_ISVTX) && lstat(fs.c_str(), &info) == 0)
    return ks::files::stickyDirectoryAllowsRemoval(geteuid(), info.st_uid, parentInfo.st_uid) ? YES : NO;
  return YES;
}

// ---- Listings.

bool endsWith(const std::string& name, const std::string& suffix, bool ignoreCase) {
  if (name.size() <= suffix.size()) return false;
  const char* tail = name.data() + name.size() - suffix.size();
  return ignoreCase ? strncasecmp(tail, suffix.data(), suffix.size()) == 0
                    : memcmp(tail, suffix.data(), suffix.size()) == 0;
}

KSArray* directoryContentsMatching(KSFileManager*, SEL, KSString* path, KSString* extension, uint32_t options,
                                   BOOL keep) {
  std::string fs, suffix;
  if (!fileSystemForm(path, &fs)) return nil;
  if (extension) {
    std::string ext;
    if (!fileSystemForm(extension, &ext)) return nil;
    suffix = "." + ext;
  }
  std::vector<std::string> names;
  if (!ks::files::listDirectory(AT_FDCWD, fs.c_str(), &names)) return nil;
  KSMutableArray* result = KSMutableArray::class_()->arrayWithCapacity(static_cast<uint32_t>(names.size()));
  for (std::string& name : names) {
    if (extension) {
      if (!endsWith(name, suffix, options & KSListingIgnoresExtensionCase)) continue;
      if (!keep) name.resize(name.size() - suffix.size());
    }
    result->addObject(ks::files::stringWithFileSystemForm(name));
  }
  return result;
}

KSArray* directoryContentsAtPath(KSFileManager* self, SEL _cmd, KSString* path) {
  return directoryContentsMatching(self, _cmd, path, nil, 0, YES);
}

// ---- Making and reading.

BOOL createDirectoryAtPathAttributes(KSFileManager* self, SEL, KSString* path, KSDictionary* attributes) {
  std::string fs;
  if (!fileSystemForm(path, &fs) || !_KSCreateDirectory2(fs.c_str())) return NO;
  if (attributes) self->changeFileAttributes_atPath(attributes, path);
  return YES;
}

BOOL createFileAtPathContentsAttributes(KSFileManager* self, SEL, KSString* path, KSData* contents,
                                        KSDictionary* attributes) {
  if (!contents) contents = KSData::class_()->data();
  if (!contents->writeToFile_atomically(path, YES)) return NO;
  if (attributes) self->changeFileAttributes_atPath(attributes, path);
  return YES;
}

KSData* contentsAtPath(KSFileManager*, SEL, KSString* path) {
  return KSData::class_()->dataWithContentsOfFile(path);
}

// ---- Links.

BOOL linkPathToPathHandler(KSFileManager* self, SEL, KSString* source, KSString* destination, id handler) {
  ks::files::tellWillProcessPath(self, handler, destination);
  std::string from, to;
  if (!fileSystemForm(source, &from) || !fileSystemForm(destination, &to)) return NO;
  if (link(from.c_str(), to.c_str()) == 0) return YES;
  return ks::files::proceedAfterError(self, handler, source, destination,
                                      errno == EEXIST ? "Already Exists" : "Couldn't create");
}

BOOL createSymbolicLink(KSFileManager*, SEL, KSString* path, KSString* content) {
  std::string at, target;
  return fileSystemForm(path, &at) && fileSystemForm(content, &target) && symlink(target.c_str(), at.c_str()) == 0;
}

KSString* pathContentOfSymbolicLink(KSFileManager*, SEL, KSString* path) {
  std::string at, target;
  if (!fileSystemForm(path, &at) || !ks::files::readLinkAt(AT_FDCWD, at.c_str(), &target)) return nil;
  return ks::files::stringWithFileSystemForm(target);
}

KSDictionary* fileSystemAttributesAtPath(KSFileManager*, SEL, KSString*) { return nil; }

// ---- The file-system form.

const char* fileSystemRepresentationWithPath(KSFileManager* self, SEL _cmd, KSString* path) {
  if (!path) ks::raise(KSInvalidArgumentException, "%@: nil path parameter", _KSMethodExceptionProem(self, _cmd));
  if (path->length() == 0)
    ks::raise(KSInvalidArgumentException, "%@: empty string path parameter", _KSMethodExceptionProem(self, _cmd));
  std::string fs;
  if (!fileSystemForm(path, &fs))
    ks::raise(KSInvalidArgumentException, "%@: conversion failed for %@", _KSMethodExceptionProem(self, _cmd), path);
  return static_cast<const char*>(
      KSData::class_()->dataWithBytes_length(fs.c_str(), static_cast<uint32_t>(fs.size() + 1))->bytes());
}

BOOL getFileSystemRepresentation(KSFileManager*, SEL, char* buffer, uint32_t maxLength, KSString* path) {
  if (!path) {
    buffer[0] = 0;
    return NO;
  }
  if (path->length() == 0) return NO;
  std::string fs;
  if (!fileSystemForm(path, &fs) || fs.size() > maxLength) {
    buffer[0] = 0;
    return NO;
  }
  memcpy(buffer, fs.c_str(), fs.size() + 1);
  return YES;
}

KSString* stringWithFileSystemRepresentation(KSFileManager*, SEL, const char* bytes, uint32_t length) {
  return ks::files::stringWithFileSystemForm(bytes, length);
}

KSArray* posixPathComponents(KSFileManager*, SEL, KSString* path) {
  uint32_t n = path ? path->length() : 0;
  if (n == 0) return nil;
  KSMutableArray* components = KSMutableArray::class_()->array();
  if (path->characterAtIndex(0) == '/') components->addObject(ks::str<"/">());
  KSArray* pieces = path->componentsSeparatedByString(ks::str<"/">());
  for (uint32_t i = 0, count = pieces->count(); i < count; i++) {
    KSString* piece = ks::as<KSString>(pieces->objectAtIndex(i));
    if (piece->length()) components->addObject(piece);
  }
  return components;
}

BOOL directoryCanBeCreatedAtPath(KSFileManager* self, SEL, KSString* path) {
  std::string fs = self->fileSystemRepresentationWithPath(path);
  KSString* parentPath = path->stringByDeletingLastPathComponent();
  std::string parent = ".";
  if (parentPath->length() && !fileSystemForm(parentPath, &parent)) return NO;
  if (!_KSFileAccessibleForMode(parent.c_str(), 3)) return NO;
  if (_KSCreateDirectory2(fs.c_str())) {
    _KSRemoveDirectory2(fs.c_str());
    return YES;
  }
  return errno == EEXIST ? YES : NO;
}

}  // namespace

namespace ks::files {

void tellWillProcessPath(KSFileManager* manager, id handler, KSString* path) {
  SEL selector = ks::sel<"fileManager:willProcessPath:">();
  if (handler && ks::rootFace(handler)->respondsToSelector(selector)) ks::send<void>(handler, selector, manager, path);
}

BOOL proceedAfterError(KSFileManager* manager, id handler, KSString* path, KSString* toPath, const char* error) {
  SEL selector = ks::sel<"fileManager:shouldProceedAfterError:">();
  if (!handler || !ks::rootFace(handler)->respondsToSelector(selector)) return NO;
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(3);
  if (path) info->setObject_forKey(path, ks::str<"Path">());
  if (toPath) info->setObject_forKey(toPath, ks::str<"ToPath">());
  info->setObject_forKey(KSString::class_()->stringWithCString(error), ks::str<"Error">());
  return ks::send<BOOL>(handler, selector, manager, info);
}

bool stickyDirectoryAllowsRemoval(uid_t user, uid_t fileOwner, uid_t directoryOwner) {
  return user == 0 || user == fileOwner || user == directoryOwner;
}

bool listDirectory(int parent, const char* name, std::vector<std::string>* names) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  return listOpenDirectory(fd, names);
}

bool listOpenDirectory(int fd, std::vector<std::string>* names) {
  DIR* directory = fdopendir(fd);
  if (!directory) {
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  names->clear();
  errno = 0;
  while (struct dirent* entry = readdir(directory)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    names->push_back(entry->d_name);
  }
  bool ok = errno == 0;
  closedir(directory);
  return ok;
}

bool readLinkAt(int parent, const char* name, std::string* target) {
  std::vector<char> buffer(PATH_MAX);
  ssize_t n = readlinkat(parent, name, buffer.data(), buffer.size());
  if (n < 0 || size_t(n) >= buffer.size()) return false;
  target->assign(buffer.data(), size_t(n));
  return true;
}

}  // namespace ks::files

KS_CLASS_DEFINITION(KSFileManager, KSObject);
KS_REGISTER_CLASS(
    KSFileManager,
    {ks::method<currentDirectoryPath>("currentDirectoryPath"),
     ks::method<changeCurrentDirectoryPath>("changeCurrentDirectoryPath:"),
     ks::method<fileExistsAtPath>("fileExistsAtPath:"),
     ks::method<fileExistsAtPathIsDirectory>("fileExistsAtPath:isDirectory:"),
     ks::method<isAccessible<4>>("isReadableFileAtPath:"), ks::method<isAccessible<2>>("isWritableFileAtPath:"),
     ks::method<isAccessible<1>>("isExecutableFileAtPath:"),
     ks::method<isDeletableFileAtPath>("isDeletableFileAtPath:"),
     ks::method<directoryContentsAtPath>("directoryContentsAtPath:"),
     ks::method<directoryContentsMatching>("directoryContentsAtPath:matchingExtension:options:keepExtension:"),
     ks::method<createDirectoryAtPathAttributes>("createDirectoryAtPath:attributes:"),
     ks::method<createFileAtPathContentsAttributes>("createFileAtPath:contents:attributes:"),
     ks::method<contentsAtPath>("contentsAtPath:"),
     ks::method<linkPathToPathHandler>("linkPath:toPath:handler:"),
     ks::method<createSymbolicLink>("createSymbolicLinkAtPath:pathContent:"),
     ks::method<pathContentOfSymbolicLink>("pathContentOfSymbolicLinkAtPath:"),
     ks::method<fileSystemAttributesAtPath>("fileSystemAttributesAtPath:"),
     ks::method<fileSystemRepresentationWithPath>("fileSystemRepresentationWithPath:"),
     ks::method<getFileSystemRepresentation>("getFileSystemRepresentation:maxLength:withPath:"),
     ks::method<stringWithFileSystemRepresentation>("stringWithFileSystemRepresentation:length:"),
     ks::method<posixPathComponents>("_posixPathComponentsWithPath:"),
     ks::method<directoryCanBeCreatedAtPath>("directoryCanBeCreatedAtPath:")},
    {ks::method<defaultManager>("defaultManager")});
