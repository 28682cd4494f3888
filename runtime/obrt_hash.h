// The runtime's own hash table of pointers, described by a prototype of
// hash, equality and free functions. The class table is one; others may
// insert into it (scripted classes do) through the same calls. Buckets are
// open-addressed; a removed entry leaves a tombstone so later probes still
// find what follows it.
#pragma once

#include "runtime/obrt_types.h"

struct KXHashTablePrototype {
  uint32_t (*hash)(const void* info, const void* data);
  int (*isEqual)(const void* info, const void* a, const void* b);
  void (*free)(const void* info, void* data);  // may be null
  int style;                                   // unused, kept for callers that set it
};

struct KXHashTable {
  const KXHashTablePrototype* prototype;
  uint32_t count;     // live entries
  uint32_t nbBuckets;  // a power of two
  void** buckets;  // published with a release store; its size sits before it
  const void* info;
  void* lock;  // optional recursive lock every call takes (the class table has one)
  uint32_t used;  // live entries plus tombstones
};

struct KXHashState {
  int i;
};

extern "C" {
extern const KXHashTablePrototype KXPtrPrototype;
extern const KXHashTablePrototype KXStrPrototype;

// Creates a table; the prototype is copied. The caller owns the table.
KXHashTable* KXCreateHashTable(KXHashTablePrototype prototype, uint32_t capacity, const void* info);
// Frees the table and, through the prototype's free function, its entries.
void KXFreeHashTable(KXHashTable* table);
uint32_t KXCountHashTable(KXHashTable* table);
int KXHashMember(KXHashTable* table, const void* data);
// The stored entry equal to data, or null. Takes no lock, also on a table
// that has one: it may compare data with an entry another thread is
// removing, so the entries of a shared table stay valid after removal
// (class records always do).
void* KXHashGet(KXHashTable* table, const void* data);
// Stores data; answers the equal entry it replaced, or null.
void* KXHashInsert(KXHashTable* table, const void* data);
// Stores data only when no equal entry exists; answers that entry, or null.
void* KXHashInsertIfAbsent(KXHashTable* table, const void* data);
// Removes the entry equal to data and answers it, or null.
void* KXHashRemove(KXHashTable* table, const void* data);
// Walks the entries: KXNextHashState answers 0 once all were visited.
KXHashState KXInitHashState(KXHashTable* table);
int KXNextHashState(KXHashTable* table, KXHashState* state, void** data);

uint32_t KXPtrHash(const void* info, const void* data);
uint32_t KXStrHash(const void* info, const void* data);
int KXPtrIsEqual(const void* info, const void* a, const void* b);
int KXStrIsEqual(const void* info, const void* a, const void* b);
}
