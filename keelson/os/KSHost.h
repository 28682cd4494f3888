// KSHost: a network host by its names and IPv4 addresses, the name asked
// for first. Hosts may be kept in a process-wide cache by name and by first
// address (on by default); the cache is read and changed only under the
// host-table lock.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSMutableArray;
struct KSString;

struct KSHost : KSObject {
  KSMutableArray* _names;
  KSMutableArray* _addresses;
  void* reserved;

  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // This machine, by its host name; the loopback address stands in when
    // the name does not resolve. Nil when the host name cannot be read.
    Self* currentHost() { return ks::send<Self*>(this, ks::sel<"currentHost">()); }
    Self* hostWithName(KSString* name) { return ks::send<Self*>(this, ks::sel<"hostWithName:">(), name); }
    // Nil, with no lookup, for text that is not a dotted IPv4 address.
    Self* hostWithAddress(KSString* address) { return ks::send<Self*>(this, ks::sel<"hostWithAddress:">(), address); }
    BOOL isHostCacheEnabled() { return ks::send<BOOL>(this, ks::sel<"isHostCacheEnabled">()); }
    void setHostCacheEnabled(BOOL enabled) { ks::send<void>(this, ks::sel<"setHostCacheEnabled:">(), enabled); }
    void flushHostCache() { ks::send<void>(this, ks::sel<"flushHostCache">()); }
  };
  KS_CLASS_FACE(KSHost)

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSArray* names() { return ks::send<KSArray*>(this, ks::sel<"names">()); }
  KSString* address() { return ks::send<KSString*>(this, ks::sel<"address">()); }
  KSArray* addresses() { return ks::send<KSArray*>(this, ks::sel<"addresses">()); }
  // YES when any of the receiver's addresses is among the other's.
  BOOL isEqualToHost(KSHost* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToHost:">(), other); }
};
