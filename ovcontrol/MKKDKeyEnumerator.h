// MKKDKeyEnumerator, the key walk of a known-key dictionary: the keys of
// its filled slots in key-set order, then the overflow dictionary's keys.
// It keeps the dictionary alive while it walks; the dictionary must not
// change meanwhile.
#pragma once

#include "keelson/collections/KSEnumerator.h"

struct _OVMutableKnownKeyDictionary;

struct MKKDKeyEnumerator : KSEnumerator {
  KS_CLASS_FACE(MKKDKeyEnumerator)

  _OVMutableKnownKeyDictionary* target;  // retained
  int position;                          // the next slot to examine
  int end;                               // the number of slots
  id* tvalues;                           // the dictionary's value slots
  KSEnumerator* extraEnumerator;         // the overflow keys' walk, retained; made when the slots run out
  id* keys;                              // the key set's keys
};

namespace ov {
// An autoreleased walk over dictionary's keys.
MKKDKeyEnumerator* keyEnumeratorOf(_OVMutableKnownKeyDictionary* dictionary);
}  // namespace ov
