// The runtime's pointer hash table. Invariant: at most three quarters of the
// buckets are used (live or tombstone), so every probe reaches an empty
// bucket. Tombstones are dropped whenever the table is rebuilt. Look-ups
// take no lock: writers (serialized by the table's lock when it has one)
// publish every entry and every new bucket array with a release store, a
// bucket array carries its own size, and an array replaced by a rebuild is
// kept (it still holds every entry it had) until the table is freed.
// Each bucket keeps its entry's hash (obrt_hash_probe.h), so a probe
// compares entries only where the hashes agree and a rebuild hashes nothing.
#include "runtime/obrt_hash.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/obrt_hash_probe.h"

namespace {

using kx::hashesOf;
using kx::kHeaderWords;

void* const kTombstone = kx::tombstone();

struct TableLock {
  explicit TableLock(KXHashTable* t)
      : lock(static_cast<std::recursive_mutex*>(t->lock)) {
    if (lock) lock->lock();
  }
  ~TableLock() {
    if (lock) lock->unlock();
  }
  std::recursive_mutex* lock;
};

void** newBuckets(uint32_t nbBuckets, void** replaced) {
  void** block = static_cast<void**>(calloc(1, (kHeaderWords + nbBuckets) * sizeof(void*) + nbBuckets * sizeof(uint32_t)));
  block[0] = ks::pointerFromBits(nbBuckets);
  block[1] = replaced;
  return block + kHeaderWords;
}

void freeBuckets(void** buckets) {
  while (buckets) {
    void** replaced = static_cast<void**>(buckets[-1]);
    free(buckets - kHeaderWords);
    buckets = replaced;
  }
}

uint32_t* hashesOf(KXHashTable* t) { return hashesOf(t->buckets, t->nbBuckets); }

// The hash first: a reader that sees the entry sees it too.
void storeEntry(KXHashTable* t, void** slot, const void* data, uint32_t hash) {
  __atomic_store_n(&hashesOf(t)[slot - t->buckets], hash, __ATOMIC_RELAXED);
  __atomic_store_n(slot, const_cast<void*>(data), __ATOMIC_RELEASE);
}

uint32_t bucketCountFor(uint32_t capacity) {
  uint32_t n = 8;
  while (n / 4 * 3 <= capacity) n *= 2;
  return n;
}

uint32_t hashOf(KXHashTable* t, const void* data) {
  return t->prototype->hash(t->info, data);
}

// The bucket holding an entry equal to data (of the given hash), or the
// bucket where it would go.
void** findSlot(KXHashTable* t, const void* data, uint32_t hash, bool* found) {
  uint32_t mask = t->nbBuckets - 1;
  const uint32_t* hashes = hashesOf(t);
  uint32_t i = hash & mask;
  void** firstFree = nullptr;
  for (;;) {
    void** slot = &t->buckets[i];
    if (*slot == nullptr) {
      *found = false;
      return firstFree ? firstFree : slot;
    }
    if (*slot == kTombstone) {
      if (!firstFree) firstFree = slot;
    } else if (hashes[i] == hash && (*slot == data || t->prototype->isEqual(t->info, *slot, data))) {
      *found = true;
      return slot;
    }
    i = (i + 1) & mask;
  }
}

void* lookup(KXHashTable* t, const void* data) {
  return kx::probe(t, hashOf(t, data),
                   [t, data](const void* e) { return e == data || t->prototype->isEqual(t->info, e, data); });
}

// Fills a new array and then publishes it. A table with a lock is shared
// by threads, so its old array stays readable; the arrays kept add up to
// less than the current one while the table only grows (a rebuild at the
// same size comes only after a quarter of the buckets became tombstones).
// A table without a lock has one user, and the old array goes at once.
void rebuild(KXHashTable* t, uint32_t nbBuckets) {
  void** old = t->buckets;
  uint32_t oldCount = t->nbBuckets;
  bool shared = t->lock != nullptr;
  void** fresh = newBuckets(nbBuckets, shared ? old : nullptr);
  const uint32_t* oldHashes = hashesOf(old, oldCount);
  uint32_t* freshHashes = hashesOf(fresh, nbBuckets);
  uint32_t mask = nbBuckets - 1;
  for (uint32_t k = 0; k < oldCount; k++) {
    void* e = old[k];
    if (!e || e == kTombstone) continue;
    uint32_t i = oldHashes[k] & mask;
    while (fresh[i]) i = (i + 1) & mask;
    fresh[i] = e;
    freshHashes[i] = oldHashes[k];
  }
  t->used = t->count;
  t->nbBuckets = nbBuckets;
  __atomic_store_n(&t->buckets, fresh, __ATOMIC_RELEASE);
  if (!shared) freeBuckets(old);
}

void* insert(KXHashTable* t, const void* data, bool replace) {
  bool found;
  uint32_t hash = hashOf(t, data);
  void** slot = findSlot(t, data, hash, &found);
  if (found) {
    void* old = *slot;
    if (replace) storeEntry(t, slot, data, hash);
    return old;
  }
  if (*slot == nullptr) t->used++;
  storeEntry(t, slot, data, hash);
  t->count++;
  if (t->used > t->nbBuckets / 4 * 3) rebuild(t, bucketCountFor(t->count));
  return nullptr;
}

}  // namespace

extern "C" {

const KXHashTablePrototype KXPtrPrototype = {KXPtrHash, KXPtrIsEqual, nullptr, 0};
const KXHashTablePrototype KXStrPrototype = {KXStrHash, KXStrIsEqual, nullptr, 0};

uint32_t KXPtrHash(const void*, const void* data) {
  uintptr_t v = ks::pointerBits(data);
  return static_cast<uint32_t>((v >> 3) ^ (v >> 17));
}

uint32_t KXStrHash(const void*, const void* data) {
  uint32_t h = 2166136261u;
  for (const unsigned char* s = static_cast<const unsigned char*>(data); s && *s; s++)
    h = (h ^ *s) * 16777619u;
  return h;
}

int KXPtrIsEqual(const void*, const void* a, const void* b) { return a == b; }

int KXStrIsEqual(const void*, const void* a, const void* b) {
  if (a == b) return 1;
  if (!a || !b) return 0;
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}

KXHashTable* KXCreateHashTable(KXHashTablePrototype prototype, uint32_t capacity, const void* info) {
  KXHashTable* t = static_cast<KXHashTable*>(calloc(1, sizeof(KXHashTable)));
  KXHashTablePrototype* p = static_cast<KXHashTablePrototype*>(malloc(sizeof(prototype)));
  *p = prototype;
  if (!p->hash) p->hash = KXPtrHash;
  if (!p->isEqual) p->isEqual = KXPtrIsEqual;
  t->prototype = p;
  t->info = info;
  t->nbBuckets = bucketCountFor(capacity);
  t->buckets = newBuckets(t->nbBuckets, nullptr);
  return t;
}

void KXFreeHashTable(KXHashTable* t) {
  if (!t) return;
  if (t->prototype->free) {
    for (uint32_t i = 0; i < t->nbBuckets; i++) {
      void* e = t->buckets[i];
      if (e && e != kTombstone) t->prototype->free(t->info, e);
    }
  }
  freeBuckets(t->buckets);
  free(const_cast<KXHashTablePrototype*>(t->prototype));
  free(t);
}

uint32_t KXCountHashTable(KXHashTable* t) {
  TableLock l(t);
  return t->count;
}

int KXHashMember(KXHashTable* t, const void* data) { return KXHashGet(t, data) != nullptr; }

void* KXHashGet(KXHashTable* t, const void* data) { return lookup(t, data); }

void* KXHashInsert(KXHashTable* t, const void* data) {
  TableLock l(t);
  return insert(t, data, true);
}

void* KXHashInsertIfAbsent(KXHashTable* t, const void* data) {
  TableLock l(t);
  return insert(t, data, false);
}

void* KXHashRemove(KXHashTable* t, const void* data) {
  TableLock l(t);
  bool found;
  void** slot = findSlot(t, data, hashOf(t, data), &found);
  if (!found) return nullptr;
  void* old = *slot;
  __atomic_store_n(slot, kTombstone, __ATOMIC_RELEASE);
  t->count--;
  return old;
}

KXHashState KXInitHashState(KXHashTable* t) {
  return KXHashState{static_cast<int>(t->nbBuckets)};
}

int KXNextHashState(KXHashTable* t, KXHashState* state, void** data) {
  TableLock l(t);
  while (state->i > 0) {
    state->i--;
    if (static_cast<uint32_t>(state->i) >= t->nbBuckets) continue;  // the table shrank? never; be safe
    void* e = t->buckets[state->i];
    if (e && e != kTombstone) {
      *data = e;
      return 1;
    }
  }
  return 0;
}

}  // extern "C"
