// VLCaseInsensitiveDictionary: a mutable dictionary whose string keys match
// without regard to case ("Width", "WIDTH" and "width" are one key). It never
// holds two keys that differ only in case: setting such a key replaces the
// value of the entry already there, which keeps the spelling it was first
// stored with. Keys are retained, not copied; nil keys and values raise.
#pragma once

#include "keelson/collections/KSMutableDictionary.h"

struct KSMapTable;

struct VLCaseInsensitiveDictionary : KSMutableDictionary {
  KS_CLASS_FACE(VLCaseInsensitiveDictionary)
  KS_INIT_AS_FACE(KSMutableDictionary, initWithCapacity)
  KS_INIT_AS_FACE(KSDictionary, initWithObjects_forKeys_count)
  KS_INIT_AS_FACE(KSDictionary, initWithDictionary_copyItems)
  KS_INIT_AS_FACE(KSDictionary, initWithCoder)

  KSMapTable* _table;

  void _makeTableWithCapacity(uint32_t capacity) {
    ks::send<void>(this, ks::sel<"_makeTableWithCapacity:">(), capacity);
  }
};

namespace vl {
// The key hash: 0 for the empty string, else the upper-case forms of the
// first and last characters multiplied, plus the length.
uint32_t caseInsensitiveHash(KSString* key);
}  // namespace vl
