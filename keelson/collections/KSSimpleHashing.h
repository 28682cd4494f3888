// The hashing engine under every hashed collection: open-addressing stores
// of machine words, simple sets (one word per bucket) and simple
// dictionaries (a key word and a value word). A record's count never passes
// the capacity of its size class; in the linear classes (4 and 8 buckets)
// buckets 0 to count-1 are exactly the occupied ones, in the hashed classes
// every element lies on its hash's double-hashing probe path.
//
// The engine never retains, copies or frees what a word points to, and it
// never hashes: callers pass each word's hash and a context word that the
// record's equality function receives first.
#pragma once

#include <cstdint>

#include "keelson/collections/KSHashZone.h"
#include "runtime/obrt_types.h"

// Compares a stored word with a probe word; nonzero when equal.
typedef BOOL (*KSSimpleHashEqualFunction)(void* context, const void* stored, const void* probe);

enum : uint32_t {
  KSSimpleHashClassCount = 28,
  // A record's header: the size class above, the element count below.
  KSSimpleHashClassShift = 27,
  KSSimpleHashCountMask = 0x07FFFFFF,  // also the most elements a record holds
  // A bucket's state-and-hash word: 0 is empty.
  KSSimpleHashOccupied = 0x80000000,  // OR the element's 30-bit hash
  KSSimpleHashDeleted = 0x40000000,   // the whole word; the other words are 0
  KSSimpleHashHashMask = 0x3FFFFFFF,
  // The references word of a record that is never counted or freed.
  KSSimpleHashPermanent = 0xFFFFFFFF,
};

struct KSSimpleSetBucket {
  uint32_t hashState;
  const void* element;
};

struct KSSimpleSet {
  uint32_t header;
  uint32_t references;  // owners beyond the first
  KSSimpleHashEqualFunction isEqual;  // null: identity only
  KSSimpleSetBucket buckets[];
};

struct KSSimpleDictionaryBucket {
  uint32_t hashState;
  const void* key;
  const void* value;
};

struct KSSimpleDictionary {
  uint32_t header;
  uint32_t references;
  KSSimpleHashEqualFunction isEqual;  // compares keys; null: identity only
  KSSimpleDictionaryBucket buckets[];
};

// The hash of a word for tables whose callbacks leave hashing to the word
// itself. Heap addresses are multiples of 16, so the word's own low bits
// would leave fifteen home buckets in sixteen unused (4.25 probes a look-up
// at 10 000 pointers); folding the higher bits down spreads them over every
// bucket. The fold is invertible, and a word below 16 keeps its own hash.
inline uint32_t KSSpreadWordHash(const void* word) {
  uintptr_t x = ks::pointerBits(word);
  return static_cast<uint32_t>(x ^ (x >> 4));
}

// The hash the object collections give the engine for an object's hash.
// The string hash gathers characters by multiplying by 257, so its low
// byte is little more than the sum of the characters, and keys such as
// "key-1", "key-2"... crowd a few home buckets and long probe paths. A
// multiply between two folds carries every bit into the low ones.
inline uint32_t KSSpreadObjectHash(uint32_t hash) {
  uint32_t h = (hash ^ (hash >> 15)) * 0x2C1B3C6Du;
  return h ^ (h >> 12);
}

// Called by the reset functions for every element (entry) they drop.
typedef void (*KSSimpleSetResetFunction)(void* argument, const void* element);
typedef void (*KSSimpleDictionaryResetFunction)(void* argument, const void* key, const void* value);

extern "C" {

// Per size class: the most elements it holds before growing, and its buckets.
extern const uint32_t _KSHashTableCapacities2[KSSimpleHashClassCount];
extern const uint32_t _KSHashTableNBuckets2[KSSimpleHashClassCount];

// The spin-lock word of the retain and release functions; taken only while
// the process is multithreaded.
extern uint32_t __KSSimpleHashingRetainLock;

// ---- Simple sets.

// A new empty set of the smallest class holding capacity elements, in zone
// (nil: the default zone). A capacity beyond the largest class raises
// KSInvalidArgumentException; a zone without memory, KSMallocException.
KSSimpleSet* KSCreateSimpleSet(uint32_t capacity, KSSimpleHashEqualFunction isEqual, KSZone* zone);
// Zeroes the whole record and frees it into its zone.
void KSFreeSimpleSet(KSSimpleSet* set);
// A byte copy of set in zone, with references 0.
KSSimpleSet* KSCopySimpleSet(KSSimpleSet* set, KSZone* zone);
// Empties set, highest bucket first, handing each element to function
// (when given) with argument. The class stays. Should function raise, the
// elements not yet handed over are still in the set.
void KSResetSimpleSet(KSSimpleSet* set, KSSimpleSetResetFunction function, void* argument);
// Counts one more owner; YES when set is permanent.
BOOL KSRetainSimpleSet(KSSimpleSet* set);
// Counts one owner less; YES (word unchanged) when the last owner leaves:
// the caller frees set then.
BOOL KSReleaseSimpleSet(KSSimpleSet* set);
// references + 1, wrapping.
uint32_t KSSimpleSetRetainCount(KSSimpleSet* set);
uint32_t KSSimpleSetCount(const KSSimpleSet* set);
uint32_t KSSimpleSetNumBuckets(const KSSimpleSet* set);
// The bucket at index when it is occupied; null otherwise, also for an
// index past the last bucket.
KSSimpleSetBucket* KSSimpleSetGetBucket(KSSimpleSet* set, uint32_t index);
// The bucket holding element (identical, or equal with the same hash), or null.
KSSimpleSetBucket* KSSimpleSetLookup(KSSimpleSet* set, const void* element, uint32_t hash, void* context);
// Adds *element unless a match is present. With a match, replace stores
// *element in its place; either way *element receives the word that was
// stored, and the answer is NO. Without one the element is added, the record
// grows (and *set changes) when it passes its capacity, and the answer is
// YES. A set that already holds the most elements a record can raises
// KSInvalidArgumentException instead of adding; a failed growth raises
// KSMallocException; neither changes the set.
BOOL KSSimpleSetInsert(KSSimpleSet** set, const void** element, uint32_t hash, void* context, BOOL replace);
// Removes the match of *element, handing the stored word out through
// element; NO when there is none.
BOOL KSSimpleSetDelete(KSSimpleSet** set, const void** element, uint32_t hash, void* context);
// Makes room for capacity elements in all (at least those held), so that
// adding up to that many neither grows nor rebuilds the record on the way:
// a record of a smaller class, or one whose deleted markers could force a
// rebuild before then, is rebuilt now into the class holding capacity
// (*set changes); otherwise nothing happens. A capacity beyond the largest
// class raises KSInvalidArgumentException, a zone without memory
// KSMallocException; neither changes the set.
void KSSimpleSetEnsureCapacity(KSSimpleSet** set, uint32_t capacity);
// Asks the processor to load what a look-up of hash would read first: its
// home bucket and the element stored there. A hint for a walk that looks
// up many elements in turn, reading ahead of it; nothing is written.
void KSSimpleSetPrefetch(const KSSimpleSet* set, uint32_t hash);

// ---- Simple dictionaries: as their set twins, on keys.

KSSimpleDictionary* KSCreateSimpleDictionary(uint32_t capacity, KSSimpleHashEqualFunction isEqual, KSZone* zone);
// For a record kept inside its owner's block, which its owner frees: the
// bytes a record for capacity elements, or a copy of dictionary, takes
// (capacity beyond the largest class raises as creation does); a new empty
// record, or a byte copy of dictionary with references 0, made in block.
// Such a record must never grow (nothing may add past its capacity) nor be
// freed by the engine.
size_t KSSimpleDictionarySizeForCapacity(uint32_t capacity);
size_t KSSimpleDictionarySize(const KSSimpleDictionary* dictionary);
KSSimpleDictionary* KSInitSimpleDictionaryIn(void* block, uint32_t capacity, KSSimpleHashEqualFunction isEqual);
KSSimpleDictionary* KSCopySimpleDictionaryIn(void* block, const KSSimpleDictionary* dictionary);
void KSFreeSimpleDictionary(KSSimpleDictionary* dictionary);
KSSimpleDictionary* KSCopySimpleDictionary(KSSimpleDictionary* dictionary, KSZone* zone);
void KSResetSimpleDictionary(KSSimpleDictionary* dictionary, KSSimpleDictionaryResetFunction function,
                             void* argument);
BOOL KSRetainSimpleDictionary(KSSimpleDictionary* dictionary);
BOOL KSReleaseSimpleDictionary(KSSimpleDictionary* dictionary);
uint32_t KSSimpleDictionaryRetainCount(KSSimpleDictionary* dictionary);
uint32_t KSSimpleDictionaryCount(const KSSimpleDictionary* dictionary);
uint32_t KSSimpleDictionaryNumBuckets(const KSSimpleDictionary* dictionary);
KSSimpleDictionaryBucket* KSSimpleDictionaryGetBucket(KSSimpleDictionary* dictionary, uint32_t index);
KSSimpleDictionaryBucket* KSSimpleDictionaryLookup(KSSimpleDictionary* dictionary, const void* key, uint32_t hash,
                                                   void* context);
// With a matching key: replace puts *value in place of the stored value;
// *value receives the value that was stored and *key the stored key, which
// is never replaced; answers NO. Without one a new entry is added (growth
// and raises as for sets); answers YES.
BOOL KSSimpleDictionaryInsert(KSSimpleDictionary** dictionary, const void** key, uint32_t hash, const void** value,
                              void* context, BOOL replace);
// Adds the entry of a key that KSSimpleDictionaryFindForInsert found
// absent, in the slot it gave (key not yet present; hash as for the
// insertion). Grows and raises as KSSimpleDictionaryInsert does, leaving
// the record unchanged when it raises.
void KSSimpleDictionaryAddAt(KSSimpleDictionary** dictionary, KSSimpleDictionaryBucket* slot, const void* key,
                             uint32_t hash, const void* value);
// Removes the entry of *key, handing out the stored key and value.
BOOL KSSimpleDictionaryDelete(KSSimpleDictionary** dictionary, const void** key, uint32_t hash, const void** value,
                              void* context);
// Removes every entry whose value word is value; hands nothing back.
void KSSimpleDictionaryDeleteEntriesWithValue(KSSimpleDictionary** dictionary, const void* value);
// Counted values: a present key's value goes up by one (*key receives the
// stored key; answers NO); an absent key is added with the value 1 (YES).
BOOL KSSimpleDictionaryIncrementValue(KSSimpleDictionary** dictionary, const void** key, uint32_t hash,
                                      void* context);
// A present key's value goes down by one; when it reaches 0 the entry is
// removed, *key receives the stored key and the answer is YES. NO otherwise.
BOOL KSSimpleDictionaryDecrementValue(KSSimpleDictionary** dictionary, const void** key, uint32_t hash,
                                      void* context);

}  // extern "C"

// ---- Look-ups inlined into the tables' hot paths.

// The odd step of a hash's probe path, so that the path visits every bucket.
inline uint32_t KSSimpleHashProbeStep(uint32_t h, uint32_t mask) {
  uint32_t step = (h >> 1) & mask;
  if (!(h & 2)) step -= 1;
  return step;
}

// The engine's look-up: the bucket holding word, or null. Identical words
// match first; then words of the same 30-bit hash that equal (a functor on
// the stored word) accepts. Written here so that a caller with a comparison
// of its own, or none, makes no call through the record's function pointer.
template <class R, class Bucket, const void* Bucket::*Word, class Equal>
[[gnu::always_inline]] inline Bucket* KSSimpleHashFind(R* r, const void* word, uint32_t hash, Equal equal) {
  uint32_t header = r->header;
  uint32_t sizeClass = header >> KSSimpleHashClassShift;
  uint32_t h = hash & KSSimpleHashHashMask;
  Bucket* b = r->buckets;
  if (sizeClass < 2) {
    uint32_t n = header & KSSimpleHashCountMask;
    for (uint32_t i = n; i-- > 0;)
      if (b[i].*Word == word) return &b[i];
    for (uint32_t i = 0; i < n; i++)
      if ((b[i].hashState & KSSimpleHashHashMask) == h && equal(b[i].*Word)) return &b[i];
    return nullptr;
  }
  uint32_t mask = _KSHashTableNBuckets2[sizeClass] - 1;
  uint32_t first = h & mask, step = KSSimpleHashProbeStep(h, mask), i = first;
  do {
    uint32_t state = b[i].hashState;
    if (state == 0) return nullptr;
    if (state & KSSimpleHashOccupied) {
      const void* stored = b[i].*Word;
      if (stored == word) return &b[i];
      if ((state & KSSimpleHashHashMask) == h && equal(stored)) return &b[i];
    }
    i = (i + step) & mask;
  } while (i != first);
  return nullptr;
}

// The look-up by identity alone in a hashed record (class 2 and up; the
// caller checks the class): the bucket holding word, or null, found along
// the same probe path as above. The step is worked out only when the home
// bucket holds something else, which at two thirds' load is one look-up in
// three; indices are words, so that no bucket address needs a widening.
template <class Bucket, const void* Bucket::*Word, class R>
[[gnu::always_inline]] inline Bucket* KSSimpleHashFindIdenticalHashed(R* r, const void* word, uint32_t hash) {
  uint32_t header = r->header;
  uintptr_t mask = (uintptr_t{4} << (header >> KSSimpleHashClassShift)) - 1;
  Bucket* b = r->buckets;
  uintptr_t first = hash & mask;
  uint32_t state = b[first].hashState;
  if (b[first].*Word == word && (state & KSSimpleHashOccupied)) return &b[first];
  if (state == 0) return nullptr;
  // No record has more than 2^29 buckets, so the step reads no hash bit
  // above the 30 the engine keeps.
  uintptr_t step = KSSimpleHashProbeStep(hash, static_cast<uint32_t>(mask));
  for (uintptr_t i = (first + step) & mask; i != first; i = (i + step) & mask) {
    state = b[i].hashState;
    if (b[i].*Word == word && (state & KSSimpleHashOccupied)) return &b[i];
    if (state == 0) return nullptr;
  }
  return nullptr;
}

// The insertion's look-up: the bucket holding a match of word (identical
// words first, then words of the same 30-bit hash that equal accepts), or
// null with *slot set to where a new element goes: the next bucket of a
// linear record, else the first deleted bucket on the hash's probe path or
// the empty bucket that ended it. Written here so that a caller that knows
// its record's comparison makes no call through the function pointer; the
// engine's own insertions use it too.
template <class R, class Bucket, const void* Bucket::*Word, class Equal>
[[gnu::always_inline]] inline Bucket* KSSimpleHashFindForInsert(R* r, const void* word, uint32_t hash, Equal equal,
                                                                Bucket** slot) {
  uint32_t header = r->header;
  uint32_t sizeClass = header >> KSSimpleHashClassShift;
  Bucket* b = r->buckets;
  if (sizeClass < 2) {
    *slot = &b[header & KSSimpleHashCountMask];
    return KSSimpleHashFind<R, Bucket, Word>(r, word, hash, equal);
  }
  uint32_t h = hash & KSSimpleHashHashMask;
  uint32_t mask = _KSHashTableNBuckets2[sizeClass] - 1;
  uint32_t first = h & mask, step = KSSimpleHashProbeStep(h, mask), i = first;
  Bucket* deleted = nullptr;
  do {
    uint32_t state = b[i].hashState;
    if (state == 0) {
      *slot = deleted ? deleted : &b[i];
      return nullptr;
    }
    if (state & KSSimpleHashOccupied) {
      const void* stored = b[i].*Word;
      if (stored == word) return &b[i];
      if ((state & KSSimpleHashHashMask) == h && equal(stored)) return &b[i];
    } else if (!deleted) {
      deleted = &b[i];
    }
    i = (i + step) & mask;
  } while (i != first);
  *slot = deleted;
  return nullptr;
}

template <class Equal>
[[gnu::always_inline]] inline KSSimpleDictionaryBucket* KSSimpleDictionaryFindForInsert(
    KSSimpleDictionary* dictionary, const void* key, uint32_t hash, Equal equal, KSSimpleDictionaryBucket** slot) {
  return KSSimpleHashFindForInsert<KSSimpleDictionary, KSSimpleDictionaryBucket, &KSSimpleDictionaryBucket::key>(
      dictionary, key, hash, equal, slot);
}

// The insertion's common case, written here so that a caller adding in the
// slot KSSimpleDictionaryFindForInsert gave makes no call: room in the
// record, and in a hashed record a slot that takes back a deleted marker or
// leaves an eighth of the buckets empty. Stores the entry and answers true
// then; otherwise stores nothing and answers false, and the caller hands
// the same arguments to KSSimpleDictionaryAddAt, which grows, rebuilds or
// raises. A full count (the largest classes hold more than it can say)
// goes there too.
[[gnu::always_inline]] inline bool KSSimpleDictionaryAddInPlace(KSSimpleDictionary* dictionary,
                                                                KSSimpleDictionaryBucket* slot, const void* key,
                                                                uint32_t hash, const void* value) {
  uint32_t header = dictionary->header, c = header >> KSSimpleHashClassShift, n = header & KSSimpleHashCountMask;
  if (n >= _KSHashTableCapacities2[c] || n == KSSimpleHashCountMask) return false;
  uint32_t state = KSSimpleHashOccupied | (hash & KSSimpleHashHashMask);
  if (c >= 2) {
    uint32_t buckets = _KSHashTableNBuckets2[c];
    // The record's count of deleted markers, the word after its buckets.
    uint32_t* deleted = reinterpret_cast<uint32_t*>(dictionary->buckets + buckets);
    if (slot->hashState != 0)
      --*deleted;
    else if (n + 1 + *deleted > buckets - buckets / 8)
      return false;
  }
  *slot = KSSimpleDictionaryBucket{state, key, value};
  dictionary->header = header + 1;
  return true;
}

// YES when the record is in a hashed class, the only ones the look-up
// above serves.
inline bool KSSimpleHashIsHashed(uint32_t header) { return header >= (2u << KSSimpleHashClassShift); }

// In a linear record (class 0 or 1; the caller checks the class), the
// bucket holding key itself, or null: the identity pass of the engine's
// look-up, which needs no hash.
inline KSSimpleDictionaryBucket* KSSimpleDictionaryFindIdenticalLinear(KSSimpleDictionary* dictionary,
                                                                       const void* key) {
  KSSimpleDictionaryBucket* b = dictionary->buckets;
  for (uint32_t i = dictionary->header & KSSimpleHashCountMask; i-- > 0;)
    if (b[i].key == key) return &b[i];
  return nullptr;
}

// The comparison of a look-up by identity alone.
struct KSSimpleHashIdentityOnly {
  bool operator()(const void*) const { return false; }
};

inline KSSimpleSetBucket* KSSimpleSetFindIdentical(KSSimpleSet* set, const void* element, uint32_t hash) {
  return KSSimpleHashFind<KSSimpleSet, KSSimpleSetBucket, &KSSimpleSetBucket::element>(set, element, hash,
                                                                                      KSSimpleHashIdentityOnly{});
}

inline KSSimpleSetBucket* KSSimpleSetFindIdenticalHashed(KSSimpleSet* set, const void* element, uint32_t hash) {
  return KSSimpleHashFindIdenticalHashed<KSSimpleSetBucket, &KSSimpleSetBucket::element>(set, element, hash);
}

template <class Equal = KSSimpleHashIdentityOnly>
inline KSSimpleDictionaryBucket* KSSimpleDictionaryFind(KSSimpleDictionary* dictionary, const void* key,
                                                        uint32_t hash, Equal equal = Equal{}) {
  return KSSimpleHashFind<KSSimpleDictionary, KSSimpleDictionaryBucket, &KSSimpleDictionaryBucket::key>(
      dictionary, key, hash, equal);
}

inline KSSimpleDictionaryBucket* KSSimpleDictionaryFindIdentical(KSSimpleDictionary* dictionary, const void* key,
                                                                 uint32_t hash) {
  return KSSimpleDictionaryFind(dictionary, key, hash);
}

inline KSSimpleDictionaryBucket* KSSimpleDictionaryFindIdenticalHashed(KSSimpleDictionary* dictionary,
                                                                       const void* key, uint32_t hash) {
  return KSSimpleHashFindIdenticalHashed<KSSimpleDictionaryBucket, &KSSimpleDictionaryBucket::key>(dictionary, key,
                                                                                                  hash);
}

// Calls f(bucket) for every entry of dictionary, highest bucket first (the
// order every listing of the concrete dictionaries gives), reading the
// buckets in place rather than through KSSimpleDictionaryGetBucket: a
// linear record's entries are its first count buckets, and a hashed
// record's walk ends once it has met as many entries as the record held
// when it began, most of a two-thirds-full record's empty tail unread. A
// walk whose f may reach code that changes the record passes untilCount
// false: it then looks at every bucket in use, as a walk by index does.
template <class F>
[[gnu::always_inline]] inline void KSSimpleDictionaryForEachEntry(KSSimpleDictionary* dictionary, F f,
                                                                  bool untilCount = true) {
  uint32_t header = dictionary->header, n = header & KSSimpleHashCountMask;
  if (n == 0) return;
  KSSimpleDictionaryBucket* b = dictionary->buckets;
  if (!KSSimpleHashIsHashed(header)) {
    for (uint32_t i = n; i-- > 0;)
      if (b[i].hashState & KSSimpleHashOccupied) f(b[i]);
    return;
  }
  KSSimpleDictionaryBucket* p = b + _KSHashTableNBuckets2[header >> KSSimpleHashClassShift];
  if (untilCount) {
    // The n entries lie at or above b, so the walk meets them all before
    // it could pass below the first bucket.
    do {
      while (!((--p)->hashState & KSSimpleHashOccupied)) {
      }
      f(*p);
    } while (--n);
    return;
  }
  while (p-- != b)
    if (p->hashState & KSSimpleHashOccupied) f(*p);
}

// Empties dictionary, handing each entry to handOver(key, value), as
// KSResetSimpleDictionary before KSFreeSimpleDictionary would: highest
// bucket first, each entry taken out of the record before it is handed
// over, so that whatever the handing over reaches sees the record without
// it, and a raise leaves a sound record of the entries not yet handed over
// (which is then not freed). The reset's clearing of every bucket
// afterwards is left out, as the record is freed next; inline, so that the
// owner's release is no call through a pointer.
template <class HandOver>
inline void KSEmptySimpleDictionaryHandingOver(KSSimpleDictionary* dictionary, HandOver handOver) {
  uint32_t header = dictionary->header;
  if (header & KSSimpleHashCountMask) {
    uint32_t buckets = _KSHashTableNBuckets2[header >> KSSimpleHashClassShift];
    bool linear = header < (2u << KSSimpleHashClassShift);
    KSSimpleDictionaryBucket* b = dictionary->buckets;
    // The record's count of deleted markers, the word after its buckets.
    uint32_t* deleted = reinterpret_cast<uint32_t*>(b + buckets);
    // A linear record holds its entries in its first count buckets.
    for (uint32_t i = linear ? (header & KSSimpleHashCountMask) : buckets;
         i-- > 0 && (dictionary->header & KSSimpleHashCountMask) > 0;) {
      KSSimpleDictionaryBucket taken = b[i];
      if (!(taken.hashState & KSSimpleHashOccupied)) continue;
      b[i] = KSSimpleDictionaryBucket{KSSimpleHashDeleted, nullptr, nullptr};
      if (!linear) ++*deleted;
      dictionary->header--;  // the count, in the low bits, is at least 1
      handOver(taken.key, taken.value);
    }
  }
}

// Frees dictionary after handing each entry over as above; a record kept
// inside its owner's block is only emptied, the owner freeing the block.
template <class HandOver>
inline void KSFreeSimpleDictionaryHandingOver(KSSimpleDictionary* dictionary, HandOver handOver) {
  KSEmptySimpleDictionaryHandingOver(dictionary, handOver);
  KSFreeSimpleDictionary(dictionary);
}
