// KSURLHandle: the loader of one URL's resource, chosen per scheme through
// a registry of handle classes (the most recent registration asked first),
// loading in the foreground or in the background with its clients told of
// the progress, and keeping the data when made for caching. KSFileURLHandle
// loads file URLs. Handles are used on one thread; background progress
// arrives through that thread's run loop.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSDictionary;
struct KSFileHandle;
struct KSMutableArray;
struct KSNotification;
struct KSURL;

// The status of a load.
enum : int {
  KSURLHandleNotLoaded = 0,
  KSURLHandleLoadSucceeded = 1,
  KSURLHandleLoadInProgress = 2,
  KSURLHandleLoadFailed = 3,
};

// What a handle tells its clients (protocol KSURLHandleClient):
//   URLHandle:resourceDataDidBecomeAvailable:, URLHandleResourceDidBeginLoading:,
//   URLHandleResourceDidFinishLoading:, URLHandleResourceDidCancelLoading:,
//   URLHandle:resourceDidFailLoadingWithReason:
struct KSURLHandle : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    void registerURLHandleClass(Class cls) { ks::send<void>(this, ks::sel<"registerURLHandleClass:">(), cls); }
    Class URLHandleClassForURL(KSURL* url) { return ks::send<Class>(this, ks::sel<"URLHandleClassForURL:">(), url); }
    BOOL canInitWithURL(KSURL* url) { return ks::send<BOOL>(this, ks::sel<"canInitWithURL:">(), url); }
    Self* cachedHandleForURL(KSURL* url) { return ks::send<Self*>(this, ks::sel<"cachedHandleForURL:">(), url); }
  };
  KS_CLASS_FACE(KSURLHandle)

  KSMutableArray* _clients;
  id _data;  // caching: the growing data, the loaded data or the failure reason
  int _status;
  void* _reserved;

  KSURLHandle* initWithURL_cached(KSURL* url, BOOL cached) {
    return ks::send<KSURLHandle*>(this, ks::sel<"initWithURL:cached:">(), url, cached);
  }
  int status() { return ks::send<int>(this, ks::sel<"status">()); }
  KSData* availableResourceData() { return ks::send<KSData*>(this, ks::sel<"availableResourceData">()); }
  KSData* resourceData() { return ks::send<KSData*>(this, ks::sel<"resourceData">()); }
  KSString* failureReason() { return ks::send<KSString*>(this, ks::sel<"failureReason">()); }
  void addClient(id client) { ks::send<void>(this, ks::sel<"addClient:">(), client); }
  void removeClient(id client) { ks::send<void>(this, ks::sel<"removeClient:">(), client); }
  void loadInBackground() { ks::send<void>(this, ks::sel<"loadInBackground">()); }
  void cancelLoadInBackground() { ks::send<void>(this, ks::sel<"cancelLoadInBackground">()); }
  void flushCachedData() { ks::send<void>(this, ks::sel<"flushCachedData">()); }
  void didLoadBytes_loadComplete(KSData* data, BOOL complete) {
    ks::send<void>(this, ks::sel<"didLoadBytes:loadComplete:">(), data, complete);
  }
  void backgroundLoadDidFailWithReason(KSString* reason) {
    ks::send<void>(this, ks::sel<"backgroundLoadDidFailWithReason:">(), reason);
  }
  // Subclass responsibilities.
  BOOL writeData(KSData* data) { return ks::send<BOOL>(this, ks::sel<"writeData:">(), data); }
  id propertyForKey(KSString* key) { return ks::send<id>(this, ks::sel<"propertyForKey:">(), key); }
  id propertyForKeyIfAvailable(KSString* key) {
    return ks::send<id>(this, ks::sel<"propertyForKeyIfAvailable:">(), key);
  }
  BOOL writeProperty_forKey(id property, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"writeProperty:forKey:">(), property, key);
  }
  KSData* loadInForeground() { return ks::send<KSData*>(this, ks::sel<"loadInForeground">()); }
  void beginLoadInBackground() { ks::send<void>(this, ks::sel<"beginLoadInBackground">()); }
  void endLoadInBackground() { ks::send<void>(this, ks::sel<"endLoadInBackground">()); }
};

struct KSFileURLHandle : KSURLHandle {
  KS_CLASS_FACE(KSFileURLHandle)

  KSString* _path;
  KSFileHandle* _fh;
  KSDictionary* _properties;

  KS_INIT_AS_FACE(KSURLHandle, initWithURL_cached)
};
