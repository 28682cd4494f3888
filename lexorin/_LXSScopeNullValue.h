// _LXSScopeNullValue: the value scopes store for nil. Its single instance
// is allocated once, when the class is first used, and never initialized;
// a slot that holds it is declared and reads back as nil.
#pragma once

#include "keelson/objects/KSObject.h"

struct _LXSScopeNullValue : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The single instance, neither retained nor autoreleased.
    id null() { return ks::send<id>(this, ks::sel<"null">()); }
  };
  KS_CLASS_FACE(_LXSScopeNullValue)
};
