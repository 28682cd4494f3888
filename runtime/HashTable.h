// HashTable, the older root's table of typed keys and values, each held in
// one word of a bucket. Keys are compared by their type: "@" keys by hash
// and isEqual:, "*" and "%" keys as C strings, every other type as the
// word itself. A bucket whose key word is zero is empty, so a zero key
// (nil, a null string, the number 0) is never stored. Buckets are probed
// in order from the key's hash; nothing is ever removed but by
// freeKeys:values:, so a probe ends at the first empty bucket. The fields
// after isa are in the order the base library's coding category relies on.
#pragma once

#include "runtime/Object.h"

struct HashTableBucket {
  const void* key;
  void* value;
};

// Where an iteration over a table has come to.
struct HashTableState {
  int32_t i;  // the next bucket to look at
  int32_t j;  // unused; kept for the record's size
};
KS_ENCODE_STRUCT(HashTableState, "{HashTableState=ii}");

struct HashTable : Object {
  KS_CLASS_FACE(HashTable)

  int32_t count;
  const char* keyDesc;    // type encodings, kept by whoever gave them (unique strings)
  const char* valueDesc;
  int32_t nbBuckets;
  HashTableBucket* buckets;  // nbBuckets of them in the receiver's zone, null when none

  // An empty table of keys of type keyType and values of type valueType.
  HashTable* initKeyDesc_valueDesc(const char* keyType, const char* valueType) {
    return ks::send<HashTable*>(this, ks::sel<"initKeyDesc:valueDesc:">(), keyType, valueType);
  }
  // Stores value under key, growing the buckets first when they are three
  // quarters full; answers the value the key had (null when it was new or
  // the key is zero, which is not stored).
  void* insertKey_value(const void* key, void* value) {
    return ks::send<void*>(this, ks::sel<"insertKey:value:">(), key, value);
  }
  // The same in the buckets as they are: for a reader that made room for
  // every key it inserts. A full table still grows rather than lose one.
  void* _insertKeyNoRehash_value(const void* key, void* value) {
    return ks::send<void*>(this, ks::sel<"_insertKeyNoRehash:value:">(), key, value);
  }
  // The value stored under key; null when there is none.
  void* valueForKey(const void* key) { return ks::send<void*>(this, ks::sel<"valueForKey:">(), key); }
  HashTableState initState() { return ks::send<HashTableState>(this, ks::sel<"initState">()); }
  // The next entry from state into *key and *value (either may be null);
  // NO once every entry was given.
  BOOL nextState_key_value(HashTableState* state, const void** key, void** value) {
    return ks::send<BOOL>(this, ks::sel<"nextState:key:value:">(), state, key, value);
  }
  // Calls keyFree with every key and valueFree with every value (either may
  // be null) and empties the table.
  HashTable* freeKeys_values(void (*keyFree)(void*), void (*valueFree)(void*)) {
    return ks::send<HashTable*>(this, ks::sel<"freeKeys:values:">(), reinterpret_cast<void*>(keyFree),
                                reinterpret_cast<void*>(valueFree));
  }

  // From the base library's category KSCoderExtensions1 (keelson/objects):
  // releases the keys and values that are objects, emptying the table.
  HashTable* freeObjects() { return ks::send<HashTable*>(this, ks::sel<"freeObjects">()); }
};
