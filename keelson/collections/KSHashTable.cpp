// Hash tables over the hashing engine: hashing and argument checks before
// the store is touched, retain and release as elements enter and leave. An
// element is retained exactly once while it is in the table, also when a
// raise interrupts an insertion.
#include "keelson/collections/KSHashTable.h"

#include "keelson/collections/KSCollectionRaise.h"
#include "runtime/obrt_send.h"

namespace {

inline id asObject(const void* word) { return static_cast<id>(const_cast<void*>(word)); }

// Read from the record's header rather than through a call: every lookup
// asks it first.
inline bool isEmpty(const KSSimpleSet* store) { return (store->header & KSSimpleHashCountMask) == 0; }

// ---- The callbacks of the predefined records.

void freePointerHT(KSHashTable*, const void* element) { ks::hashzone::genericFree(const_cast<void*>(element)); }

uint32_t hashPointerStructHT(KSHashTable*, const void* element) { return *static_cast<const uint32_t*>(element); }

BOOL isEqualPointerStructHT(KSHashTable*, const void* stored, const void* probe) {
  return *static_cast<const uint32_t*>(stored) == *static_cast<const uint32_t*>(probe);
}

uint32_t hashObjectHT(KSHashTable*, const void* element) {
  return ks::send<uint32_t>(asObject(element), ks::sel<"hash">());
}

BOOL isEqualObjectHT(KSHashTable*, const void* stored, const void* probe) {
  if (stored == probe) return YES;
  return ks::send<BOOL>(asObject(stored), ks::sel<"isEqual:">(), asObject(probe));
}

void retainObjectHT(KSHashTable*, const void* element) { ks::send<id>(asObject(element), ks::sel<"retain">()); }

void releaseObjectHT(KSHashTable*, const void* element) { ks::send<void>(asObject(element), ks::sel<"release">()); }

KSString* describeObjectHT(KSHashTable*, const void* element) {
  return ks::send<KSString*>(asObject(element), ks::sel<"description">());
}

// ---- Plumbing.

// The engine hands the table back as the context of every comparison.
BOOL tableIsEqual(void* context, const void* stored, const void* probe) {
  auto* table = static_cast<KSHashTable*>(context);
  return table->callbacks.isEqual(table, stored, probe);
}

inline uint32_t hashOf(KSHashTable* table, const void* element) {
  if (table->callbacks.hash) return table->callbacks.hash(table, element);
  return KSSpreadWordHash(element);
}

void releaseElement(void* table, const void* element) {
  auto* t = static_cast<KSHashTable*>(table);
  t->callbacks.release(t, element);
}

// The look-up of KSHashGet for elements with callbacks and for the linear
// classes.
[[gnu::noinline]] void* getThroughCallBacks(KSHashTable* table, const void* element) {
  KSSimpleSet* store = table->store;
  if (isEmpty(store)) return nullptr;
  KSSimpleSetBucket* bucket = store->isEqual ? KSSimpleSetLookup(store, element, hashOf(table, element), table)
                                             : KSSimpleSetFindIdentical(store, element, hashOf(table, element));
  return bucket ? const_cast<void*>(bucket->element) : nullptr;
}

std::string elementText(KSHashTable* table, const void* element) {
  if (table->callbacks.describe) return ks::describedText(table->callbacks.describe(table, element));
  return ks::wordText(element);
}

}  // namespace

extern "C" {

constinit const KSHashTableCallBacks KSIntHashCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr};
constinit const KSHashTableCallBacks KSNonOwnedPointerHashCallBacks = {nullptr, nullptr, nullptr, nullptr, nullptr};
constinit const KSHashTableCallBacks KSOwnedPointerHashCallBacks = {nullptr, nullptr, nullptr, freePointerHT,
                                                                    nullptr};
constinit const KSHashTableCallBacks KSPointerToStructHashCallBacks = {hashPointerStructHT, isEqualPointerStructHT,
                                                                       nullptr, freePointerHT, nullptr};
constinit const KSHashTableCallBacks KSObjectHashCallBacks = {hashObjectHT, isEqualObjectHT, retainObjectHT,
                                                              releaseObjectHT, describeObjectHT};
constinit const KSHashTableCallBacks KSNonRetainedObjectHashCallBacks = {hashObjectHT, isEqualObjectHT, nullptr,
                                                                         nullptr, describeObjectHT};
constinit const KSHashTableCallBacks KSOwnedObjectIdentityHashCallBacks = {nullptr, nullptr, retainObjectHT,
                                                                           releaseObjectHT, describeObjectHT};

KSHashTable* KSCreateHashTableWithZone(KSHashTableCallBacks callBacks, uint32_t capacity, KSZone* zone) {
  auto* table =
      static_cast<KSHashTable*>(ks::hashzone::allocate(zone, sizeof(KSHashTable)));
  try {
    table->store = KSCreateSimpleSet(capacity, callBacks.isEqual ? tableIsEqual : nullptr, zone);
  } catch (...) {
    ks::hashzone::release(table);
    throw;
  }
  table->elementsByAddress = !callBacks.hash && !callBacks.isEqual;
  table->callbacks = callBacks;
  return table;
}

KSHashTable* KSCreateHashTable(KSHashTableCallBacks callBacks, uint32_t capacity) {
  return KSCreateHashTableWithZone(callBacks, capacity, nullptr);
}

void KSFreeHashTable(KSHashTable* table) {
  if (table->callbacks.release && KSSimpleSetCount(table->store) > 0)
    KSResetSimpleSet(table->store, releaseElement, table);
  KSFreeSimpleSet(table->store);
  ks::hashzone::release(table);
}

void KSResetHashTable(KSHashTable* table) {
  KSResetSimpleSet(table->store, table->callbacks.release ? releaseElement : nullptr, table);
}

BOOL KSCompareHashTables(KSHashTable* table1, KSHashTable* table2) {
  if (table1 == table2) return YES;
  if (KSSimpleSetCount(table1->store) != KSSimpleSetCount(table2->store)) return NO;
  KSHashEnumerator walk = KSEnumerateHashTable(table1);
  while (void* element = KSNextHashEnumeratorItem(&walk))
    if (!KSSimpleSetLookup(table2->store, element, hashOf(table2, element), table2)) return NO;
  return YES;
}

KSHashTable* KSCopyHashTableWithZone(KSHashTable* table, KSZone* zone) {
  KSHashTable* copy = KSCreateHashTableWithZone(table->callbacks, KSSimpleSetCount(table->store), zone);
  KSHashEnumerator walk = KSEnumerateHashTable(table);
  while (const void* element = KSNextHashEnumeratorItem(&walk)) {
    if (KSSimpleSetInsert(&copy->store, &element, hashOf(copy, element), copy, NO) && copy->callbacks.retain)
      copy->callbacks.retain(copy, element);
  }
  return copy;
}

void* KSHashGet(KSHashTable* table, const void* element) {
  KSSimpleSet* store = table->store;
  // Kept free of calls, so that the look-up of an address stays inside one
  // function and saves no registers.
  if (table->elementsByAddress && KSSimpleHashIsHashed(store->header)) {
    KSSimpleSetBucket* bucket = KSSimpleSetFindIdenticalHashed(store, element, KSSpreadWordHash(element));
    return bucket ? const_cast<void*>(bucket->element) : nullptr;
  }
  return getThroughCallBacks(table, element);
}

void KSHashInsert(KSHashTable* table, const void* element) {
  if (!element) _KSCollectionRaise("KSInvalidArgumentException", "*** KSHashInsert(): attempt to insert NULL pointer");
  uint32_t hash = hashOf(table, element);
  if (table->callbacks.retain) table->callbacks.retain(table, element);
  const void* stored = element;
  BOOL added;
  try {
    added = KSSimpleSetInsert(&table->store, &stored, hash, table, YES);
  } catch (...) {
    // The element never got in: give back the retain it took.
    if (table->callbacks.release) table->callbacks.release(table, element);
    throw;
  }
  if (!added && table->callbacks.release) table->callbacks.release(table, stored);
}

void KSHashInsertKnownAbsent(KSHashTable* table, const void* element) {
  if (!element)
    _KSCollectionRaise("KSInvalidArgumentException",
                       "*** KSHashInsertKnownAbsent(): attempt to insert NULL pointer");
  const void* stored = element;
  if (KSSimpleSetInsert(&table->store, &stored, hashOf(table, element), table, NO)) {
    if (table->callbacks.retain) table->callbacks.retain(table, element);
    return;
  }
  _KSCollectionRaise("KSInvalidArgumentException", "*** KSHashInsertKnownAbsent(): item already in table: %s",
                     elementText(table, element).c_str());
}

void* KSHashInsertIfAbsent(KSHashTable* table, const void* element) {
  if (!element)
    _KSCollectionRaise("KSInvalidArgumentException", "*** KSHashInsertIfAbsent(): attempt to insert NULL pointer");
  const void* stored = element;
  if (KSSimpleSetInsert(&table->store, &stored, hashOf(table, element), table, NO)) {
    if (table->callbacks.retain) table->callbacks.retain(table, element);
    return nullptr;
  }
  return const_cast<void*>(stored);
}

void KSHashRemove(KSHashTable* table, const void* element) {
  if (!element) _KSCollectionRaise("KSInvalidArgumentException", "*** KSHashRemove(): attempt to remove NULL pointer");
  if (isEmpty(table->store)) return;
  const void* stored = element;
  if (KSSimpleSetDelete(&table->store, &stored, hashOf(table, element), table) && table->callbacks.release)
    table->callbacks.release(table, stored);
}

void* KSHashTake(KSHashTable* table, const void* element) {
  if (!element) _KSCollectionRaise("KSInvalidArgumentException", "*** KSHashTake(): attempt to take NULL pointer");
  if (isEmpty(table->store)) return nullptr;
  const void* stored = element;
  if (!KSSimpleSetDelete(&table->store, &stored, hashOf(table, element), table)) return nullptr;
  return const_cast<void*>(stored);
}

void KSHashTablePrefetch(KSHashTable* table, const void* element) {
  if (!element || isEmpty(table->store)) return;
  KSSimpleSetPrefetch(table->store, hashOf(table, element) & KSSimpleHashHashMask);
}

void KSHashTableEnsureCapacity(KSHashTable* table, uint32_t capacity) {
  KSSimpleSetEnsureCapacity(&table->store, capacity);
}

KSHashEnumerator KSEnumerateHashTable(KSHashTable* table) {
  return KSHashEnumerator{KSSimpleSetNumBuckets(table->store), 0, table->store};
}

void* KSNextHashEnumeratorItem(KSHashEnumerator* enumerator) {
  while (enumerator->remaining > 0) {
    enumerator->remaining--;
    if (KSSimpleSetBucket* bucket = KSSimpleSetGetBucket(enumerator->store, enumerator->remaining))
      return const_cast<void*>(bucket->element);
  }
  return nullptr;
}

uint32_t KSCountHashTable(KSHashTable* table) { return KSSimpleSetCount(table->store); }

}  // extern "C"
