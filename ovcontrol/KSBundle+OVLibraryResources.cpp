// The control layer's class operation of KSBundle that finds a resource file
// beside the main bundle or in a directory of every library domain. It only
// tests paths for existence and keeps nothing.
#include "keelson/collections/KSArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSString.h"

namespace {

KSString* withType(KSString* path, KSString* type) {
  return type && type->length() ? path->stringByAppendingPathExtension(type) : path;
}

id pathForLibraryResource(Class, SEL, KSString* name, KSString* type, KSString* directory) {
  KSFileManager* files = KSFileManager::class_()->defaultManager();
  KSString* beside = withType(KSBundle::class_()->mainBundle()->bundlePath()->stringByAppendingPathComponent(name), type);
  if (files->fileExistsAtPath(beside)) return beside;
  KSArray* libraries = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSAllDomainsMask, YES);
  uint32_t count = libraries->count();
  for (uint32_t i = 0; i < count; i++) {
    KSString* path = ks::as<KSString>(libraries->objectAtIndex(i));
    if (directory) path = path->stringByAppendingPathComponent(directory);
    path = withType(path->stringByAppendingPathComponent(name), type);
    if (files->fileExistsAtPath(path)) return path;
  }
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(KSBundle, OVLibraryResources, {},
                     {ks::method<pathForLibraryResource>("pathForLibraryResource:type:directory:")});
