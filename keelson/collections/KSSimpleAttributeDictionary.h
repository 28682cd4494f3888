// KSSimpleAttributeDictionary: the small immutable dictionary that the runs
// of attributed strings hold. Object and table are one allocation of
// exactly as many slots as entries, every slot used (open addressing from
// hash mod count); keys are looked up by identity first. It never changes
// after it is made: "changing" one makes a new one (newWithKey:object:).
// Its reference count lives in the instance, under the strings' spin lock.
#pragma once

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"

// One entry: the key's hash, the dictionary's own copy of the key, the value retained.
struct KSAttributeDictionaryElement {
  uint32_t hash;
  id key;
  id value;
};

struct KSSimpleAttributeDictionary : KSDictionary {
  template <class Self>
  struct Meta : KSDictionary::Meta<Self> {
    // The shared dictionary without entries, not retained; never freed.
    Self* emptyAttributeDictionary() { return ks::send<Self*>(this, ks::sel<"emptyAttributeDictionary">()); }
    // An owned dictionary with dictionary's entries: an attribute dictionary
    // answers itself retained, nil or an empty one the shared empty one.
    Self* newWithDictionary(KSDictionary* dictionary) {
      return ks::send<Self*>(this, ks::sel<"newWithDictionary:">(), dictionary);
    }
  };
  KS_CLASS_FACE(KSSimpleAttributeDictionary)

  uint32_t numElements;
  uint32_t refCount;  // the reference count minus one; all ones stays
  KSAttributeDictionaryElement elements[1];  // numElements of them, allocated with the instance

  // An owned dictionary with the receiver's entries and key set to value;
  // the receiver itself, retained, when the value is already there.
  KSSimpleAttributeDictionary* newWithKey_object(id key, id value) {
    return ks::send<KSSimpleAttributeDictionary*>(this, ks::sel<"newWithKey:object:">(), key, value);
  }
  // The slot holding key, or 0x7FFFFFFF.
  uint32_t slotForKey(id key) { return ks::send<uint32_t>(this, ks::sel<"slotForKey:">(), key); }
};

// Answers a dictionary's keys in slot order, then nil for ever.
struct KSSimpleAttributeDictionaryEnumerator : KSEnumerator {
  KS_CLASS_FACE(KSSimpleAttributeDictionaryEnumerator)

  KSSimpleAttributeDictionary* dictionary;  // retained
  uint32_t nextElement;

  KSSimpleAttributeDictionaryEnumerator* initWithAttributeDictionary(KSSimpleAttributeDictionary* dictionary) {
    return ks::send<KSSimpleAttributeDictionaryEnumerator*>(this, ks::sel<"initWithAttributeDictionary:">(),
                                                            dictionary);
  }
};
