// KSHost: hosts made from resolver entries, and the process-wide cache that
// answers one object per name or first address while it is on. The cache
// dictionary and its flag change only under _KSHostTableLock.
#include "keelson/os/KSHost.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSHostName.h"
#include "keelson/os/KSHostResolver.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSString.h"

namespace {

bool cacheEnabled = true;
KSMutableDictionary* cache = nullptr;

KSHost* cachedHost(KSString* key) {
  ks::HeldLock guard(_KSHostTableLock);
  if (!cacheEnabled || !cache) return nullptr;
  return ks::as<KSHost>(KSRetain(cache->objectForKey(key)));
}

KSString* string(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

id initWithEntry(KSHost* self, const ks::HostEntry& entry, KSString* asked) {
  self->_names = KSMutableArray::class_()->alloc()->initWithCapacity(uint32_t(1 + entry.aliases.size()));
  self->_names->addObject(asked);
  auto addName = [&](const std::string& text) {
    KSString* name = string(text);
    if (!name->isEqualToString(asked)) self->_names->addObject(name);
  };
  addName(entry.officialName);
  for (const std::string& alias : entry.aliases) addName(alias);
  self->_addresses = KSMutableArray::class_()->alloc()->initWithCapacity(uint32_t(entry.addresses.size()));
  for (const std::string& address : entry.addresses) self->_addresses->addObject(string(address));
  return self;
}

// A missing entry answers nil; a cached host by the name asked for wins
// over a new one, which is then cached under that name and its first address.
KSHost* hostFromEntry(Class cls, const std::optional<ks::HostEntry>& entry, KSString* asked) {
  if (!entry) return nullptr;
  if (!asked) asked = string(entry->officialName);
  if (KSHost* cached = cachedHost(asked)) return ks::as<KSHost>(KSAutorelease(cached));
  auto* host = ks::asUnchecked<KSHost>(ks::send<id>(cls, ks::sel<"alloc">()));
  initWithEntry(host, *entry, asked);
  ks::HeldLock guard(_KSHostTableLock);
  if (cacheEnabled) {
    if (!cache) cache = KSMutableDictionary::class_()->alloc()->initWithCapacity(6);
    cache->setObject_forKey(host, asked);
    if (KSString* first = host->address()) cache->setObject_forKey(host, first);
  }
  return ks::as<KSHost>(KSAutorelease(host));
}

// ---- Class side.

id currentHost(Class cls, SEL) {
  KSString* name = KSHostName();
  if (name->length() == 0) return nil;
  std::optional<ks::HostEntry> entry = ks::resolveHostName(name->UTF8String());
  if (!entry) entry = ks::resolveHostName("127.0.0.1");
  return hostFromEntry(cls, entry, name);
}

id hostWithName(Class cls, SEL, KSString* name) {
  if (!name) return nil;
  return hostFromEntry(cls, ks::resolveHostName(name->UTF8String()), name);
}

id hostWithAddress(Class cls, SEL, KSString* address) {
  if (!address) return nil;
  return hostFromEntry(cls, ks::resolveHostAddress(address->UTF8String()), nullptr);
}

BOOL isHostCacheEnabled(Class, SEL) {
  ks::HeldLock guard(_KSHostTableLock);
  return cacheEnabled;
}

void setHostCacheEnabled(Class, SEL, BOOL enabled) {
  ks::HeldLock guard(_KSHostTableLock);
  cacheEnabled = enabled;
}

void flushHostCache(Class, SEL) {
  KSMutableDictionary* old;
  {
    ks::HeldLock guard(_KSHostTableLock);
    old = cache;
    cache = nullptr;
  }
  KSRelease(old);
}

// ---- Instance side.

void dealloc(KSHost* self, SEL _cmd) {
  KSRelease(self->_names);
  KSRelease(self->_addresses);
  ks::sendSuper<void>(&KSHost::_obrt_class, self, _cmd);
}

id name(KSHost* self, SEL) { return self->_names->count() ? self->_names->objectAtIndex(0) : nil; }
id names(KSHost* self, SEL) { return self->_names; }
id address(KSHost* self, SEL) { return self->_addresses->count() ? self->_addresses->objectAtIndex(0) : nil; }
id addresses(KSHost* self, SEL) { return self->_addresses; }

BOOL isEqualToHost(KSHost* self, SEL, KSHost* other) {
  if (self == other) return YES;
  if (!other) return NO;
  KSArray* theirs = other->addresses();
  uint32_t count = self->_addresses->count();
  for (uint32_t i = 0; i < count; i++)
    if (theirs->containsObject(self->_addresses->objectAtIndex(i))) return YES;
  return NO;
}

KSString* description(KSHost* self, SEL) {
  return ks::format("Host %@ (%@ %@)", self->name(), self->_names, self->_addresses);
}

}  // namespace

KS_CLASS_DEFINITION(KSHost, KSObject);
KS_REGISTER_CLASS(KSHost,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<names>("names"),
                      ks::method<address>("address"),
                      ks::method<addresses>("addresses"),
                      ks::method<isEqualToHost>("isEqualToHost:"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<currentHost>("currentHost"),
                      ks::method<hostWithName>("hostWithName:"),
                      ks::method<hostWithAddress>("hostWithAddress:"),
                      ks::method<isHostCacheEnabled>("isHostCacheEnabled"),
                      ks::method<setHostCacheEnabled>("setHostCacheEnabled:"),
                      ks::method<flushHostCache>("flushHostCache"),
                  },
                  {
                      ks::ivar<&KSHost::_names>("names"),
                      ks::ivar<&KSHost::_addresses>("addresses"),
                      ks::ivar<&KSHost::reserved>("reserved"),
                  });
