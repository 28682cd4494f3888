// Map tables: unordered maps from key words to value words, keys hashed,
// compared, owned and described by key callbacks, values owned and
// described by value callbacks. A table owns one simple dictionary of the
// hashing engine; the key callbacks' not-a-key marker is never stored, and
// every key and value in the table has been retained once by its callbacks.
#pragma once

#include <cstdint>

#include "keelson/collections/KSSimpleHashing.h"
#include "runtime/obrt_encoding.h"

struct KSString;
struct KSMapTable;

// Null entries: the key word is its hash, identity is equality, nothing is
// retained or released, the word's value is its text.
struct KSMapTableKeyCallBacks {
  uint32_t (*hash)(KSMapTable* table, const void* key);
  BOOL (*isEqual)(KSMapTable* table, const void* stored, const void* probe);
  void (*retain)(KSMapTable* table, const void* key);
  void (*release)(KSMapTable* table, const void* key);
  KSString* (*describe)(KSMapTable* table, const void* key);
  const void* notAKeyMarker;  // a key that can never be inserted or removed
};

struct KSMapTableValueCallBacks {
  void (*retain)(KSMapTable* table, const void* value);
  void (*release)(KSMapTable* table, const void* value);
  KSString* (*describe)(KSMapTable* table, const void* value);
};

struct KSMapTable {
  KSSimpleDictionary* store;  // its equality function leads to keyCallBacks.isEqual
  // Set at creation when the key callbacks neither hash nor compare: keys
  // are then found by address along their spread word hash's probe path.
  bool keysByAddress;
  KSMapTableKeyCallBacks keyCallBacks;
  KSMapTableValueCallBacks valueCallBacks;
};
// Opaque where an object keeps a table in an instance variable.
KS_ENCODE_STRUCT(KSMapTable, "{_KSMapTable}");

// Walks the store as it was when the walk began; the table must not change
// meanwhile.
struct KSMapEnumerator {
  uint32_t remaining;  // buckets not yet visited
  uint32_t reserved;
  KSSimpleDictionary* store;
};

extern "C" {

// Integer keys. The marker is the smallest 32-bit integer sign-extended to
// a word, 0xFFFFFFFF80000000, so every other int (0 included) is a key.
extern const KSMapTableKeyCallBacks KSIntMapKeyCallBacks;
// Pointers nobody owns; the marker is null.
extern const KSMapTableKeyCallBacks KSNonOwnedPointerMapKeyCallBacks;
// Pointers nobody owns, null included; the marker is the all-ones word
// (uintptr_t)-1.
extern const KSMapTableKeyCallBacks KSNonOwnedPointerOrNullMapKeyCallBacks;
// Pointers from the C heap, freed when they leave; the marker is null.
extern const KSMapTableKeyCallBacks KSOwnedPointerMapKeyCallBacks;
// Objects hashed and compared by message, retained while keys; marker nil.
extern const KSMapTableKeyCallBacks KSObjectMapKeyCallBacks;
extern const KSMapTableKeyCallBacks KSNonRetainedObjectMapKeyCallBacks;

extern const KSMapTableValueCallBacks KSIntMapValueCallBacks;
extern const KSMapTableValueCallBacks KSNonOwnedPointerMapValueCallBacks;
extern const KSMapTableValueCallBacks KSOwnedPointerMapValueCallBacks;
extern const KSMapTableValueCallBacks KSObjectMapValueCallBacks;
extern const KSMapTableValueCallBacks KSNonRetainedObjectMapValueCallBacks;

// A new empty table for capacity entries in zone (nil: the default zone),
// with copies of both callback records. Raises as KSCreateSimpleDictionary.
KSMapTable* KSCreateMapTableWithZone(KSMapTableKeyCallBacks keyCallBacks, KSMapTableValueCallBacks valueCallBacks,
                                     uint32_t capacity, KSZone* zone);
KSMapTable* KSCreateMapTable(KSMapTableKeyCallBacks keyCallBacks, KSMapTableValueCallBacks valueCallBacks,
                             uint32_t capacity);
// Releases every key and value, then frees the store and the table.
void KSFreeMapTable(KSMapTable* table);
// Releases and removes every entry; the store keeps its size.
void KSResetMapTable(KSMapTable* table);
// YES for one table twice; else YES when the counts agree and every key of
// table1 is in table2 (by table2's callbacks). Values are not compared.
BOOL KSCompareMapTables(KSMapTable* table1, KSMapTable* table2);
// A new table in zone with table's callbacks and entries, each key and
// value retained once more.
KSMapTable* KSCopyMapTableWithZone(KSMapTable* table, KSZone* zone);
// YES when key is present, storing the stored key and its value through
// the references that are not null; NO, touching neither, otherwise.
BOOL KSMapMember(KSMapTable* table, const void* key, void** originalKey, void** value);
// The value of key, or null (also for a key stored with a null value).
void* KSMapGet(KSMapTable* table, const void* key);
// Stores value under key: a present key keeps its stored key, and its old
// value is released; a new key and the value are retained. The marker as
// key raises KSInvalidArgumentException.
void KSMapInsert(KSMapTable* table, const void* key, const void* value);
// Adds an entry whose key is absent; raises KSInvalidArgumentException,
// changing nothing, when it is present or is the marker.
void KSMapInsertKnownAbsent(KSMapTable* table, const void* key, const void* value);
// Adds the entry and answers null when key is absent; otherwise answers the
// stored key and changes nothing. The marker raises.
void* KSMapInsertIfAbsent(KSMapTable* table, const void* key, const void* value);
// Removes key's entry, releasing the stored key, then its value. The marker
// raises.
void KSMapRemove(KSMapTable* table, const void* key);
KSMapEnumerator KSEnumerateMapTable(KSMapTable* table);
// YES with the next entry (highest bucket first) through key and value;
// NO when the walk is over.
BOOL KSNextMapEnumeratorPair(KSMapEnumerator* enumerator, void** key, void** value);
uint32_t KSCountMapTable(KSMapTable* table);

}  // extern "C"
