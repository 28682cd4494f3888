// The private concrete classes of the dictionary cluster and what the
// cluster's files share about them. Both keep their entries in one simple
// dictionary of the hashing engine: each bucket holds the dictionary's own
// key copy and the retained value, hashed by the key's hash and compared by
// isEqual:. Only the shared empty dictionary has no store; _retainCount
// counts references beyond the first and all ones means permanent.
#pragma once

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSSimpleHashing.h"
#include "keelson/objects/KSLibraryPrivate.h"

// How the store pointer appears in the classes' instance-variable records.
KS_ENCODE_STRUCT(KSSimpleDictionary, "{KSSimpleDictionary=II^?}");

struct KSConcreteDictionary : KSDictionary {
  KS_CLASS_FACE(KSConcreteDictionary)
  KSSimpleDictionary* _table;
  uint32_t _retainCount;
  // Nonzero when _table lies in the dictionary's own block, just past its
  // fields: a small immutable dictionary made whole at once (its store
  // never grows) takes one allocation, not two.
  uint32_t _storeInside;
};

struct KSConcreteMutableDictionary : KSMutableDictionary {
  KS_CLASS_FACE(KSConcreteMutableDictionary)
  KSSimpleDictionary* _table;
  uint32_t _retainCount;
};

extern "C" {
// Guarded _retainCount of all concrete dictionaries once the process was
// multithreaded; the counts now change by compare-and-swap and never take it.
extern uint32_t __KSDictionaryRetainLock;

// The store's equality: the stored key's isEqual: with the probe key.
// context is null, or the ks::ByteKeyProbe read from the probe key.
BOOL _KSDictionaryAreObjectsEqual(void* context, const void* stored, const void* probe);
// Releases an entry's key, then its value.
void _KSDictionaryDictRelease(void* argument, const void* key, const void* value);
// "%@: attempt to insert nil key", "...nil value", "%@: attempt to remove nil key".
[[noreturn]] void _KSDictionaryRaiseInsertNilKeyException(KSString* proem);
[[noreturn]] void _KSDictionaryRaiseInsertNilValueException(KSString* proem);
[[noreturn]] void _KSDictionaryRaiseRemoveNilKeyException(KSString* proem);
// Raises "%@: absurd %s: %d" for a value above the largest count, after
// freeing self (the initializer's receiver), with the prefix of self and cmd.
void _KSDictionaryCheckSize(id self, SEL cmd, const char* what, int64_t value);
}

namespace ks {

inline bool isConcreteDictionary(id dictionary) {
  Class cls = dictionary->isa;
  return cls == __KSConcreteDictionaryClass || cls == __KSConcreteMutableDictionaryClass;
}

// The fields both concrete classes share, read through the immutable face.
inline KSConcreteDictionary* concreteDictionary(id dictionary) {
  // A record view, not a conversion: the mutable class is no subclass of the
  // immutable one, but both lay out _table and _retainCount alike.
  return reinterpret_cast<KSConcreteDictionary*>(dictionary);
}

// The shared empty immutable dictionary (made now should start-up not have made it).
KSDictionary* emptyDictionary();

// What allocWithZone: and initWithObjects:forKeys:count: of the immutable
// concrete class would answer, the store inside the dictionary's block;
// nil, having done nothing, for a count of none or beyond a small one, or
// while the class's initializer is not its own (as the send's cache has it
// now): the caller then makes it the usual way.
id newSmallDictionary(const id* objects, const id* keys, uint32_t count, KSZone* zone);

}  // namespace ks
