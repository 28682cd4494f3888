// OVNull, the one null object that stands for nil where nil cannot be
// stored: in dictionaries, arrays and qualifiers. There is exactly one
// instance per process, never freed; allocating, copying or decoding one
// answers it, so code tests for it by comparing pointers with null().
#pragma once

#include "keelson/objects/KSObject.h"

struct KSNotification;

struct OVNull : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared instance.
    Self* null() { return ks::send<Self*>(this, ks::sel<"null">()); }
    // From the category OVGlobalRetainLock (OVGlobalLocks.cpp): makes the
    // control layer's locks, once, however often it is sent.
    void _ovNowMultiThreaded(KSNotification* notification) {
      ks::send<void>(this, ks::sel<"_ovNowMultiThreaded:">(), notification);
    }
  };
  KS_CLASS_FACE(OVNull)
};
