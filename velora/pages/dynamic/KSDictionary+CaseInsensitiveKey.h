// Binding lookups that also accept the lower-case form of a key, for the
// elements whose bindings ignore case ("HREF" finds "href"). Only the key
// as given and its lower-case form are tried.
//
//   id found = vl::objectForCaseInsensitiveKey(bindings, key);
#pragma once

#include "keelson/collections/KSMutableDictionary.h"

namespace vl {

inline id objectForCaseInsensitiveKey(KSDictionary* dictionary, KSString* key) {
  return ks::send<id>(dictionary, ks::sel<"objectForCaseInsensitiveKey:">(), key);
}
// Removes both the lower-case form and the key as given.
inline void removeObjectForCaseInsensitiveKey(KSMutableDictionary* dictionary, KSString* key) {
  ks::send<void>(dictionary, ks::sel<"removeObjectForCaseInsensitiveKey:">(), key);
}

}  // namespace vl
