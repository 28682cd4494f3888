// The ten operations the user defaults ask of their persistent store,
// answered alike by the registry store (KSWindowsRegistryManager) and the
// in-memory fallback (KSNonsavingDefaultsManager): persistent domains by
// name, each a dictionary of keys to property-list values.
#pragma once

#include "runtime/ks_runtime.h"

struct KSArray;
struct KSMutableDictionary;
struct KSDictionary;
struct KSString;

namespace ks::store {

// The store opened at path, owned; nil when it cannot be opened.
inline id open(Class storeClass, KSString* path) {
  id made = ks::send<id>(storeClass, ks::sel<"alloc">());
  return ks::send<id>(made, ks::sel<"initWithPath:">(), path);
}
inline id objectForKey(id store, id key, KSString* domain) {
  return ks::send<id>(store, ks::sel<"objectForKey:domain:">(), key, domain);
}
inline void setObject(id store, id object, id key, KSString* domain) {
  ks::send<void>(store, ks::sel<"setObject:forKey:domain:">(), object, key, domain);
}
inline void removeObject(id store, id key, KSString* domain) {
  ks::send<void>(store, ks::sel<"removeObjectForKey:domain:">(), key, domain);
}
inline KSArray* allDomains(id store) { return ks::send<KSArray*>(store, ks::sel<"allDomains">()); }
inline BOOL domainExists(id store, KSString* domain) {
  return ks::send<BOOL>(store, ks::sel<"domainExists:">(), domain);
}
inline KSMutableDictionary* dictionaryForDomain(id store, KSString* domain) {
  return ks::send<KSMutableDictionary*>(store, ks::sel<"dictionaryForDomain:">(), domain);
}
inline void setDictionary(id store, KSDictionary* dictionary, KSString* domain) {
  ks::send<void>(store, ks::sel<"setDictionary:forDomain:">(), dictionary, domain);
}
inline void removeDomain(id store, KSString* domain) { ks::send<void>(store, ks::sel<"removeDomain:">(), domain); }
inline BOOL synchronize(id store) { return ks::send<BOOL>(store, ks::sel<"synchronize">()); }

}  // namespace ks::store
