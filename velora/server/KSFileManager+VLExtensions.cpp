// The category VLExtensions of KSFileManager: the subdirectories of a
// directory as full paths. Each entry is tested by its full path, so the
// process's current directory is never changed.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSString.h"

namespace {

KSArray* directoriesAtPath(KSFileManager* self, SEL, KSString* path) {
  KSMutableArray* directories = KSMutableArray::class_()->array();
  KSString* directory = path->stringByStandardizingPath();
  KSArray* entries = self->directoryContentsAtPath(path);
  uint32_t count = entries->count();
  for (uint32_t i = 0; i < count; i++) {
    KSString* full = directory->stringByAppendingPathComponent(ks::as<KSString>(entries->objectAtIndex(i)));
    BOOL isDirectory = NO;
    if (self->fileExistsAtPath_isDirectory(full, &isDirectory) && isDirectory) directories->addObject(full);
  }
  return directories;
}

}  // namespace

KS_REGISTER_CATEGORY(KSFileManager, VLExtensions, {ks::method<directoriesAtPath>("directoriesAtPath:")});
