// KSMutableDictionary, the dictionary that can change: the public face of
// the mutable side of the dictionary cluster. Setting a value for a key
// already present keeps the stored key and replaces the value. Subclasses
// outside the cluster supply initWithCapacity:, setObject:forKey: and
// removeObjectForKey:. A mutable dictionary belongs to one thread at a time.
#pragma once

#include "keelson/collections/KSDictionary.h"

struct KSMutableDictionary : KSDictionary {
  template <class Self>
  struct Meta : KSDictionary::Meta<Self> {
    Self* dictionaryWithCapacity(uint32_t capacity) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithCapacity:">(), capacity);
    }
  };
  KS_CLASS_FACE(KSMutableDictionary)

  KSMutableDictionary* initWithCapacity(uint32_t capacity) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"initWithCapacity:">(), capacity);
  }
  // KSDictionary's initializers, sent to a mutable dictionary, answer a mutable one.
  KS_INIT_AS_FACE(KSDictionary, initWithObjects_forKeys_count)
  KS_INIT_AS_FACE(KSDictionary, initWithObjects_forKeys)
  KS_INIT_AS_FACE(KSDictionary, initWithObjectsAndKeys)
  KS_INIT_AS_FACE(KSDictionary, initWithDictionary)
  KS_INIT_AS_FACE(KSDictionary, initWithDictionary_copyItems)
  KS_INIT_AS_FACE(KSDictionary, initWithCoder)
  void setObject_forKey(id object, id key) { ks::send<void>(this, ks::sel<"setObject:forKey:">(), object, key); }
  void removeObjectForKey(id key) { ks::send<void>(this, ks::sel<"removeObjectForKey:">(), key); }
  void removeAllObjects() { ks::send<void>(this, ks::sel<"removeAllObjects">()); }
  void addEntriesFromDictionary(KSDictionary* other) {
    ks::send<void>(this, ks::sel<"addEntriesFromDictionary:">(), other);
  }
  void setDictionary(KSDictionary* other) { ks::send<void>(this, ks::sel<"setDictionary:">(), other); }
  // From the web library's category VLExtensions (velora/server).
  // Removes the value and answers it, autoreleased.
  id _extractObjectForKey(id key) { return ks::send<id>(this, ks::sel<"_extractObjectForKey:">(), key); }
  void _setObjectOrNil_forKey(id object, id key) {
    ks::send<void>(this, ks::sel<"_setObjectOrNil:forKey:">(), object, key);
  }
  KSDictionary* _extractObjectsForKeysWithPrefix_removePrefix(KSString* prefix, BOOL removePrefix) {
    return ks::send<KSDictionary*>(this, ks::sel<"_extractObjectsForKeysWithPrefix:removePrefix:">(), prefix,
                                   removePrefix);
  }
  // ---- Removals by key list or value, and inverting (KSDictionary+Operations.cpp).
  void removeObjectsForKeys(KSArray* keys) { ks::send<void>(this, ks::sel<"removeObjectsForKeys:">(), keys); }
  // Removes the entries whose value is the object itself (identity only).
  void removeKeysForObject(id object) { ks::send<void>(this, ks::sel<"removeKeysForObject:">(), object); }
  // Each value becomes the key of its former key. A value that cannot be
  // a key raises and leaves the dictionary as it was.
  void invert() { ks::send<void>(this, ks::sel<"invert">()); }
  // Only the top level of a collection read from a file is mutable.
  KS_INIT_AS_FACE(KSDictionary, initWithContentsOfFile)
  KS_INIT_AS_FACE(KSDictionary, initWithContentsOfURL)
  // From the category OVPointerBasedManipulation (ovcontrol): entries moved
  // to the keys at the same places, overridden from another dictionary, and
  // removed unless their key is (by identity) in keys.
  void translateFromKeys_toKeys(KSArray* from, KSArray* to) {
    ks::send<void>(this, ks::sel<"translateFromKeys:toKeys:">(), from, to);
  }
  void overrideEntriesWithObjectsFromDictionary_keys(KSDictionary* other, KSArray* keys) {
    ks::send<void>(this, ks::sel<"overrideEntriesWithObjectsFromDictionary:keys:">(), other, keys);
  }
  void removeKeysNotIn(KSArray* keys) { ks::send<void>(this, ks::sel<"removeKeysNotIn:">(), keys); }
};

