// KSURL's loading operations: the handle for the URL from the registry,
// foreground loads and properties through it, and background loads for
// clients, whom the URL tells of its handles' progress. _clients maps each
// client to the handle serving it; it exists only while it has entries.
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/KSURLHandle.h"
#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// Tells a client only what it answers.
template <class... A>
void tell(id client, SEL message, A... args) {
  if (ks::rootFace(client)->respondsToSelector(message)) ks::send<void>(client, message, args...);
}

id URLHandleUsingCache(KSURL* self, SEL, BOOL cached) {
  Class cls = KSURLHandle::class_()->URLHandleClassForURL(self);
  if (!cls) return nil;
  auto* handles = ks::asClass<KSURLHandle>(cls);
  if (cached) return handles->cachedHandleForURL(self);
  return handles->alloc()->initWithURL_cached(self, NO)->autorelease();
}

KSURLHandle* handleFor(KSURL* self, BOOL cached) {
  return ks::send<KSURLHandle*>(self, ks::sel<"URLHandleUsingCache:">(), cached);
}

id resourceDataUsingCache(KSURL* self, SEL, BOOL cached) { return handleFor(self, cached)->resourceData(); }
id propertyForKey(KSURL* self, SEL, KSString* key) { return handleFor(self, NO)->propertyForKey(key); }
BOOL setResourceData(KSURL* self, SEL, KSData* data) { return handleFor(self, YES)->writeData(data); }
BOOL setPropertyForKey(KSURL* self, SEL, id property, KSString* key) {
  return handleFor(self, YES)->writeProperty_forKey(property, key);
}

void record(KSURL* self, id client, KSURLHandle* handle) {
  if (!self->_clients)
    self->_clients = KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 10, self->zone());
  KSMapInsert(self->_clients, client, handle);
  // Once per handle: the URL already relays to every client recorded under
  // it, and a second place in the list would give each piece twice.
  if (!handle->_clients || handle->_clients->indexOfObjectIdenticalTo(self) == KSNotFound) handle->addClient(self);
}

void loadResourceDataNotifyingClientUsingCache(KSURL* self, SEL, id client, BOOL cached) {
  KSURLHandle* handle = handleFor(self, cached);
  if (!handle) {
    tell(client, ks::sel<"URL:resourceDidFailLoadingWithReason:">(), self,
         KSString::class_()->stringWithFormat(ks::url::localized(ks::str<"Don't know how to load URL %@">()), self));
    return;
  }
  switch (int status = handle->status()) {
    case KSURLHandleLoadSucceeded:
      tell(client, ks::sel<"URL:resourceDataDidBecomeAvailable:">(), self, handle->resourceData());
      tell(client, ks::sel<"URLResourceDidFinishLoading:">(), self);
      break;
    case KSURLHandleLoadInProgress:
      tell(client, ks::sel<"URL:resourceDataDidBecomeAvailable:">(), self, handle->availableResourceData());
      record(self, client, handle);
      break;
    case KSURLHandleNotLoaded:
      record(self, client, handle);
      handle->loadInBackground();
      break;
    case KSURLHandleLoadFailed:
      tell(client, ks::sel<"URL:resourceDidFailLoadingWithReason:">(), self, handle->failureReason());
      break;
    default:
      ks::log("Encountered unknown KSURLHandle status value %d", status);
  }
}

// The clients recorded under handle, retained by the array.
KSMutableArray* clientsOf(KSURL* self, KSURLHandle* handle) {
  KSMutableArray* clients = KSMutableArray::class_()->arrayWithCapacity(2);
  if (!self->_clients) return clients;
  KSMapEnumerator walk = KSEnumerateMapTable(self->_clients);
  void *client, *value;
  while (KSNextMapEnumeratorPair(&walk, &client, &value))
    if (value == handle) clients->addObject(static_cast<id>(client));
  return clients;
}

void dataAvailable(KSURL* self, SEL, KSURLHandle* handle, KSData* data) {
  KSMutableArray* clients = clientsOf(self, handle);
  for (uint32_t i = 0, n = clients->count(); i < n; i++)
    tell(clients->objectAtIndex(i), ks::sel<"URL:resourceDataDidBecomeAvailable:">(), self, data);
}

void beganLoading(KSURL*, SEL, KSURLHandle*) {}

// The load is over for every client recorded under the handle: each is
// told and forgotten, then the URL leaves the handle's clients.
template <class... A>
void endFor(KSURL* self, KSURLHandle* handle, SEL message, A... args) {
  KSMutableArray* clients = clientsOf(self, handle);
  KSAutorelease(KSRetain(self));
  for (uint32_t i = 0, n = clients->count(); i < n; i++) {
    id client = clients->objectAtIndex(i);
    tell(client, message, self, args...);
    if (self->_clients) KSMapRemove(self->_clients, client);
  }
  handle->removeClient(self);
  if (self->_clients && KSCountMapTable(self->_clients) == 0) {
    KSFreeMapTable(self->_clients);
    self->_clients = nullptr;
  }
}

void finishedLoading(KSURL* self, SEL, KSURLHandle* handle) {
  endFor(self, handle, ks::sel<"URLResourceDidFinishLoading:">());
}

void cancelledLoading(KSURL* self, SEL, KSURLHandle* handle) {
  endFor(self, handle, ks::sel<"URLResourceDidCancelLoading:">());
}

void failedLoading(KSURL* self, SEL, KSURLHandle* handle, KSString* reason) {
  endFor(self, handle, ks::sel<"URL:resourceDidFailLoadingWithReason:">(), reason);
}

}  // namespace

KS_REGISTER_CATEGORY(KSURL, KSURLLoading,
                     {
                         ks::method<URLHandleUsingCache>("URLHandleUsingCache:"),
                         ks::method<resourceDataUsingCache>("resourceDataUsingCache:"),
                         ks::method<propertyForKey>("propertyForKey:"),
                         ks::method<setResourceData>("setResourceData:"),
                         ks::method<setPropertyForKey>("setProperty:forKey:"),
                         ks::method<loadResourceDataNotifyingClientUsingCache>(
                             "loadResourceDataNotifyingClient:usingCache:"),
                         ks::method<dataAvailable>("URLHandle:resourceDataDidBecomeAvailable:"),
                         ks::method<beganLoading>("URLHandleResourceDidBeginLoading:"),
                         ks::method<finishedLoading>("URLHandleResourceDidFinishLoading:"),
                         ks::method<cancelledLoading>("URLHandleResourceDidCancelLoading:"),
                         ks::method<failedLoading>("URLHandle:resourceDidFailLoadingWithReason:"),
                     });
