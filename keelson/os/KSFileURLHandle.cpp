// KSFileURLHandle: file URLs, read whole in the foreground or by a file
// handle's background read to the end. Cached handles are kept by the
// standardized native path, so URLs that differ only in dot segments share
// one; the cache is process-wide and guarded by its mutex.
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLHandle.h"
#include "keelson/os/KSURLHandleCache.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

ks::URLHandleCache& cache() {
  static auto* made = new ks::URLHandleCache;
  return *made;
}

KSString* standardizedPath(KSURL* url) { return url->absoluteURL()->standardizedURL()->path(); }

BOOL canInitWithURL(Class, SEL, KSURL* url) {
  KSString* scheme = url->scheme();
  return scheme && scheme->caseInsensitiveCompare(KSURLFileScheme) == KSOrderedSame;
}

id cachedHandleForURL(Class cls, SEL, KSURL* url) {
  KSString* path = standardizedPath(url);
  if (!path) return nil;
  return cache().handleFor(path, [&] { return ks::asClass<KSFileURLHandle>(cls)->alloc()->initWithURL_cached(url, YES); });
}

id initWithURLCached(KSFileURLHandle* self, SEL, KSURL* url, BOOL cached) {
  self = ks::sendSuper<KSFileURLHandle*>(&KSFileURLHandle::_obrt_class, self, ks::sel<"initWithURL:cached:">(), url,
                                          cached);
  self->_path = KSRetain(url->standardizedURL()->path());
  return self;
}

void stopObserving(KSFileURLHandle* self) {
  if (self->_fh)
    KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
        self, KSFileHandleReadToEndOfFileCompletionNotification, self->_fh);
}

void dealloc(KSFileURLHandle* self, SEL _cmd) {
  stopObserving(self);
  KSRelease(self->_path);
  KSRelease(self->_fh);
  KSRelease(self->_properties);
  ks::sendSuper<void>(&KSFileURLHandle::_obrt_class, self, _cmd);
}

id loadInForeground(KSFileURLHandle* self, SEL) {
  KSFileHandle* file = self->_path ? KSFileHandle::class_()->fileHandleForReadingAtPath(self->_path) : nil;
  return file ? file->readDataToEndOfFile() : nil;
}

void beginLoadInBackground(KSFileURLHandle* self, SEL) {
  if (self->_fh) return;
  KSFileHandle* file = self->_path ? KSFileHandle::class_()->fileHandleForReadingAtPath(self->_path) : nil;
  if (!file) {
    self->backgroundLoadDidFailWithReason(KSString::class_()->stringWithFormat(
        ks::url::localized(ks::str<"Could not read from %@">()), self->_path));
    return;
  }
  self->_fh = file->retain();
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      self, ks::sel<"_backgroundFileLoadCompleted:">(), KSFileHandleReadToEndOfFileCompletionNotification, file);
  file->readToEndOfFileInBackgroundAndNotify();
}

// The file handle goes before the clients are told, so that a client may
// start the next load from its callback.
void backgroundFileLoadCompleted(KSFileURLHandle* self, SEL, KSNotification* notification) {
  KSData* data = ks::as<KSData>(notification->userInfo()->objectForKey(KSFileHandleNotificationDataItem));
  stopObserving(self);
  KSAutorelease(self->_fh);
  self->_fh = nil;
  self->didLoadBytes_loadComplete(data, YES);
}

void endLoadInBackground(KSFileURLHandle* self, SEL) {
  stopObserving(self);
  KSRelease(self->_fh);
  self->_fh = nil;
}

BOOL writeData(KSFileURLHandle* self, SEL, KSData* data) {
  BOOL written = data->writeToFile_atomically(self->_path, YES);
  if (written) self->flushCachedData();
  return written;
}

// The file's own attributes (size, dates, owner, permissions): the file
// system's attributes are not kept on this system, and these are the ones
// writeProperty:forKey: changes.
id propertyForKey(KSFileURLHandle* self, SEL, KSString* key) {
  if (!self->_properties)
    self->_properties =
        KSRetain(KSFileManager::class_()->defaultManager()->fileAttributesAtPath_traverseLink(self->_path, YES));
  return self->propertyForKeyIfAvailable(key);
}

id propertyForKeyIfAvailable(KSFileURLHandle* self, SEL, KSString* key) { return self->_properties->objectForKey(key); }

BOOL writePropertyForKey(KSFileURLHandle* self, SEL, id property, KSString* key) {
  KSDictionary* change = KSDictionary::class_()->dictionaryWithObject_forKey(property, key);
  BOOL changed = KSFileManager::class_()->defaultManager()->changeFileAttributes_atPath(change, self->_path);
  if (self->_properties && !ks::rootFace(property)->isEqual(self->_properties->objectForKey(key))) {
    KSMutableDictionary* updated = self->_properties->mutableCopy();
    updated->setObject_forKey(property, key);
    KSRelease(self->_properties);
    self->_properties = updated;
  }
  return changed;
}

void flushCachedData(KSFileURLHandle* self, SEL _cmd) {
  KSRelease(self->_properties);
  self->_properties = nil;
  ks::sendSuper<void>(&KSFileURLHandle::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSFileURLHandle, KSURLHandle);
KS_REGISTER_CLASS(KSFileURLHandle,
                  {
                      ks::method<initWithURLCached>("initWithURL:cached:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<loadInForeground>("loadInForeground"),
                      ks::method<beginLoadInBackground>("beginLoadInBackground"),
                      ks::method<backgroundFileLoadCompleted>("_backgroundFileLoadCompleted:"),
                      ks::method<endLoadInBackground>("endLoadInBackground"),
                      ks::method<writeData>("writeData:"),
                      ks::method<propertyForKey>("propertyForKey:"),
                      ks::method<propertyForKeyIfAvailable>("propertyForKeyIfAvailable:"),
                      ks::method<writePropertyForKey>("writeProperty:forKey:"),
                      ks::method<flushCachedData>("flushCachedData"),
                  },
                  {
                      ks::method<canInitWithURL>("canInitWithURL:"),
                      ks::method<cachedHandleForURL>("cachedHandleForURL:"),
                  },
                  {
                      ks::ivar<&KSFileURLHandle::_path>("_path"),
                      ks::ivar<&KSFileURLHandle::_fh>("_fh"),
                      ks::ivar<&KSFileURLHandle::_properties>("_properties"),
                  });
