// The file manager's attribute and enumeration operations. Attributes are
// applied with the calls that do not follow a final link (fchmodat and
// utimensat with AT_SYMLINK_NOFOLLOW), so a link planted at the path never
// carries a change to its target.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSDirectoryEnumerator.h"
#include "keelson/files/KSFileAttributes.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

KSDictionary* fileAttributesAtPath(KSFileManager*, SEL, KSString* path, BOOL traverse) {
  std::string fs;
  struct stat info;
  if (!ks::files::fileSystemForm(path, &fs)) return nil;
  if ((traverse ? stat(fs.c_str(), &info) : lstat(fs.c_str(), &info)) != 0) return nil;
  return KSFileAttributes::class_()->attributesWithStat(&info);
}

bool setPermissions(const std::string& fs, mode_t mode) {
  return fchmodat(AT_FDCWD, fs.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool setModificationTime(const std::string& fs, int64_t seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, fs.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

BOOL changeFileAttributes(KSFileManager*, SEL, KSDictionary* attributes, KSString* path) {
  std::string fs;
  if (!ks::files::fileSystemForm(path, &fs)) return NO;
  if (attributes->isKindOfClass(KSFileAttributes::class_())) {
    const struct stat& info = ks::asUnchecked<KSFileAttributes>(attributes)->statInfo;  // class checked just above
    bool permissions = setPermissions(fs, info.st_mode);
    return permissions && setModificationTime(fs, info.st_mtim.tv_sec) ? YES : NO;
  }
  BOOL answer = YES;
  if (KSNumber* permissions = ks::as<KSNumber>(attributes->objectForKey(KSFilePosixPermissions)))
    if (!setPermissions(fs, static_cast<mode_t>(permissions->unsignedShortValue()))) answer = NO;
  // Account names name no accounts here: they change nothing.
  if (KSDate* date = ks::as<KSDate>(attributes->objectForKey(KSFileModificationDate))) {
    double seconds = date->timeIntervalSinceReferenceDate() + KSTimeIntervalSince1970;
    if (!setModificationTime(fs, static_cast<int64_t>(seconds))) return NO;
  }
  return answer;
}

KSDirectoryEnumerator* enumeratorAtPath(KSFileManager* self, SEL, KSString* path) {
  KSDictionary* attributes = self->fileAttributesAtPath_traverseLink(path, YES);
  if (!attributes) return nil;
  return KSAllDescendantPathsEnumerator::class_()
      ->newWithPath_prepend_attributes_cross(path, nil, attributes, YES)
      ->autorelease();
}

KSArray* subpathsAtPath(KSFileManager* self, SEL, KSString* path) {
  return self->enumeratorAtPath(path)->allObjects();
}

}  // namespace

KS_REGISTER_CATEGORY(KSFileManager, Attributes,
                     {ks::method<fileAttributesAtPath>("fileAttributesAtPath:traverseLink:"),
                      ks::method<changeFileAttributes>("changeFileAttributes:atPath:"),
                      ks::method<enumeratorAtPath>("enumeratorAtPath:"),
                      ks::method<subpathsAtPath>("subpathsAtPath:")});
