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
struct KSData;
struct KSDate;
struct KSString;

extern "C" {
// The operations of dictionaryByCompositingWithDictionary:operation:, each
// a constant string whose text is its own name.
extern KSString* const KSDictionaryAddComponents;      // entries whose key the receiver lacks
extern KSString* const KSDictionaryReplaceComponents;  // values of keys the receiver has
extern KSString* const KSDictionaryRemoveComponents;   // the other's keys removed
extern KSString* const KSDictionarySetComponents;      // every entry of the other
extern KSString* const KSDictionaryToggleComponents;   // present keys removed, absent ones added
}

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
    // Text forms and files (KSDictionary+PropertyList.cpp): autoreleased, nil
    // when the file cannot be read or holds no dictionary.
    Self* dictionaryWithContentsOfFile(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"dictionaryWithContentsOfFile:">(), path);
    }
    Self* dictionaryWithContentsOfURL(id url) { return ks::send<Self*>(this, ks::sel<"dictionaryWithContentsOfURL:">(), url); }
    // From the category OVPointerBasedManipulation (ovcontrol): a mutable
    // dictionary mapping every key to the null object; nil for no keys.
    KSMutableDictionary* dictionaryWithNullValuesForKeys(KSArray* keys) {
      return ks::send<KSMutableDictionary*>(this, ks::sel<"dictionaryWithNullValuesForKeys:">(), keys);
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
  // ---- Listing, searching and derived dictionaries
  // (KSDictionary+Operations.cpp; the concrete classes list their stores
  // directly, KSConcreteDictionary+Listing.cpp).
  // The keys, or the values, in keyEnumerator order, as an autoreleased array.
  KSArray* allKeys() { return ks::send<KSArray*>(this, ks::sel<"allKeys">()); }
  KSArray* allValues() { return ks::send<KSArray*>(this, ks::sel<"allValues">()); }
  // From the web library's category VLExtensions (velora/server): form
  // values "key=value" joined by "&"; the entries whose key has prefix;
  // selector sent with object to every value.
  KSString* _encodeAsCGIFormValues() { return ks::send<KSString*>(this, ks::sel<"_encodeAsCGIFormValues">()); }
  KSDictionary* _subdictionaryForKeysWithPrefix(KSString* prefix) {
    return ks::send<KSDictionary*>(this, ks::sel<"_subdictionaryForKeysWithPrefix:">(), prefix);
  }
  void _makeObjectsPerformSelector_withObject(SEL selector, id object) {
    ks::send<void>(this, ks::sel<"_makeObjectsPerformSelector:withObject:">(), selector, object);
  }
  // Both buffers must hold count entries.
  void getObjects_andKeys(id* objects, id* keys) {
    ks::send<void>(this, ks::sel<"getObjects:andKeys:">(), objects, keys);
  }
  void getKeys(id* keys) { ks::send<void>(this, ks::sel<"getKeys:">(), keys); }
  void getObjects(id* objects) { ks::send<void>(this, ks::sel<"getObjects:">(), objects); }
  KSEnumerator* objectEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"objectEnumerator">()); }
  BOOL containsKey(id key) { return ks::send<BOOL>(this, ks::sel<"containsKey:">(), key); }
  // Values match when identical to the object or equal to it.
  BOOL containsObject(id object) { return ks::send<BOOL>(this, ks::sel<"containsObject:">(), object); }
  uint32_t countForObject(id object) { return ks::send<uint32_t>(this, ks::sel<"countForObject:">(), object); }
  KSArray* allKeysForObject(id object) { return ks::send<KSArray*>(this, ks::sel<"allKeysForObject:">(), object); }
  // One result per key, in the key array's order; marker for an absent key.
  KSArray* objectsForKeys_notFoundMarker(KSArray* keys, id marker) {
    return ks::send<KSArray*>(this, ks::sel<"objectsForKeys:notFoundMarker:">(), keys, marker);
  }
  // The keys ordered by sending comparator to their values.
  KSArray* keysSortedByValueUsingSelector(SEL comparator) {
    return ks::send<KSArray*>(this, ks::sel<"keysSortedByValueUsingSelector:">(), comparator);
  }
  // From the category OVPointerBasedManipulation (ovcontrol): the entries
  // whose value other lacks or holds unequal, as a mutable dictionary; nil
  // when there is none.
  KSMutableDictionary* dictionaryExcludingEquivalentValuesInDictionary(KSDictionary* other) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"dictionaryExcludingEquivalentValuesInDictionary:">(), other);
  }
  KSDictionary* invertedDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"invertedDictionary">()); }
  // operation is one of the five KSDictionary...Components constants.
  KSDictionary* dictionaryByCompositingWithDictionary_operation(KSDictionary* other, KSString* operation) {
    return ks::send<KSDictionary*>(this, ks::sel<"dictionaryByCompositingWithDictionary:operation:">(), other,
                                   operation);
  }
  // ---- Text forms and property-list files (KSDictionary+PropertyList.cpp). The
  // text is the property-list form: one line when it fits in 79 characters.
  KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
  KSString* descriptionWithLocale(id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:">(), locale);
  }
  KSString* descriptionWithLocale_indent(id locale, uint32_t level) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:indent:">(), locale, level);
  }
  // Every entry as "key" = "value"; and a newline, in keyEnumerator order;
  // the keys must be strings.
  KSString* descriptionInStringsFileFormat() {
    return ks::send<KSString*>(this, ks::sel<"descriptionInStringsFileFormat">());
  }
  KSString* _stringToWrite() { return ks::send<KSString*>(this, ks::sel<"_stringToWrite">()); }
  BOOL writeToFile_atomically(KSString* path, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToFile:atomically:">(), path, atomically);
  }
  BOOL writeToURL_atomically(id url, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToURL:atomically:">(), url, atomically);
  }
  // These free the receiver and answer a new dictionary or nil.
  KSDictionary* _initWithData(KSData* data) { return ks::send<KSDictionary*>(this, ks::sel<"_initWithData:">(), data); }
  KSDictionary* initWithContentsOfFile(KSString* path) {
    return ks::send<KSDictionary*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  KSDictionary* initWithContentsOfURL(id url) { return ks::send<KSDictionary*>(this, ks::sel<"initWithContentsOfURL:">(), url); }

  // ---- Attribute dictionaries, from the category KSFileAttributes
  // (keelson/files/KSFileAttributes.h): the typed values of the "KSFile..."
  // keys; 0 or nil for a key that is absent. Account numbers are always 0.
  unsigned long long fileSize() { return ks::send<unsigned long long>(this, ks::sel<"fileSize">()); }
  KSDate* fileModificationDate() { return ks::send<KSDate*>(this, ks::sel<"fileModificationDate">()); }
  KSString* fileType() { return ks::send<KSString*>(this, ks::sel<"fileType">()); }
  uint32_t filePosixPermissions() { return ks::send<uint32_t>(this, ks::sel<"filePosixPermissions">()); }
  KSString* fileOwnerAccountName() { return ks::send<KSString*>(this, ks::sel<"fileOwnerAccountName">()); }
  uint32_t fileOwnerAccountNumber() { return ks::send<uint32_t>(this, ks::sel<"fileOwnerAccountNumber">()); }
  KSString* fileGroupOwnerAccountName() { return ks::send<KSString*>(this, ks::sel<"fileGroupOwnerAccountName">()); }
  uint32_t fileGroupOwnerAccountNumber() {
    return ks::send<uint32_t>(this, ks::sel<"fileGroupOwnerAccountNumber">());
  }
  unsigned long long fileSystemNumber() { return ks::send<unsigned long long>(this, ks::sel<"fileSystemNumber">()); }
  unsigned long long fileSystemFileNumber() {
    return ks::send<unsigned long long>(this, ks::sel<"fileSystemFileNumber">());
  }
  // ---- From the category OVDictionaryExtras (ovcontrol).
  BOOL containsObjectsNotIdenticalTo(id object) {
    return ks::send<BOOL>(this, ks::sel<"containsObjectsNotIdenticalTo:">(), object);
  }
  BOOL boolValueForKey_default(id key, BOOL fallback) {
    return ks::send<BOOL>(this, ks::sel<"boolValueForKey:default:">(), key, fallback);
  }
  id nilEnabledValueForKey(id key) { return ks::send<id>(this, ks::sel<"nilEnabledValueForKey:">(), key); }
  KSMutableDictionary* shallowMutableCopy() {  // owned
    return ks::send<KSMutableDictionary*>(this, ks::sel<"shallowMutableCopy">());
  }
  KSDictionary* changedValuesInDictionary_withKeys(KSDictionary* other, KSArray* keys) {
    return ks::send<KSDictionary*>(this, ks::sel<"changedValuesInDictionary:withKeys:">(), other, keys);
  }
};

