// VLMultiKeyDictionary: a dictionary keyed by a short list of strings (a
// name, a path, a language...), used by the caches of the resource classes
// in place of composite key strings. Every stored key list is nil-ended, owned
// by the table and holds its keys retained; values are retained. A lookup
// builds its key list on the stack and allocates nothing.
//
//   dict->setObject_forKeys(definition, name, language);
//   id found = dict->objectForKeys(name, language);   // nil when absent
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSEnumerator;
struct KSMapTable;
struct KSString;

struct VLMultiKeyDictionary : KSObject {
  KS_CLASS_FACE(VLMultiKeyDictionary)

  KSMapTable* _mapTable;

  // Room for capacity entries (init: 4).
  VLMultiKeyDictionary* initWithCapacity(uint32_t capacity) {
    return ks::send<VLMultiKeyDictionary*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  // The keys end at the first nil; the face adds one after the last.
  template <class... T>
  id objectForKeys(id first, T... rest) {
    return ks::send<id>(this, ks::sel<"objectForKeys:">(), first, ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  template <class... T>
  void setObject_forKeys(id value, id first, T... rest) {
    ks::send<void>(this, ks::sel<"setObject:forKeys:">(), value, first,
                   ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  void removeAllObjects() { ks::send<void>(this, ks::sel<"removeAllObjects">()); }
  // Over the values as they are now.
  KSEnumerator* objectEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"objectEnumerator">()); }
};

namespace vl {
// Visits each value of dictionary in the order its objectEnumerator
// answers them; the dictionary must not change meanwhile.
void eachValue(VLMultiKeyDictionary* dictionary, void (*visit)(id value, void* context), void* context);
}  // namespace vl

