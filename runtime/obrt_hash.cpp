// The runtime's pointer hash table. Invariant: at most three quarters of the
// buckets are used (live or tombstone), so every probe reaches an empty
// bucket. Tombstones are dropped whenever the table is rebuilt.
#include "runtime/obrt_hash.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

void* const kTombstone = ks::pointerFromBits(uintptr_t(-1));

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

uint32_t bucketCountFor(uint32_t capacity) {
  uint32_t n = 8;
  while (n / 4 * 3 <= capacity) n *= 2;
  return n;
}

uint32_t hashOf(KXHashTable* t, const void* data) {
  return t->prototype->hash(t->info, data);
}

// The bucket holding an entry equal to data, or the bucket where it would go.
void** findSlot(KXHashTable* t, const void* data, bool* found) {
  uint32_t mask = t->nbBuckets - 1;
  uint32_t i = hashOf(t, data) & mask;
  void** firstFree = nullptr;
  for (;;) {
    void** slot = &t->buckets[i];
    if (*slot == nullptr) {
      *found = false;
      return firstFree ? firstFree : slot;
    }
    if (*slot == kTombstone) {
      if (!firstFree) firstFree = slot;
    } else if (*slot == data || t->prototype->isEqual(t->info, *slot, data)) {
      *found = true;
      return slot;
    }
    i = (i + 1) & mask;
  }
}

void rebuild(KXHashTable* t, uint32_t nbBuckets) {
  void** old = t->buckets;
  uint32_t oldCount = t->nbBuckets;
  t->buckets = static_cast<void**>(calloc(nbBuckets, sizeof(void*)));
  t->nbBuckets = nbBuckets;
  t->used = t->count;
  uint32_t mask = nbBuckets - 1;
  for (uint32_t k = 0; k < oldCount; k++) {
    void* e = old[k];
    if (!e || e == kTombstone) continue;
    uint32_t i = hashOf(t, e) & mask;
    while (t->buckets[i]) i = (i + 1) & mask;
    t->buckets[i] = e;
  }
  free(old);
}

void* insert(KXHashTable* t, const void* data, bool replace) {
  bool found;
  void** slot = findSlot(t, data, &found);
  if (found) {
    void* old = *slot;
    if (replace) *slot = const_cast<void*>(data);
    return old;
  }
  if (*slot == nullptr) t->used++;
  *slot = const_cast<void*>(data);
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
  t->buckets = static_cast<void**>(calloc(t->nbBuckets, sizeof(void*)));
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
  free(t->buckets);
  free(const_cast<KXHashTablePrototype*>(t->prototype));
  free(t);
}

uint32_t KXCountHashTable(KXHashTable* t) {
  TableLock l(t);
  return t->count;
}

int KXHashMember(KXHashTable* t, const void* data) { return KXHashGet(t, data) != nullptr; }

void* KXHashGet(KXHashTable* t, const void* data) {
  TableLock l(t);
  bool found;
  void** slot = findSlot(t, data, &found);
  return found ? *slot : nullptr;
}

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
  void** slot = findSlot(t, data, &found);
  if (!found) return nullptr;
  void* old = *slot;
  *slot = kTombstone;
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
