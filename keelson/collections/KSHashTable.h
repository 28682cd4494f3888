// Hash tables: unordered collections of machine words whose hashing,
// equality, ownership and text are set per table by five callbacks. A table
// owns one simple set of the hashing engine; every element in it has been
// through the table's retain callback once and goes through release once
// when it leaves.
#pragma once

#include <cstdint>

#include "keelson/collections/KSSimpleHashing.h"

struct KSString;
struct KSHashTable;

// Each entry may be null: the word itself is the hash, identity is
// equality, nothing is retained or released, the word's value is its text.
struct KSHashTableCallBacks {
  uint32_t (*hash)(KSHashTable* table, const void* element);
  BOOL (*isEqual)(KSHashTable* table, const void* stored, const void* probe);
  void (*retain)(KSHashTable* table, const void* element);
  void (*release)(KSHashTable* table, const void* element);
  KSString* (*describe)(KSHashTable* table, const void* element);
};

struct KSHashTable {
  KSSimpleSet* store;  // its equality function leads to callbacks.isEqual
  // Set at creation when the callbacks neither hash nor compare: elements
  // are then found by address along their spread word hash's probe path.
  bool elementsByAddress;
  KSHashTableCallBacks callbacks;
};

// Kept by the caller; walks the store as it was when the walk began, so the
// table must not change meanwhile.
struct KSHashEnumerator {
  uint32_t remaining;  // buckets not yet visited
  uint32_t reserved;
  KSSimpleSet* store;
};

extern "C" {

// Integers or pointers nobody owns: no callbacks. 0 cannot be stored.
extern const KSHashTableCallBacks KSIntHashCallBacks;
extern const KSHashTableCallBacks KSNonOwnedPointerHashCallBacks;
// Pointers from the C heap that the table frees when they leave.
extern const KSHashTableCallBacks KSOwnedPointerHashCallBacks;
// Pointers to structures whose first 32-bit word is their hash and identity;
// freed when they leave.
extern const KSHashTableCallBacks KSPointerToStructHashCallBacks;
// Objects hashed and compared by message, retained while in the table.
extern const KSHashTableCallBacks KSObjectHashCallBacks;
extern const KSHashTableCallBacks KSNonRetainedObjectHashCallBacks;
// Objects retained while in the table, told apart by address only.
extern const KSHashTableCallBacks KSOwnedObjectIdentityHashCallBacks;

// A new empty table for capacity elements in zone (nil: the default zone),
// with a copy of callBacks. Raises as KSCreateSimpleSet does.
KSHashTable* KSCreateHashTableWithZone(KSHashTableCallBacks callBacks, uint32_t capacity, KSZone* zone);
KSHashTable* KSCreateHashTable(KSHashTableCallBacks callBacks, uint32_t capacity);
// Releases every element, then frees the store and the table.
void KSFreeHashTable(KSHashTable* table);
// Releases and removes every element; the store keeps its size.
void KSResetHashTable(KSHashTable* table);
// YES for one table twice; else YES when the counts agree and table2 holds
// an element equal (by table2's callbacks) to each of table1's.
BOOL KSCompareHashTables(KSHashTable* table1, KSHashTable* table2);
// A new table in zone with table's callbacks, holding (and retaining once
// more) each of its elements.
KSHashTable* KSCopyHashTableWithZone(KSHashTable* table, KSZone* zone);
// The stored element equal to element, or null; any word may be asked for.
void* KSHashGet(KSHashTable* table, const void* element);
// Adds element, retained; an equal element present is replaced and released.
// A null element raises KSInvalidArgumentException.
void KSHashInsert(KSHashTable* table, const void* element);
// Adds element, retained; raises KSInvalidArgumentException, changing
// nothing, when an equal element is present or element is null.
void KSHashInsertKnownAbsent(KSHashTable* table, const void* element);
// Adds element, retained, and answers null; when an equal element is
// present answers it and changes nothing. A null element raises.
void* KSHashInsertIfAbsent(KSHashTable* table, const void* element);
// Removes and releases the stored element equal to element, if any. A null
// element raises.
void KSHashRemove(KSHashTable* table, const void* element);
// Removes the stored element equal to element and answers it, not released:
// the caller takes over the table's hold on it; null when there is none. One
// look-up where KSHashGet and KSHashRemove would make two, for a caller that
// puts the element back changed. A null element raises.
void* KSHashTake(KSHashTable* table, const void* element);
// Makes room for capacity elements in all (those held included): the
// store grows, or sheds its deleted markers, once now rather than on the
// way as they are added. Raises as KSSimpleSetEnsureCapacity does.
void KSHashTableEnsureCapacity(KSHashTable* table, uint32_t capacity);
// Asks the processor to load what a look-up of element would read first
// (KSSimpleSetPrefetch), for a walk that reads ahead of its look-ups. The
// element is hashed; nothing is written. A null element is ignored.
void KSHashTablePrefetch(KSHashTable* table, const void* element);
KSHashEnumerator KSEnumerateHashTable(KSHashTable* table);
// The next element, highest bucket first; null when the walk is over.
void* KSNextHashEnumeratorItem(KSHashEnumerator* enumerator);
uint32_t KSCountHashTable(KSHashTable* table);

}  // extern "C"
