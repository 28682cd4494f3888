// The hashing engine's size classes, probing, insertion, removal, growth
// and counted values, written once for both record kinds. An insertion
// either completes or, when it raises, leaves the record as it found it:
// growth allocates the larger record before the first store.
#include "keelson/collections/KSSimpleHashing.h"

#include <string.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "keelson/collections/KSCollectionRaise.h"
#include "keelson/objects/KSSpinLock.h"

namespace {

// Class c has 2^(c+2) buckets; from class 2 on it holds the integer nearest
// to two thirds of them, the two linear classes one less than their buckets.
constexpr uint32_t bucketsOfClass(uint32_t c) { return 4u << c; }
constexpr uint32_t capacityOfClass(uint32_t c) {
  if (c < 2) return bucketsOfClass(c) - 1;
  return static_cast<uint32_t>((2ull * bucketsOfClass(c) + 1) / 3);
}

template <uint32_t (*F)(uint32_t)>
struct ClassTable {
  uint32_t values[KSSimpleHashClassCount];
  constexpr ClassTable() : values() {
    for (uint32_t c = 0; c < KSSimpleHashClassCount; c++) values[c] = F(c);
  }
};

constexpr ClassTable<capacityOfClass> capacities;
constexpr ClassTable<bucketsOfClass> bucketCounts;
static_assert(capacities.values[2] == 11 && capacities.values[3] == 21 && capacities.values[4] == 43 &&
              capacities.values[10] == 2731 && capacities.values[27] == 357913941);
static_assert(bucketCounts.values[27] == 536870912);

// How the engine reads either record kind.
template <class Record>
struct Kind;

template <>
struct Kind<KSSimpleSet> {
  using Bucket = KSSimpleSetBucket;
  static constexpr const void* Bucket::*member = &Bucket::element;
  static const void* word(const Bucket& b) { return b.element; }
};

template <>
struct Kind<KSSimpleDictionary> {
  using Bucket = KSSimpleDictionaryBucket;
  static constexpr const void* Bucket::*member = &Bucket::key;
  static const void* word(const Bucket& b) { return b.key; }
};

template <class R>
using BucketOf = typename Kind<R>::Bucket;

// The private functions of each record kind, defined further down; the
// templates reach them through the overloads here.
KSSimpleSetBucket* _KSSimpleSetFindBucketNoMatch(KSSimpleSet* set, uint32_t h);
KSSimpleDictionaryBucket* _KSSimpleDictFindBucketNoMatch(KSSimpleDictionary* dictionary, uint32_t h);
void _KSResizeSimpleSet(KSSimpleSet** set, KSSimpleSet* larger);
void _KSResizeSimpleDictionary(KSSimpleDictionary** dictionary, KSSimpleDictionary* larger);

inline KSSimpleSetBucket* findBucketNoMatch(KSSimpleSet* set, uint32_t h) {
  return _KSSimpleSetFindBucketNoMatch(set, h);
}
inline KSSimpleDictionaryBucket* findBucketNoMatch(KSSimpleDictionary* dictionary, uint32_t h) {
  return _KSSimpleDictFindBucketNoMatch(dictionary, h);
}
inline void resizeInto(KSSimpleSet** set, KSSimpleSet* larger) { _KSResizeSimpleSet(set, larger); }
inline void resizeInto(KSSimpleDictionary** dictionary, KSSimpleDictionary* larger) {
  _KSResizeSimpleDictionary(dictionary, larger);
}

template <class R>
inline uint32_t sizeClass(const R* r) {
  return r->header >> KSSimpleHashClassShift;
}
template <class R>
inline uint32_t countOf(const R* r) {
  return r->header & KSSimpleHashCountMask;
}
template <class R>
inline void setCount(R* r, uint32_t count) {
  r->header = (r->header & ~static_cast<uint32_t>(KSSimpleHashCountMask)) | count;
}
template <class R>
inline uint32_t bucketsOf(const R* r) {
  return bucketCounts.values[sizeClass(r)];
}
template <class R>
inline bool isLinear(const R* r) {
  return sizeClass(r) < 2;
}
// After a record's buckets, a private word counts its deleted markers.
// Removals turn buckets into markers and only insertions into empty buckets
// take them back, so a record that keeps taking elements in and out would
// run out of empty buckets and every miss would walk the whole record; the
// count lets an insertion rebuild the record at its own size before that.
// KSFreeSimpleDictionaryHandingOver (in the header) keeps it too.
template <class R>
inline size_t blockSize(uint32_t buckets) {
  return sizeof(R) + static_cast<size_t>(buckets) * sizeof(BucketOf<R>) + sizeof(uint32_t);
}
// The buckets a record of class c is allocated and zeroed with. A
// dictionary of the smallest class is given the room of the next one: most
// dictionaries that start empty are filled past three entries, and the
// growth into 8 buckets then reverses the entries in place, as the copy
// into a new record would, instead of allocating, copying and freeing.
template <class R>
inline uint32_t roomOfClass(uint32_t c) {
  if constexpr (std::is_same_v<R, KSSimpleDictionary>) return bucketCounts.values[c == 0 ? 1 : c];
  return bucketCounts.values[c];
}
template <class R>
inline uint32_t& deletedCount(R* r, uint32_t buckets) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(r->buckets) + buckets * sizeof(BucketOf<R>));
}
template <class R>
inline uint32_t& deletedCount(R* r) {
  return deletedCount(r, bucketCounts.values[r->header >> KSSimpleHashClassShift]);
}
inline bool isOccupied(uint32_t state) { return (state & KSSimpleHashOccupied) != 0; }

inline uint32_t probeStep(uint32_t h, uint32_t mask) { return KSSimpleHashProbeStep(h, mask); }

uint32_t classFor(uint32_t capacity, const char* who) {
  uint32_t c = 0;
  while (c < KSSimpleHashClassCount && capacities.values[c] < capacity) c++;
  if (c == KSSimpleHashClassCount)
    _KSCollectionRaise("KSInvalidArgumentException", "*** %s(): absurd capacity: %u", who, capacity);
  return c;
}

// A new empty record of class c in block, which has its room.
template <class R>
R* initRecord(void* block, uint32_t c, KSSimpleHashEqualFunction isEqual) {
  uint32_t room = roomOfClass<R>(c);
  auto* r = static_cast<R*>(block);
  r->header = c << KSSimpleHashClassShift;
  r->references = 0;
  r->isEqual = isEqual;
  // The words after the buckets (the deleted count) are zeroed with them.
  std::memset(static_cast<void*>(r->buckets), 0, blockSize<R>(room) - sizeof(R));
  return r;
}

template <class R>
R* createRecord(uint32_t capacity, KSSimpleHashEqualFunction isEqual, KSZone* zone, const char* who) {
  uint32_t c = classFor(capacity, who);
  return initRecord<R>(ks::hashzone::allocate(zone, blockSize<R>(roomOfClass<R>(c))), c, isEqual);
}

template <class R>
void freeRecord(R* r) {
  // Zeroing through a call the compiler may not drop: a stale pointer to a
  // freed record then finds nothing rather than old words.
  explicit_bzero(r, blockSize<R>(roomOfClass<R>(sizeClass(r))));
  ks::hashzone::release(r);
}

template <class R>
R* copyRecord(R* r, KSZone* zone) {
  size_t size = blockSize<R>(roomOfClass<R>(sizeClass(r)));
  auto* copy = static_cast<R*>(ks::hashzone::allocate(zone, size));
  std::memcpy(static_cast<void*>(copy), r, size);
  copy->references = 0;
  return copy;
}

// The bucket holding a match of word: identical words first, then words of
// the same 30-bit hash that isEqual accepts. Inlined into every caller:
// it is the whole of a look-up.
template <class R>
[[gnu::always_inline]] inline BucketOf<R>* findBucketMatch(R* r, const void* word, uint32_t h, void* context) {
  KSSimpleHashEqualFunction isEqual = r->isEqual;
  if (!isEqual) return KSSimpleHashFind<R, BucketOf<R>, Kind<R>::member>(r, word, h, KSSimpleHashIdentityOnly{});
  return KSSimpleHashFind<R, BucketOf<R>, Kind<R>::member>(
      r, word, h, [=](const void* stored) { return isEqual(context, stored, word) != NO; });
}

// The first bucket on h's probe path that holds nothing; only for refilling
// a fresh record, which has no deleted buckets and room to spare.
template <class R>
BucketOf<R>* firstUnoccupied(R* r, uint32_t h) {
  BucketOf<R>* b = r->buckets;
  uint32_t mask = bucketsOf(r) - 1;
  uint32_t first = h & mask, step = probeStep(h, mask), i = first;
  while (isOccupied(b[i].hashState)) {
    i = (i + step) & mask;
    if (i == first) return nullptr;
  }
  return &b[i];
}

// A match of word and, in *slot, where a new element would go
// (KSSimpleHashFindForInsert, with the record's own comparison).
template <class R>
[[gnu::always_inline]] inline BucketOf<R>* findBuckets(R* r, const void* word, uint32_t h, void* context,
                                                       BucketOf<R>** slot) {
  KSSimpleHashEqualFunction isEqual = r->isEqual;
  if (!isEqual)
    return KSSimpleHashFindForInsert<R, BucketOf<R>, Kind<R>::member>(r, word, h, KSSimpleHashIdentityOnly{}, slot);
  return KSSimpleHashFindForInsert<R, BucketOf<R>, Kind<R>::member>(
      r, word, h, [=](const void* stored) { return isEqual(context, stored, word) != NO; }, slot);
}

// Copies every element of from into to, the fresh record of the next class:
// highest bucket first, densely (so reversed) into a linear record, along
// each stored hash's probe path into a hashed one. The count and the
// references word come along; from is freed and *ref set to to.
template <class R>
void resize(R** ref, R* to) {
  R* from = *ref;
  uint32_t moved = 0;
  bool linear = isLinear(to);
  for (uint32_t i = bucketsOf(from); i-- > 0;) {
    const BucketOf<R>& source = from->buckets[i];
    if (!isOccupied(source.hashState)) continue;
    BucketOf<R>* target =
        linear ? &to->buckets[moved] : findBucketNoMatch(to, source.hashState & KSSimpleHashHashMask);
    *target = source;
    moved++;
  }
  setCount(to, moved);
  to->references = from->references;
  freeRecord(from);
  *ref = to;
}

// Checks that one more element fits and makes the larger record it will
// need, before anything is stored: answers null when no growth is due.
// A record whose elements and deleted markers would fill more than seven
// eighths of its buckets is rebuilt at its own size instead: misses then
// walk no farther than in a fuller record, and the five twenty-fourths of
// the buckets between that and the two-thirds load take as many removals
// to fill again, so the rebuilds cost a constant per removal.
template <class R>
R* prepareGrowth(R* r, BucketOf<R>* slot, const char* who) {
  uint32_t n = countOf(r);
  if (n == KSSimpleHashCountMask)
    _KSCollectionRaise("KSInvalidArgumentException", "*** %s(): a record holds at most %u elements", who,
                       static_cast<unsigned>(KSSimpleHashCountMask));
  uint32_t capacity = capacities.values[sizeClass(r)];
  if (n + 1 > capacity) return createRecord<R>(n + 1, r->isEqual, ks::hashzone::zoneOf(r), who);
  if (isLinear(r) || slot->hashState != 0) return nullptr;
  uint32_t buckets = bucketsOf(r);
  if (n + 1 + deletedCount(r, buckets) <= buckets - buckets / 8) return nullptr;
  return createRecord<R>(capacity, r->isEqual, ks::hashzone::zoneOf(r), who);
}

// Stores the state word of a new element in slot, taking back the deleted
// marker it may hold.
template <class R>
void occupy(R* r, BucketOf<R>* slot, uint32_t h) {
  if (slot->hashState == KSSimpleHashDeleted && !isLinear(r)) deletedCount(r)--;
  slot->hashState = KSSimpleHashOccupied | h;
}

// Counts the element just stored and moves into the grown record, if any.
template <class R>
void finishInsert(R** ref, R* grown) {
  R* r = *ref;
  setCount(r, countOf(r) + 1);
  if (grown) resizeInto(ref, grown);
}

// The rebuild an insertion on the way to capacity elements would make,
// made now. An insertion into an empty bucket rebuilds when the elements
// and deleted markers would pass seven eighths of the buckets, and grows
// when the elements would pass the capacity of the class; insertions into
// deleted markers only lower the count of markers.
template <class R>
void ensureCapacity(R** ref, uint32_t capacity, const char* who) {
  R* r = *ref;
  if (capacity < countOf(r)) capacity = countOf(r);
  if (capacity <= capacities.values[sizeClass(r)]) {
    if (isLinear(r)) return;
    uint32_t buckets = bucketsOf(r);
    if (capacity + deletedCount(r, buckets) <= buckets - buckets / 8) return;
  }
  resizeInto(ref, createRecord<R>(capacity, r->isEqual, ks::hashzone::zoneOf(r), who));
}

template <class R>
void clearBucket(BucketOf<R>* bucket) {
  std::memset(static_cast<void*>(bucket), 0, sizeof(BucketOf<R>));
  bucket->hashState = KSSimpleHashDeleted;
}

// Takes the element out of bucket: the last element fills the hole in a
// linear record, a hashed record keeps a deleted marker there.
template <class R>
void removeBucket(R* r, BucketOf<R>* bucket) {
  uint32_t n = countOf(r);
  if (isLinear(r)) {
    BucketOf<R>* last = &r->buckets[n - 1];
    if (bucket != last) *bucket = *last;
    clearBucket<R>(last);
  } else {
    clearBucket<R>(bucket);
    deletedCount(r)++;
  }
  setCount(r, n - 1);
}

// Walks from the highest bucket down, marking each element deleted and
// counting it out before handing it over, so that a raise from call leaves
// a sound record holding the elements not yet handed over.
template <class R, class Call>
void resetRecord(R* r, Call call) {
  uint32_t buckets = bucketsOf(r);
  // A linear record holds its elements in its first count buckets.
  for (uint32_t i = isLinear(r) ? countOf(r) : buckets; i-- > 0 && countOf(r) > 0;) {
    BucketOf<R> taken = r->buckets[i];
    if (!isOccupied(taken.hashState)) continue;
    clearBucket<R>(&r->buckets[i]);
    if (!isLinear(r)) deletedCount(r, buckets)++;
    setCount(r, countOf(r) - 1);
    call(taken);
  }
  std::memset(static_cast<void*>(r->buckets), 0, static_cast<size_t>(buckets) * sizeof(BucketOf<R>));
  deletedCount(r, buckets) = 0;
}

template <class R>
BucketOf<R>* getBucket(R* r, uint32_t index) {
  if (index >= bucketsOf(r) || !isOccupied(r->buckets[index].hashState)) return nullptr;
  return &r->buckets[index];
}

template <class R>
BOOL retainRecord(R* r) {
  ks::SpinLockGuard lock(&__KSSimpleHashingRetainLock);
  if (r->references == KSSimpleHashPermanent) return YES;
  __atomic_store_n(&r->references, r->references + 1, __ATOMIC_RELAXED);
  return NO;
}

template <class R>
BOOL releaseRecord(R* r) {
  ks::SpinLockGuard lock(&__KSSimpleHashingRetainLock);
  if (r->references == 0) return YES;
  if (r->references != KSSimpleHashPermanent)
    __atomic_store_n(&r->references, r->references - 1, __ATOMIC_RELAXED);
  return NO;
}

template <class R>
uint32_t retainCountOf(R* r) {
  return __atomic_load_n(&r->references, __ATOMIC_RELAXED) + 1;
}

// ---- The private functions, one per record kind.

KSSimpleSetBucket* _KSSimpleSetFindBucketNoMatch(KSSimpleSet* set, uint32_t h) { return firstUnoccupied(set, h); }
KSSimpleDictionaryBucket* _KSSimpleDictFindBucketNoMatch(KSSimpleDictionary* dictionary, uint32_t h) {
  return firstUnoccupied(dictionary, h);
}
void _KSResizeSimpleSet(KSSimpleSet** set, KSSimpleSet* larger) { resize(set, larger); }
void _KSResizeSimpleDictionary(KSSimpleDictionary** dictionary, KSSimpleDictionary* larger) {
  resize(dictionary, larger);
}

KSSimpleSetBucket* _KSSimpleSetFindBucketMatch(KSSimpleSet* set, const void* element, uint32_t h, void* context) {
  return findBucketMatch(set, element, h, context);
}
KSSimpleDictionaryBucket* _KSSimpleDictFindBucketMatch(KSSimpleDictionary* dictionary, const void* key, uint32_t h,
                                                       void* context) {
  return findBucketMatch(dictionary, key, h, context);
}
KSSimpleSetBucket* _KSSimpleSetFindBuckets(KSSimpleSet* set, const void* element, uint32_t h, void* context,
                                           KSSimpleSetBucket** slot) {
  return findBuckets(set, element, h, context, slot);
}
KSSimpleDictionaryBucket* _KSSimpleDictionaryFindBuckets(KSSimpleDictionary* dictionary, const void* key, uint32_t h,
                                                         void* context, KSSimpleDictionaryBucket** slot) {
  return findBuckets(dictionary, key, h, context, slot);
}

// The growth from 4 buckets to 8 of a dictionary, whose record has the
// room (roomOfClass): the new entry is stored in bucket 3, then the four
// are reversed, the order a copy walking down into a new record gives.
void growLinearInPlace(KSSimpleDictionary* d, uint32_t h, const void* key, const void* value) {
  KSSimpleDictionaryBucket* b = d->buckets;
  b[3] = KSSimpleDictionaryBucket{KSSimpleHashOccupied | h, key, value};
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
  d->header = (1u << KSSimpleHashClassShift) | 4;
}

// Stores a new entry in slot, growing the record when it passes its capacity.
[[gnu::noinline]] void addEntryGrowing(KSSimpleDictionary** ref, KSSimpleDictionaryBucket* slot, const void* key,
                                       uint32_t h, const void* value, const char* who) {
  KSSimpleDictionary* d = *ref;
  if (d->header == 3) {  // class 0, full
    growLinearInPlace(d, h, key, value);
    return;
  }
  KSSimpleDictionary* grown = prepareGrowth(d, slot, who);
  occupy(d, slot, h);
  slot->key = key;
  slot->value = value;
  finishInsert(ref, grown);
}

// The common case inline (KSSimpleDictionaryAddInPlace answers true for
// exactly the cases prepareGrowth answers null for); the rest out of line.
[[gnu::always_inline]] inline void addEntry(KSSimpleDictionary** ref, KSSimpleDictionaryBucket* slot,
                                            const void* key, uint32_t h, const void* value, const char* who) {
  if (!KSSimpleDictionaryAddInPlace(*ref, slot, key, h, value)) addEntryGrowing(ref, slot, key, h, value, who);
}

}  // namespace

extern "C" {

constinit const uint32_t _KSHashTableCapacities2[KSSimpleHashClassCount] = {
    capacities.values[0],  capacities.values[1],  capacities.values[2],  capacities.values[3],
    capacities.values[4],  capacities.values[5],  capacities.values[6],  capacities.values[7],
    capacities.values[8],  capacities.values[9],  capacities.values[10], capacities.values[11],
    capacities.values[12], capacities.values[13], capacities.values[14], capacities.values[15],
    capacities.values[16], capacities.values[17], capacities.values[18], capacities.values[19],
    capacities.values[20], capacities.values[21], capacities.values[22], capacities.values[23],
    capacities.values[24], capacities.values[25], capacities.values[26], capacities.values[27]};

constinit const uint32_t _KSHashTableNBuckets2[KSSimpleHashClassCount] = {
    bucketCounts.values[0],  bucketCounts.values[1],  bucketCounts.values[2],  bucketCounts.values[3],
    bucketCounts.values[4],  bucketCounts.values[5],  bucketCounts.values[6],  bucketCounts.values[7],
    bucketCounts.values[8],  bucketCounts.values[9],  bucketCounts.values[10], bucketCounts.values[11],
    bucketCounts.values[12], bucketCounts.values[13], bucketCounts.values[14], bucketCounts.values[15],
    bucketCounts.values[16], bucketCounts.values[17], bucketCounts.values[18], bucketCounts.values[19],
    bucketCounts.values[20], bucketCounts.values[21], bucketCounts.values[22], bucketCounts.values[23],
    bucketCounts.values[24], bucketCounts.values[25], bucketCounts.values[26], bucketCounts.values[27]};

uint32_t __KSSimpleHashingRetainLock = 0;

// ---- Simple sets.

KSSimpleSet* KSCreateSimpleSet(uint32_t capacity, KSSimpleHashEqualFunction isEqual, KSZone* zone) {
  return createRecord<KSSimpleSet>(capacity, isEqual, zone, "KSCreateSimpleSet");
}

void KSFreeSimpleSet(KSSimpleSet* set) { freeRecord(set); }

KSSimpleSet* KSCopySimpleSet(KSSimpleSet* set, KSZone* zone) { return copyRecord(set, zone); }

void KSResetSimpleSet(KSSimpleSet* set, KSSimpleSetResetFunction function, void* argument) {
  resetRecord(set, [&](const KSSimpleSetBucket& taken) {
    if (function) function(argument, taken.element);
  });
}

BOOL KSRetainSimpleSet(KSSimpleSet* set) { return retainRecord(set); }
BOOL KSReleaseSimpleSet(KSSimpleSet* set) { return releaseRecord(set); }
uint32_t KSSimpleSetRetainCount(KSSimpleSet* set) { return retainCountOf(set); }
uint32_t KSSimpleSetCount(const KSSimpleSet* set) { return countOf(set); }
uint32_t KSSimpleSetNumBuckets(const KSSimpleSet* set) { return bucketsOf(set); }
KSSimpleSetBucket* KSSimpleSetGetBucket(KSSimpleSet* set, uint32_t index) { return getBucket(set, index); }

void KSSimpleSetPrefetch(const KSSimpleSet* set, uint32_t hash) {
  if (!set || countOf(set) == 0) return;
  // A linear record is read whole from its first bucket.
  const KSSimpleSetBucket* home = isLinear(set) ? set->buckets : &set->buckets[hash & (bucketsOf(set) - 1)];
  __builtin_prefetch(home);
  if (isOccupied(home->hashState)) __builtin_prefetch(home->element);
}

KSSimpleSetBucket* KSSimpleSetLookup(KSSimpleSet* set, const void* element, uint32_t hash, void* context) {
  if (countOf(set) == 0) return nullptr;
  return _KSSimpleSetFindBucketMatch(set, element, hash & KSSimpleHashHashMask, context);
}

BOOL KSSimpleSetInsert(KSSimpleSet** set, const void** element, uint32_t hash, void* context, BOOL replace) {
  uint32_t h = hash & KSSimpleHashHashMask;
  KSSimpleSetBucket* slot;
  KSSimpleSetBucket* match = _KSSimpleSetFindBuckets(*set, *element, h, context, &slot);
  if (match) {
    const void* stored = match->element;
    if (replace) match->element = *element;
    *element = stored;
    return NO;
  }
  KSSimpleSet* grown = prepareGrowth(*set, slot, "KSSimpleSetInsert");
  occupy(*set, slot, h);
  slot->element = *element;
  finishInsert(set, grown);
  return YES;
}

BOOL KSSimpleSetDelete(KSSimpleSet** set, const void** element, uint32_t hash, void* context) {
  KSSimpleSet* s = *set;
  if (countOf(s) == 0) return NO;
  KSSimpleSetBucket* match = _KSSimpleSetFindBucketMatch(s, *element, hash & KSSimpleHashHashMask, context);
  if (!match) return NO;
  *element = match->element;
  removeBucket(s, match);
  return YES;
}

void KSSimpleSetEnsureCapacity(KSSimpleSet** set, uint32_t capacity) {
  ensureCapacity(set, capacity, "KSSimpleSetEnsureCapacity");
}

// ---- Simple dictionaries.

KSSimpleDictionary* KSCreateSimpleDictionary(uint32_t capacity, KSSimpleHashEqualFunction isEqual, KSZone* zone) {
  return createRecord<KSSimpleDictionary>(capacity, isEqual, zone, "KSCreateSimpleDictionary");
}

void KSFreeSimpleDictionary(KSSimpleDictionary* dictionary) { freeRecord(dictionary); }

KSSimpleDictionary* KSCopySimpleDictionary(KSSimpleDictionary* dictionary, KSZone* zone) {
  return copyRecord(dictionary, zone);
}

size_t KSSimpleDictionarySizeForCapacity(uint32_t capacity) {
  return blockSize<KSSimpleDictionary>(
      roomOfClass<KSSimpleDictionary>(classFor(capacity, "KSSimpleDictionarySizeForCapacity")));
}

size_t KSSimpleDictionarySize(const KSSimpleDictionary* dictionary) {
  return blockSize<KSSimpleDictionary>(roomOfClass<KSSimpleDictionary>(sizeClass(dictionary)));
}

KSSimpleDictionary* KSInitSimpleDictionaryIn(void* block, uint32_t capacity, KSSimpleHashEqualFunction isEqual) {
  return initRecord<KSSimpleDictionary>(block, classFor(capacity, "KSInitSimpleDictionaryIn"), isEqual);
}

KSSimpleDictionary* KSCopySimpleDictionaryIn(void* block, const KSSimpleDictionary* dictionary) {
  std::memcpy(block, dictionary, KSSimpleDictionarySize(dictionary));
  auto* copy = static_cast<KSSimpleDictionary*>(block);
  copy->references = 0;
  return copy;
}

void KSResetSimpleDictionary(KSSimpleDictionary* dictionary, KSSimpleDictionaryResetFunction function,
                             void* argument) {
  resetRecord(dictionary, [&](const KSSimpleDictionaryBucket& taken) {
    if (function) function(argument, taken.key, taken.value);
  });
}

BOOL KSRetainSimpleDictionary(KSSimpleDictionary* dictionary) { return retainRecord(dictionary); }
BOOL KSReleaseSimpleDictionary(KSSimpleDictionary* dictionary) { return releaseRecord(dictionary); }
uint32_t KSSimpleDictionaryRetainCount(KSSimpleDictionary* dictionary) { return retainCountOf(dictionary); }
uint32_t KSSimpleDictionaryCount(const KSSimpleDictionary* dictionary) { return countOf(dictionary); }
uint32_t KSSimpleDictionaryNumBuckets(const KSSimpleDictionary* dictionary) { return bucketsOf(dictionary); }

KSSimpleDictionaryBucket* KSSimpleDictionaryGetBucket(KSSimpleDictionary* dictionary, uint32_t index) {
  return getBucket(dictionary, index);
}

KSSimpleDictionaryBucket* KSSimpleDictionaryLookup(KSSimpleDictionary* dictionary, const void* key, uint32_t hash,
                                                   void* context) {
  if (countOf(dictionary) == 0) return nullptr;
  return _KSSimpleDictFindBucketMatch(dictionary, key, hash & KSSimpleHashHashMask, context);
}

BOOL KSSimpleDictionaryInsert(KSSimpleDictionary** dictionary, const void** key, uint32_t hash, const void** value,
                              void* context, BOOL replace) {
  uint32_t h = hash & KSSimpleHashHashMask;
  KSSimpleDictionaryBucket* slot;
  KSSimpleDictionaryBucket* match = findBuckets(*dictionary, *key, h, context, &slot);
  if (match) {
    const void* stored = match->value;
    if (replace) match->value = *value;
    *value = stored;
    *key = match->key;
    return NO;
  }
  addEntry(dictionary, slot, *key, h, *value, "KSSimpleDictionaryInsert");
  return YES;
}

void KSSimpleDictionaryAddAt(KSSimpleDictionary** dictionary, KSSimpleDictionaryBucket* slot, const void* key,
                             uint32_t hash, const void* value) {
  addEntry(dictionary, slot, key, hash & KSSimpleHashHashMask, value, "KSSimpleDictionaryInsert");
}

BOOL KSSimpleDictionaryDelete(KSSimpleDictionary** dictionary, const void** key, uint32_t hash, const void** value,
                              void* context) {
  KSSimpleDictionary* d = *dictionary;
  if (countOf(d) == 0) return NO;
  KSSimpleDictionaryBucket* match = _KSSimpleDictFindBucketMatch(d, *key, hash & KSSimpleHashHashMask, context);
  if (!match) return NO;
  *key = match->key;
  *value = match->value;
  removeBucket(d, match);
  return YES;
}

void KSSimpleDictionaryDeleteEntriesWithValue(KSSimpleDictionary** dictionary, const void* value) {
  KSSimpleDictionary* d = *dictionary;
  // Walking down, every entry a linear record moves into a hole comes from
  // above and has been looked at already.
  for (uint32_t i = bucketsOf(d); i-- > 0 && countOf(d) > 0;) {
    KSSimpleDictionaryBucket* bucket = &d->buckets[i];
    if (isOccupied(bucket->hashState) && bucket->value == value) removeBucket(d, bucket);
  }
}

BOOL KSSimpleDictionaryIncrementValue(KSSimpleDictionary** dictionary, const void** key, uint32_t hash,
                                      void* context) {
  uint32_t h = hash & KSSimpleHashHashMask;
  KSSimpleDictionaryBucket* slot;
  KSSimpleDictionaryBucket* match = _KSSimpleDictionaryFindBuckets(*dictionary, *key, h, context, &slot);
  if (match) {
    match->value = ks::pointerFromBits(ks::pointerBits(match->value) + 1);
    *key = match->key;
    return NO;
  }
  addEntry(dictionary, slot, *key, h, ks::pointerFromBits(1),
           "KSSimpleDictionaryIncrementValue");
  return YES;
}

BOOL KSSimpleDictionaryDecrementValue(KSSimpleDictionary** dictionary, const void** key, uint32_t hash,
                                      void* context) {
  KSSimpleDictionary* d = *dictionary;
  if (countOf(d) == 0) return NO;
  KSSimpleDictionaryBucket* match = _KSSimpleDictFindBucketMatch(d, *key, hash & KSSimpleHashHashMask, context);
  if (!match) return NO;
  uintptr_t left = ks::pointerBits(match->value) - 1;
  match->value = ks::pointerFromBits(left);
  if (left != 0) return NO;
  *key = match->key;
  removeBucket(d, match);
  return YES;
}

}  // extern "C"
