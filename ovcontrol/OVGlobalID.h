// OVGlobalID, the abstract name of one persistent object that holds in any
// editing context. Global IDs are immutable values: they compare and hash
// by content, copying answers the receiver, and they travel between
// processes by copy. The abstract class itself holds nothing and equals
// nothing.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCoder;

extern "C" {
// The operating system's ID of the current process.
int _OVProcessID(void);
}

struct OVGlobalID : KSObject {
  KS_CLASS_FACE(OVGlobalID)

  BOOL isTemporary() { return ks::send<BOOL>(this, ks::sel<"isTemporary">()); }
  // The receiver itself (sent by copy) unless the coder asks for a reference.
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};
