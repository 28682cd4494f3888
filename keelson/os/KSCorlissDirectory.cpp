// KSCorlissDirectoryForUser: the per-user directory beside the user
// defaults, below the user's home directory. It is only ever made, never
// changed: an existing directory keeps its owner and mode.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/files/KSFileAttributes.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" KSString* KSCorlissDirectoryForUser(KSString* user, BOOL create) {
  KSString* home = KSHomeDirectoryForUser(user);
  if (!home) return nil;
  KSString* path = home->stringByAppendingPathComponent(ks::str<".Corliss">());
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  if (create && !files->fileExistsAtPath(path)) {
    KSDictionary* attributes = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        user ? user : KSUserName(), KSFileOwnerAccountName, KSNumber::class_()->numberWithInt(0755),
        KSFilePosixPermissions);
    files->createDirectoryAtPath_attributes(path, attributes);
  }
  return path;
}
