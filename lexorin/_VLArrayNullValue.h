// _VLArrayNullValue: what an array element assigned nil holds, read back as
// nil. Its single instance is allocated once, when the class is first
// used, and never initialized; retain and release leave it as it is.
#pragma once

#include "keelson/objects/KSObject.h"

struct _VLArrayNullValue : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    id null() { return ks::send<id>(this, ks::sel<"null">()); }
  };
  KS_CLASS_FACE(_VLArrayNullValue)
};
