// The category VLFileCacheManager of KSString, the receiver being a file
// path: process-wide read stamps that let caches notice a changed file. The
// table maps a path to a dictionary from reader to the file's modification
// date when that reader last read it; it is made once and every access,
// from any thread, holds VLFileCacheManagerLock.
#include <mutex>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileAttributes.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSString.h"

namespace {

KSMutableDictionary* TheTimeStampsDictKeyedByFilePath = nil;
KSLock* VLFileCacheManagerLock = nil;
std::once_flag madeOnce;

// Sent once by the application class; any first use makes the table too,
// so stamps work before an application exists.
void initVLFileCacheManager(Class, SEL) {
  std::call_once(madeOnce, [] {
    TheTimeStampsDictKeyedByFilePath = KSMutableDictionary::class_()->alloc()->init();
    KSLock* lock = KSLock::class_()->alloc()->init();
    lock->lock();
    lock->unlock();
    VLFileCacheManagerLock = lock;
  });
}

void ensureMade() { initVLFileCacheManager(nil, nullptr); }

// The reader dictionary of the receiver's path, made empty on first use.
// Callers hold the lock.
KSMutableDictionary* getPathTimeStampDictionary(KSString* self, SEL) {
  KSMutableDictionary* readers = ks::as<KSMutableDictionary>(TheTimeStampsDictKeyedByFilePath->objectForKey(self));
  if (!readers) {
    readers = KSMutableDictionary::class_()->dictionary();
    TheTimeStampsDictKeyedByFilePath->setObject_forKey(readers, self);
  }
  return readers;
}

// The file's modification date, links followed; nil when it cannot be had.
KSDate* getPathTimeStamp(KSString* self, SEL) {
  KSDictionary* attributes = KSFileManager::class_()->defaultManager()->fileAttributesAtPath_traverseLink(self, YES);
  return ks::as<KSDate>(attributes->objectForKey(KSFileModificationDate));
}

KSDate* getPathTimeStampForReader(KSString* self, SEL, id reader) {
  return ks::as<KSDate>(self->getPathTimeStampDictionary()->objectForKey(reader));
}

void resetPathTimeStampForReader(KSString* self, SEL, id reader) {
  self->getPathTimeStampDictionary()->removeObjectForKey(reader);
}

void pathWasReadBy(KSString* self, SEL, id reader) {
  ensureMade();
  KSDate* stamp = self->getPathTimeStamp();
  if (!stamp) return;
  ks::HeldLock held(VLFileCacheManagerLock);
  self->getPathTimeStampDictionary()->setObject_forKey(stamp, reader);
}

// Unmodified only with a recorded date equal to the file's date now; a path
// never read by the reader, a file gone or a failure all count as modified.
BOOL hasPathBeenModifiedSinceReadBy(KSString* self, SEL, id reader) {
  ensureMade();
  BOOL modified = YES;
  KS_DURING
    ks::HeldLock held(VLFileCacheManagerLock);
    KSDate* recorded = self->getPathTimeStampForReader(reader);
    if (recorded) {
      KSDate* now = self->getPathTimeStamp();
      modified = now && recorded->isEqualToDate(now) ? NO : YES;
    }
  KS_HANDLER
    modified = YES;
  KS_ENDHANDLER
  return modified;
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, VLFileCacheManager,
                     {ks::method<pathWasReadBy>("pathWasReadBy:"),
                      ks::method<hasPathBeenModifiedSinceReadBy>("hasPathBeenModifiedSinceReadBy:"),
                      ks::method<getPathTimeStampDictionary>("getPathTimeStampDictionary"),
                      ks::method<getPathTimeStamp>("getPathTimeStamp"),
                      ks::method<getPathTimeStampForReader>("getPathTimeStampForReader:"),
                      ks::method<resetPathTimeStampForReader>("resetPathTimeStampForReader:")},
                     {ks::method<initVLFileCacheManager>("_initVLFileCacheManager")});
