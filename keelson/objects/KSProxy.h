// KSProxy, the second root class, for objects that stand for other objects.
// It answers reference counting, identity, class and description itself and
// hands everything else to forwardInvocation:, which subclasses implement.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSProxy : obrt_object {
  template <class Self>
  struct Meta : obrt_class {
    Self* alloc() { return ks::send<Self*>(this, ks::sel<"alloc">()); }
    Self* allocWithZone(KSZone* zone) { return ks::send<Self*>(this, ks::sel<"allocWithZone:">(), zone); }
  };
  KS_CLASS_FACE(KSProxy)

  void release() { ks::send<void>(this, ks::sel<"release">()); }
  uint32_t retainCount() { return ks::send<uint32_t>(this, ks::sel<"retainCount">()); }
  KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
  BOOL isProxy() { return ks::send<BOOL>(this, ks::sel<"isProxy">()); }
};
