// OVMutableDefaultValueDictionary, a flat dictionary that answers a default
// value for every key it holds no entry for. Reading never stores: count
// and the key enumerator see only the entries set, while objectForKey: and
// everything built on it (key-value reads, key paths) see the default too.
#pragma once

#include "ovcontrol/OVFlatMutableDictionary.h"

struct OVMutableDefaultValueDictionary : OVFlatMutableDictionary {
  KS_CLASS_FACE(OVMutableDefaultValueDictionary)
  KS_INIT_AS_FACE(KSMutableDictionary, initWithCapacity)

  id _defaultValue;  // retained, nil for none

  id defaultValue() { return ks::send<id>(this, ks::sel<"defaultValue">()); }
  void setDefaultValue(id value) { ks::send<void>(this, ks::sel<"setDefaultValue:">(), value); }
};
