// Map tables over the hashing engine: marker checks and hashing before the
// store is touched, retain and release as keys and values enter and leave.
// Each key and value is retained exactly once while it is in the table,
// also when a raise interrupts an insertion.
#include "keelson/collections/KSMapTable.h"

#include "keelson/collections/KSCollectionRaise.h"
#include "runtime/obrt_send.h"

namespace {

inline id asObject(const void* word) { return static_cast<id>(const_cast<void*>(word)); }

// Read from the record's header rather than through a call: every lookup
// asks it first.
inline bool isEmpty(const KSSimpleDictionary* store) { return (store->header & KSSimpleHashCountMask) == 0; }

// The markers of integer and pointer-or-null keys. The 32-bit values they
// stand for, 0x80000000 and 0xFFFFFFFF, become the same choices in a
// 64-bit word: INT32_MIN sign-extended, and all ones.
const void* const notAnIntKey = reinterpret_cast<const void*>(static_cast<intptr_t>(INT32_MIN));
const void* const notAPointerOrNullKey = reinterpret_cast<const void*>(~uintptr_t{0});

// ---- The callbacks of the predefined records.

void freePointerMT(KSMapTable*, const void* word) { ks::hashzone::genericFree(const_cast<void*>(word)); }

uint32_t hashObjectMT(KSMapTable*, const void* key) { return ks::send<uint32_t>(asObject(key), ks::sel<"hash">()); }

BOOL isEqualObjectMT(KSMapTable*, const void* stored, const void* probe) {
  if (stored == probe) return YES;
  return ks::send<BOOL>(asObject(stored), ks::sel<"isEqual:">(), asObject(probe));
}

void retainObjectMT(KSMapTable*, const void* object) { ks::send<id>(asObject(object), ks::sel<"retain">()); }

void releaseObjectMT(KSMapTable*, const void* object) { ks::send<void>(asObject(object), ks::sel<"release">()); }

KSString* describeObjectMT(KSMapTable*, const void* object) {
  return ks::send<KSString*>(asObject(object), ks::sel<"description">());
}

// ---- Plumbing.

// The engine hands the table back as the context of every comparison.
BOOL tableIsEqual(void* context, const void* stored, const void* probe) {
  auto* table = static_cast<KSMapTable*>(context);
  return table->keyCallBacks.isEqual(table, stored, probe);
}

inline uint32_t hashOf(KSMapTable* table, const void* key) {
  if (table->keyCallBacks.hash) return table->keyCallBacks.hash(table, key);
  return KSSpreadWordHash(key);
}

inline void retainKeyValue(KSMapTable* table, const void* key, const void* value) {
  if (table->keyCallBacks.retain) table->keyCallBacks.retain(table, key);
  if (table->valueCallBacks.retain) table->valueCallBacks.retain(table, value);
}

void releaseKeyValue(void* context, const void* key, const void* value) {
  auto* table = static_cast<KSMapTable*>(context);
  if (table->keyCallBacks.release) table->keyCallBacks.release(table, key);
  if (table->valueCallBacks.release) table->valueCallBacks.release(table, value);
}

inline bool releasesAnything(const KSMapTable* table) {
  return table->keyCallBacks.release || table->valueCallBacks.release;
}

// The look-up of KSMapGet for keys with callbacks and for the linear
// classes.
[[gnu::noinline]] void* getThroughCallBacks(KSMapTable* table, const void* key) {
  KSSimpleDictionary* store = table->store;
  if (isEmpty(store)) return nullptr;
  KSSimpleDictionaryBucket* bucket = store->isEqual
                                         ? KSSimpleDictionaryLookup(store, key, hashOf(table, key), table)
                                         : KSSimpleDictionaryFindIdentical(store, key, hashOf(table, key));
  return bucket ? const_cast<void*>(bucket->value) : nullptr;
}

std::string keyText(KSMapTable* table, const void* key) {
  if (table->keyCallBacks.describe) return ks::describedText(table->keyCallBacks.describe(table, key));
  return ks::wordText(key);
}

}  // namespace

extern "C" {

// A pointer made from an integer is no constant expression, so the two
// records with such a marker cannot be constinit; g++ still initializes
// them statically, as the constants they are.
const KSMapTableKeyCallBacks KSIntMapKeyCallBacks = {nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, notAnIntKey};
constinit const KSMapTableKeyCallBacks KSNonOwnedPointerMapKeyCallBacks = {nullptr, nullptr, nullptr,
                                                                           nullptr, nullptr, nullptr};
const KSMapTableKeyCallBacks KSNonOwnedPointerOrNullMapKeyCallBacks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, notAPointerOrNullKey};
constinit const KSMapTableKeyCallBacks KSOwnedPointerMapKeyCallBacks = {nullptr, nullptr,       nullptr,
                                                                        freePointerMT, nullptr, nullptr};
constinit const KSMapTableKeyCallBacks KSObjectMapKeyCallBacks = {
    hashObjectMT, isEqualObjectMT, retainObjectMT, releaseObjectMT, describeObjectMT, nullptr};
constinit const KSMapTableKeyCallBacks KSNonRetainedObjectMapKeyCallBacks = {
    hashObjectMT, isEqualObjectMT, nullptr, nullptr, describeObjectMT, nullptr};

constinit const KSMapTableValueCallBacks KSIntMapValueCallBacks = {nullptr, nullptr, nullptr};
constinit const KSMapTableValueCallBacks KSNonOwnedPointerMapValueCallBacks = {nullptr, nullptr, nullptr};
constinit const KSMapTableValueCallBacks KSOwnedPointerMapValueCallBacks = {nullptr, freePointerMT, nullptr};
constinit const KSMapTableValueCallBacks KSObjectMapValueCallBacks = {retainObjectMT, releaseObjectMT,
                                                                      describeObjectMT};
constinit const KSMapTableValueCallBacks KSNonRetainedObjectMapValueCallBacks = {nullptr, nullptr,
                                                                                 describeObjectMT};

KSMapTable* KSCreateMapTableWithZone(KSMapTableKeyCallBacks keyCallBacks, KSMapTableValueCallBacks valueCallBacks,
                                     uint32_t capacity, KSZone* zone) {
  auto* table = static_cast<KSMapTable*>(ks::hashzone::allocate(zone, sizeof(KSMapTable)));
  try {
    table->store = KSCreateSimpleDictionary(capacity, keyCallBacks.isEqual ? tableIsEqual : nullptr, zone);
  } catch (...) {
    ks::hashzone::release(table);
    throw;
  }
  table->keysByAddress = !keyCallBacks.hash && !keyCallBacks.isEqual;
  table->keyCallBacks = keyCallBacks;
  table->valueCallBacks = valueCallBacks;
  return table;
}

KSMapTable* KSCreateMapTable(KSMapTableKeyCallBacks keyCallBacks, KSMapTableValueCallBacks valueCallBacks,
                             uint32_t capacity) {
  return KSCreateMapTableWithZone(keyCallBacks, valueCallBacks, capacity, nullptr);
}

void KSFreeMapTable(KSMapTable* table) {
  if (releasesAnything(table) && KSSimpleDictionaryCount(table->store) > 0)
    KSResetSimpleDictionary(table->store, releaseKeyValue, table);
  KSFreeSimpleDictionary(table->store);
  ks::hashzone::release(table);
}

void KSResetMapTable(KSMapTable* table) {
  KSResetSimpleDictionary(table->store, releasesAnything(table) ? releaseKeyValue : nullptr, table);
}

BOOL KSCompareMapTables(KSMapTable* table1, KSMapTable* table2) {
  if (table1 == table2) return YES;
  if (KSSimpleDictionaryCount(table1->store) != KSSimpleDictionaryCount(table2->store)) return NO;
  KSMapEnumerator walk = KSEnumerateMapTable(table1);
  void* key;
  void* value;
  while (KSNextMapEnumeratorPair(&walk, &key, &value))
    if (!KSSimpleDictionaryLookup(table2->store, key, hashOf(table2, key), table2)) return NO;
  return YES;
}

KSMapTable* KSCopyMapTableWithZone(KSMapTable* table, KSZone* zone) {
  KSMapTable* copy = KSCreateMapTableWithZone(table->keyCallBacks, table->valueCallBacks,
                                              KSSimpleDictionaryCount(table->store), zone);
  KSMapEnumerator walk = KSEnumerateMapTable(table);
  void* key;
  void* value;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    const void* k = key;
    const void* v = value;
    if (KSSimpleDictionaryInsert(&copy->store, &k, hashOf(copy, key), &v, copy, NO)) retainKeyValue(copy, key, value);
  }
  return copy;
}

BOOL KSMapMember(KSMapTable* table, const void* key, void** originalKey, void** value) {
  if (isEmpty(table->store)) return NO;
  KSSimpleDictionaryBucket* bucket = KSSimpleDictionaryLookup(table->store, key, hashOf(table, key), table);
  if (!bucket) return NO;
  if (originalKey) *originalKey = const_cast<void*>(bucket->key);
  if (value) *value = const_cast<void*>(bucket->value);
  return YES;
}

void* KSMapGet(KSMapTable* table, const void* key) {
  KSSimpleDictionary* store = table->store;
  // Kept free of calls, so that the look-up of an address key saves no
  // registers and stays inside one function.
  if (table->keysByAddress && KSSimpleHashIsHashed(store->header)) {
    KSSimpleDictionaryBucket* bucket = KSSimpleDictionaryFindIdenticalHashed(store, key, KSSpreadWordHash(key));
    return bucket ? const_cast<void*>(bucket->value) : nullptr;
  }
  return getThroughCallBacks(table, key);
}

void KSMapInsert(KSMapTable* table, const void* key, const void* value) {
  if (key == table->keyCallBacks.notAKeyMarker)
    _KSCollectionRaise("KSInvalidArgumentException", "*** KSMapInsert(): attempt to insert notAKeyMarker");
  uint32_t hash = hashOf(table, key);
  if (table->valueCallBacks.retain) table->valueCallBacks.retain(table, value);
  const void* storedKey = key;
  const void* storedValue = value;
  BOOL added;
  try {
    added = KSSimpleDictionaryInsert(&table->store, &storedKey, hash, &storedValue, table, YES);
  } catch (...) {
    // The value never got in: give back the retain it took.
    if (table->valueCallBacks.release) table->valueCallBacks.release(table, value);
    throw;
  }
  if (added) {
    if (table->keyCallBacks.retain) table->keyCallBacks.retain(table, key);
  } else if (table->valueCallBacks.release) {
    table->valueCallBacks.release(table, storedValue);
  }
}

void KSMapInsertKnownAbsent(KSMapTable* table, const void* key, const void* value) {
  if (key == table->keyCallBacks.notAKeyMarker)
    _KSCollectionRaise("KSInvalidArgumentException",
                       "*** KSMapInsertKnownAbsent(): attempt to insert notAKeyMarker");
  const void* storedKey = key;
  const void* storedValue = value;
  if (KSSimpleDictionaryInsert(&table->store, &storedKey, hashOf(table, key), &storedValue, table, NO)) {
    retainKeyValue(table, key, value);
    return;
  }
  _KSCollectionRaise("KSInvalidArgumentException", "*** KSMapInsertKnownAbsent(): key already in table: %s",
                     keyText(table, key).c_str());
}

void* KSMapInsertIfAbsent(KSMapTable* table, const void* key, const void* value) {
  if (key == table->keyCallBacks.notAKeyMarker)
    _KSCollectionRaise("KSInvalidArgumentException", "*** KSMapInsertIfAbsent(): attempt to insert notAKeyMarker");
  const void* storedKey = key;
  const void* storedValue = value;
  if (KSSimpleDictionaryInsert(&table->store, &storedKey, hashOf(table, key), &storedValue, table, NO)) {
    retainKeyValue(table, key, value);
    return nullptr;
  }
  return const_cast<void*>(storedKey);
}

void KSMapRemove(KSMapTable* table, const void* key) {
  if (key == table->keyCallBacks.notAKeyMarker)
    _KSCollectionRaise("KSInvalidArgumentException", "*** KSMapRemove(): attempt to remove notAKeyMarker");
  if (isEmpty(table->store)) return;
  const void* storedKey = key;
  const void* storedValue = nullptr;
  if (KSSimpleDictionaryDelete(&table->store, &storedKey, hashOf(table, key), &storedValue, table))
    releaseKeyValue(table, storedKey, storedValue);
}

KSMapEnumerator KSEnumerateMapTable(KSMapTable* table) {
  return KSMapEnumerator{KSSimpleDictionaryNumBuckets(table->store), 0, table->store};
}

BOOL KSNextMapEnumeratorPair(KSMapEnumerator* enumerator, void** key, void** value) {
  while (enumerator->remaining > 0) {
    enumerator->remaining--;
    if (KSSimpleDictionaryBucket* bucket = KSSimpleDictionaryGetBucket(enumerator->store, enumerator->remaining)) {
      *key = const_cast<void*>(bucket->key);
      *value = const_cast<void*>(bucket->value);
      return YES;
    }
  }
  return NO;
}

uint32_t KSCountMapTable(KSMapTable* table) { return KSSimpleDictionaryCount(table->store); }

}  // extern "C"
