// OVFlatMutableDictionary, a mutable dictionary whose key paths are never
// split at dots: takeValue:forKeyPath: stores under the whole path as one
// key, and reading a path finds an entry under the whole path first. The
// entries live in _dict, which the dictionary owns for its whole life.
//
//   OVFlatMutableDictionary* query = OVFlatMutableDictionary::class_()->new_();
//   query->takeValue_forKeyPath(value, ks::str<"a.b">());   // one entry, under the key "a.b"
#pragma once

#include "keelson/collections/KSMutableDictionary.h"

struct OVFlatMutableDictionary : KSMutableDictionary {
  KS_CLASS_FACE(OVFlatMutableDictionary)
  KS_INIT_AS_FACE(KSMutableDictionary, initWithCapacity)

  KSMutableDictionary* _dict;  // the entries, owned

  // Answers value as it is: a flat dictionary validates nothing.
  id validateTakeValue_forKeyPath(id value, KSString* path) {
    return ks::send<id>(this, ks::sel<"validateTakeValue:forKeyPath:">(), value, path);
  }
};
