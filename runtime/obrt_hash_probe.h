// The bucket arrays of KXHashTable and its lock-free probe, inline so that
// a caller who knows a table's hash and equality (the class table, by
// name) probes it with no call through the prototype.
//
// A bucket array is one block: two header words (its bucket count, and the
// array it replaced while readers may still walk that one), the buckets,
// then each bucket's hash. A writer stores a bucket's hash before it
// publishes the entry with a release store, so a reader that sees an entry
// sees its hash, and compares names only where the hashes agree. A bucket
// reused after a removal may show a reader the old entry with the new hash:
// that reader misses an entry removed while it looked.
#pragma once

#include "runtime/obrt_hash.h"

namespace kx {

constexpr size_t kHeaderWords = 2;

inline void* tombstone() { return ks::pointerFromBits(uintptr_t(-1)); }

inline uint32_t bucketsIn(void** buckets) { return static_cast<uint32_t>(ks::pointerBits(buckets[-2])); }

inline uint32_t* hashesOf(void** buckets, uint32_t nbBuckets) { return reinterpret_cast<uint32_t*>(buckets + nbBuckets); }

// The entry for which equal(entry) holds among those stored under hash, in
// the bucket array current when the probe starts, or null.
template <class Equal>
inline void* probe(KXHashTable* t, uint32_t hash, Equal equal) {
  void** buckets = __atomic_load_n(&t->buckets, __ATOMIC_ACQUIRE);
  uint32_t nbBuckets = bucketsIn(buckets);
  const uint32_t* hashes = hashesOf(buckets, nbBuckets);
  uint32_t mask = nbBuckets - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    void* e = __atomic_load_n(&buckets[i], __ATOMIC_ACQUIRE);
    if (!e) return nullptr;
    if (__atomic_load_n(&hashes[i], __ATOMIC_RELAXED) == hash && e != tombstone() && equal(e)) return e;
  }
}

}  // namespace kx
