// KSDictionary, the immutable map from keys to values: the public face of a
// class cluster whose instances are the private concrete classes of
// KSConcreteDictionary.h. A dictionary holds its own copy of every key
// (made with copyWithZone: in its zone) and retains every value; neither is
// ever nil. Keys are found by their hash and isEqual:. Subclasses outside the
// cluster supply count, objectForKey:, keyEnumerator and
// initWithObjects:forKeys:count:. The mutable side is KSMutableDictionary.h.
//
//   KSDictionary* d = KSDictionary::class_()->dictionaryWithObjectsAndKeys(v1, k1, v2, k2);
//   id v = d->objectForKey(k2);
#pragma once

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSCoder;
struct KSEnumerator;

struct KSMutableDictionary;

struct KSDictionary : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Sent to KSDictionary itself: the shared empty dictionary, not retained.
    Self* dictionary() { return ks::send<Self*>(this, ks::sel<"dictionary">()); }
    Self* dictionaryWithObjects_forKeys_count(const id* objects, const id* keys, uint32_t count) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithObjects:forKeys:count:">(), objects, keys, count);
    }
    Self* dictionaryWithObject_forKey(id object, id key) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithObject:forKey:">(), object, key);
    }
    Self* dictionaryWithObjects_forKeys(KSArray* objects, KSArray* keys) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithObjects:forKeys:">(), objects, keys);
    }
    // Value, key, value, key ... up to the first nil (the face adds it).
    template <class... T>
    Self* dictionaryWithObjectsAndKeys(id first, T... rest) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithObjectsAndKeys:">(), first,
                                     ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
    Self* dictionaryWithDictionary(KSDictionary* other) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithDictionary:">(), other);
    }
  };
  KS_CLASS_FACE(KSDictionary)

  // A copy is immutable and a mutable copy mutable, from either side of the cluster.
  KSDictionary* copy() { return ks::send<KSDictionary*>(this, ks::sel<"copy">()); }
  KSMutableDictionary* mutableCopy() { return ks::send<KSMutableDictionary*>(this, ks::sel<"mutableCopy">()); }
  KSDictionary* copyWithZone(KSZone* zone) { return ks::send<KSDictionary*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableDictionary* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  id objectForKey(id key) { return ks::send<id>(this, ks::sel<"objectForKey:">(), key); }
  // An autoreleased enumerator over the keys, in no promised order.
  KSEnumerator* keyEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"keyEnumerator">()); }
  BOOL isEqualToDictionary(KSDictionary* other) {
    return ks::send<BOOL>(this, ks::sel<"isEqualToDictionary:">(), other);
  }

  KSDictionary* initWithObjects_forKeys_count(const id* objects, const id* keys, uint32_t count) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithObjects:forKeys:count:">(), objects, keys, count);
  }
  KSDictionary* initWithObjects_forKeys(KSArray* objects, KSArray* keys) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithObjects:forKeys:">(), objects, keys);
  }
  template <class... T>
  KSDictionary* initWithObjectsAndKeys(id first, T... rest) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithObjectsAndKeys:">(), first,
                        ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }
  KSDictionary* initWithDictionary(KSDictionary* other) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithDictionary:">(), other);
  }
  KSDictionary* initWithDictionary_copyItems(KSDictionary* other, BOOL copyItems) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithDictionary:copyItems:">(), other, copyItems);
  }

  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSDictionary* initWithCoder(KSCoder* coder) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithCoder:">(), coder);
  }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
};
