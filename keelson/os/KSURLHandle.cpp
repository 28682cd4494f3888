// KSURLHandle: the registry of handle classes, the status of a load, the
// data of a caching handle and the clients. A handle caches when it was
// made with caching on; its _data is then never nil (a buffer, the loaded
// data or the failure reason), which is how the code tells.
#include "keelson/os/KSURLHandle.h"

#include <mutex>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSHTTPURLHandle.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// The registry, most recent registration first. Threads may register and
// look up at once, so it is read and changed under its mutex.
struct Registry {
  std::mutex lock;
  KSMutableArray* classes;
};

Registry& registry() {
  static Registry* made = [] {
    auto* r = new Registry;
    r->classes = KSMutableArray::class_()->alloc()->initWithCapacity(4);
    r->classes->addObject(ks::classAsObject(KSHTTPURLHandle::class_()));
    r->classes->addObject(ks::classAsObject(KSFileURLHandle::class_()));
    return r;
  }();
  return *made;
}

bool caches(KSURLHandle* self) { return self->_data != nil; }

void replaceData(KSURLHandle* self, id data) {
  KSRetain(data);
  KSRelease(self->_data);
  self->_data = data;
}

KSMutableData* emptyBuffer() { return KSMutableData::class_()->alloc()->initWithCapacity(0)->autorelease(); }

// Sends a client message to every client, over a copy of the list, since
// a client may add or remove clients while it is told.
template <class... A>
void tellClients(KSURLHandle* self, SEL message, A... args) {
  if (!self->_clients || self->_clients->count() == 0) return;
  KSArray* clients = KSArray::class_()->arrayWithArray(self->_clients);
  for (uint32_t i = 0, n = clients->count(); i < n; i++) ks::send<void>(clients->objectAtIndex(i), message, self, args...);
}

// ---- The registry.

void registerURLHandleClass(Class, SEL, Class cls) {
  Registry& r = registry();
  std::lock_guard<std::mutex> held(r.lock);
  r.classes->insertObject_atIndex(ks::classAsObject(cls), 0);
}

Class URLHandleClassForURL(Class, SEL, KSURL* url) {
  KSArray* classes;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> held(r.lock);
    classes = KSArray::class_()->arrayWithArray(r.classes);
  }
  for (uint32_t i = 0, n = classes->count(); i < n; i++) {
    Class cls = ks::objectAsClass(classes->objectAtIndex(i));
    if (ks::asClass<KSURLHandle>(cls)->canInitWithURL(url)) return cls;
  }
  return nullptr;
}

BOOL canInitWithURL(Class cls, SEL _cmd, KSURL*) {
  if (cls == KSURLHandle::class_()) return NO;
  KSRequestConcreteImplementation(ks::classAsObject(cls), _cmd, KSURLHandle::class_());
}

id cachedHandleForURL(Class cls, SEL _cmd, KSURL* url) {
  if (cls != KSURLHandle::class_()) KSRequestConcreteImplementation(ks::classAsObject(cls), _cmd, KSURLHandle::class_());
  Class found = KSURLHandle::class_()->URLHandleClassForURL(url);
  return found ? ks::asClass<KSURLHandle>(found)->cachedHandleForURL(url) : nil;
}

// ---- The instance.

id initWithURLCached(KSURLHandle* self, SEL, KSURL*, BOOL cached) {
  self = ks::sendSuper<KSURLHandle*>(&KSURLHandle::_obrt_class, self, ks::sel<"init">());
  self->_status = KSURLHandleNotLoaded;
  if (cached) self->_data = KSMutableData::class_()->alloc()->initWithCapacity(0);
  return self;
}

void dealloc(KSURLHandle* self, SEL _cmd) {
  KSRelease(self->_clients);
  KSRelease(self->_data);
  ks::sendSuper<void>(&KSURLHandle::_obrt_class, self, _cmd);
}

int status(KSURLHandle* self, SEL) { return self->_status; }

id availableResourceData(KSURLHandle* self, SEL) {
  return self->_status == KSURLHandleLoadFailed ? nil : self->_data;
}

id failureReason(KSURLHandle* self, SEL) {
  if (self->_status == KSURLHandleLoadFailed) return self->_data;
  ks::log("Handle %@ received message -failureReason when its status was not KSURLHandleLoadFailed!", self);
  return nil;
}

void addClient(KSURLHandle* self, SEL, id client) {
  if (!self->_clients) self->_clients = KSMutableArray::class_()->alloc()->initWithCapacity(2);
  self->_clients->addObject(client);
}

void removeClient(KSURLHandle* self, SEL, id client) { self->_clients->removeObjectIdenticalTo(client); }

id resourceData(KSURLHandle* self, SEL) {
  if (self->_status == KSURLHandleLoadSucceeded) return self->availableResourceData();
  if (self->_status == KSURLHandleLoadFailed) return nil;
  if (self->_status == KSURLHandleLoadInProgress && caches(self)) {
    KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
    while (self->_status == KSURLHandleLoadInProgress) {
      ks::AutoreleasePool pool;
      loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.25));
    }
    return self->availableResourceData();
  }
  KSData* data = self->loadInForeground();
  if (data) {
    if (caches(self)) {
      replaceData(self, data);
      self->_status = KSURLHandleLoadSucceeded;
    }
    tellClients(self, ks::sel<"URLHandleResourceDidFinishLoading:">());
    return data;
  }
  KSString* reason =
      KSString::class_()->stringWithFormat(ks::url::localized(ks::str<"Don't know how to load URL %@">()), self);
  if (caches(self)) {
    replaceData(self, reason);
    self->_status = KSURLHandleLoadFailed;
  }
  tellClients(self, ks::sel<"URLHandle:resourceDidFailLoadingWithReason:">(), reason);
  return nil;
}

// The status is in progress, and the clients know, before the subclass
// starts: a subclass that fails at once (a file that cannot be opened)
// then leaves the handle failed, not in progress for ever.
void loadInBackground(KSURLHandle* self, SEL) {
  if (self->_status == KSURLHandleLoadInProgress) {
    ks::log("Cannot start a second background load using the same handle while one is in progress");
    return;
  }
  if (self->_status != KSURLHandleNotLoaded) self->flushCachedData();
  self->_status = KSURLHandleLoadInProgress;
  tellClients(self, ks::sel<"URLHandleResourceDidBeginLoading:">());
  self->beginLoadInBackground();
}

void cancelLoadInBackground(KSURLHandle* self, SEL) {
  if (self->_status != KSURLHandleLoadInProgress) return;
  self->endLoadInBackground();
  self->_status = KSURLHandleNotLoaded;
  self->flushCachedData();
  tellClients(self, ks::sel<"URLHandleResourceDidCancelLoading:">());
}

void flushCachedData(KSURLHandle* self, SEL) {
  if (self->_status == KSURLHandleLoadInProgress) return self->cancelLoadInBackground();
  if (caches(self)) replaceData(self, emptyBuffer());
  self->_status = KSURLHandleNotLoaded;
}

void didLoadBytesLoadComplete(KSURLHandle* self, SEL, KSData* data, BOOL complete) {
  if (caches(self)) {
    if (data && ks::rootFace(self->_data)->isKindOfClass(KSMutableData::class_()))
      ks::as<KSMutableData>(self->_data)->appendData(data);
    if (complete) {
      if (ks::rootFace(self->_data)->isKindOfClass(KSData::class_()))
        replaceData(self, ks::as<KSData>(self->_data)->copy()->autorelease());
      self->_status = KSURLHandleLoadSucceeded;
    }
  } else if (complete) {
    self->_status = KSURLHandleNotLoaded;
  }
  KSAutorelease(KSRetain(self));
  if (data) tellClients(self, ks::sel<"URLHandle:resourceDataDidBecomeAvailable:">(), data);
  if (complete) tellClients(self, ks::sel<"URLHandleResourceDidFinishLoading:">());
}

void backgroundLoadDidFailWithReason(KSURLHandle* self, SEL, KSString* reason) {
  if (caches(self)) {
    replaceData(self, reason);
    self->_status = KSURLHandleLoadFailed;
  } else {
    self->_status = KSURLHandleNotLoaded;
  }
  KSAutorelease(KSRetain(self));
  tellClients(self, ks::sel<"URLHandle:resourceDidFailLoadingWithReason:">(), reason);
}

template <class R, class... A>
R abstract(KSURLHandle* self, SEL _cmd, A...) {
  KSRequestConcreteImplementation(self, _cmd, KSURLHandle::class_());
}

}  // namespace

KSString* ks::url::localized(KSString* key) {
  KSBundle* bundle = _KSKeelsonBundle();
  return bundle ? bundle->localizedStringForKey_value_table(key, __KSEmptyString, ks::str<"URL">()) : key;
}

KS_CLASS_DEFINITION(KSURLHandle, KSObject);
KS_REGISTER_CLASS(KSURLHandle,
                  {
                      ks::method<initWithURLCached>("initWithURL:cached:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<status>("status"),
                      ks::method<availableResourceData>("availableResourceData"),
                      ks::method<resourceData>("resourceData"),
                      ks::method<failureReason>("failureReason"),
                      ks::method<addClient>("addClient:"),
                      ks::method<removeClient>("removeClient:"),
                      ks::method<loadInBackground>("loadInBackground"),
                      ks::method<cancelLoadInBackground>("cancelLoadInBackground"),
                      ks::method<flushCachedData>("flushCachedData"),
                      ks::method<didLoadBytesLoadComplete>("didLoadBytes:loadComplete:"),
                      ks::method<backgroundLoadDidFailWithReason>("backgroundLoadDidFailWithReason:"),
                      ks::method<abstract<BOOL, KSData*>>("writeData:"),
                      ks::method<abstract<id, KSString*>>("propertyForKey:"),
                      ks::method<abstract<id, KSString*>>("propertyForKeyIfAvailable:"),
                      ks::method<abstract<BOOL, id, KSString*>>("writeProperty:forKey:"),
                      ks::method<abstract<id>>("loadInForeground"),
                      ks::method<abstract<void>>("beginLoadInBackground"),
                      ks::method<abstract<void>>("endLoadInBackground"),
                  },
                  {
                      ks::method<registerURLHandleClass>("registerURLHandleClass:"),
                      ks::method<URLHandleClassForURL>("URLHandleClassForURL:"),
                      ks::method<canInitWithURL>("canInitWithURL:"),
                      ks::method<cachedHandleForURL>("cachedHandleForURL:"),
                  },
                  {
                      ks::ivar<&KSURLHandle::_clients>("_clients"),
                      ks::ivar<&KSURLHandle::_data>("_data"),
                      ks::ivar<&KSURLHandle::_status>("_status"),
                      ks::ivar<&KSURLHandle::_reserved>("_reserved"),
                  });
