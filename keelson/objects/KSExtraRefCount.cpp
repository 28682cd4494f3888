// The side table of extra reference counts. fewCounter is an open-addressed
// table of words, each 0 or an object's address with the count in its two
// low bits (1 and 2 are counts; 3 means "3 or more, see manyCounter").
// manyCounter is a second open-addressed table, of (address, count) pairs,
// holding the counts of exactly the addresses marked 3. Invariants, for
// both: never more than half full, never below the minimum size, and a
// probe from an address's home slot reaches its entry before any empty
// slot.
#include "keelson/objects/KSExtraRefCount.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/objects/KSRaise.h"
#include "runtime/obrt_send.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"

extern "C" {
uint32_t __KSExternRefCountLock = 0;
}

namespace {

struct FewCounter {
  uint32_t count;  // occupied slots
  uint32_t size;   // slots, a power of two, never below 256
  uint32_t mask;   // size - 1
  uint32_t shift;  // 64 - log2(size): the product bits that choose a home slot
  uintptr_t* slots;
};

// The counts of 3 and more, by address. Objects that many hold at once are
// few, but they are the ones retained and released most (the shared model,
// context and store objects of every operation), so their look-up is the
// same short probe as fewCounter's rather than a general map's hashing,
// comparison callbacks and allocation per entry.
struct ManyCounter {
  struct Pair {
    uintptr_t address;  // 0: empty
    uint32_t count;
  };
  uint32_t count;  // occupied pairs
  uint32_t size;   // pairs, a power of two, never below 64
  uint32_t mask;
  uint32_t shift;
  Pair* pairs;
};

constexpr uint32_t kMinimumSize = 256;
constexpr uint32_t kMinimumManySize = 64;
constexpr uintptr_t kCountBits = 3;
constexpr uintptr_t kInMap = 3;
constexpr uint32_t kSaturated = 0xFFFFFFFFu;

FewCounter* fewCounter = nullptr;
ManyCounter* manyCounter = nullptr;

uintptr_t addressOf(id object) { return ks::pointerBits(object); }

// An address's home slot. Heap addresses are multiples of 16, so their own
// low bits would make only one slot in sixteen (one in four after dropping
// the count bits) a home, and the probe runs from those homes would merge
// into long ones. The top bits of the address times 2^64 divided by the
// golden ratio depend on every bit of it and land evenly on all slots.
uint32_t homeSlot(uint32_t shift, uintptr_t address) {
  return static_cast<uint32_t>((uint64_t{address} * 0x9E3779B97F4A7C15u) >> shift);
}
uint32_t homeSlot(const FewCounter* table, uintptr_t address) { return homeSlot(table->shift, address); }

// The slot holding address, or the first empty slot of its probe run.
uintptr_t* probe(FewCounter* table, uintptr_t address) {
  uint32_t index = homeSlot(table, address);
  while (table->slots[index] && (table->slots[index] & ~kCountBits) != address) index = (index + 1) & table->mask;
  return &table->slots[index];
}

[[gnu::noinline]] void createTables() {
  auto* t = static_cast<FewCounter*>(calloc(1, sizeof(FewCounter)));
  t->size = kMinimumSize;
  t->mask = kMinimumSize - 1;
  t->shift = 64 - __builtin_ctz(kMinimumSize);
  t->slots = static_cast<uintptr_t*>(calloc(kMinimumSize, sizeof(uintptr_t)));
  auto* m = static_cast<ManyCounter*>(calloc(1, sizeof(ManyCounter)));
  m->size = kMinimumManySize;
  m->mask = kMinimumManySize - 1;
  m->shift = 64 - __builtin_ctz(kMinimumManySize);
  m->pairs = static_cast<ManyCounter::Pair*>(calloc(kMinimumManySize, sizeof(ManyCounter::Pair)));
  manyCounter = m;
  fewCounter = t;
}

// The pair holding address, or the first empty pair of its probe run.
ManyCounter::Pair* probeMany(ManyCounter* table, uintptr_t address) {
  uint32_t index = homeSlot(table->shift, address);
  while (table->pairs[index].address && table->pairs[index].address != address) index = (index + 1) & table->mask;
  return &table->pairs[index];
}

// The count of an address whose slot says "3 or more": its pair is there.
uint32_t& manyCount(uintptr_t address) { return probeMany(manyCounter, address)->count; }

// Rebuilds the pairs at twice or half the size.
void resizeMany(bool grow) {
  ManyCounter* m = manyCounter;
  uint32_t oldSize = m->size;
  ManyCounter::Pair* old = m->pairs;
  m->size = grow ? oldSize * 2 : oldSize / 2;
  m->mask = m->size - 1;
  m->shift = grow ? m->shift - 1 : m->shift + 1;
  m->pairs = static_cast<ManyCounter::Pair*>(calloc(m->size, sizeof(ManyCounter::Pair)));
  for (uint32_t i = 0; i < oldSize; i++)
    if (old[i].address) *probeMany(m, old[i].address) = old[i];
  free(old);
}

// A new pair for an address going from 2 to 3; it has none yet.
void addMany(uintptr_t address) {
  ManyCounter* m = manyCounter;
  if (m->size < 2 * (m->count + 1)) resizeMany(true);
  *probeMany(m, address) = ManyCounter::Pair{address, 3};
  m->count++;
}

// Drops the pair of an address going from 3 to 2, moving the later pairs of
// its run back over the hole as closeGap does for the slots.
void removeMany(uintptr_t address) {
  ManyCounter* m = manyCounter;
  ManyCounter::Pair* pairs = m->pairs;
  uint32_t hole = static_cast<uint32_t>(probeMany(m, address) - pairs);
  pairs[hole] = ManyCounter::Pair{};
  m->count--;
  if (m->count < m->size / 4 && m->size > kMinimumManySize) {
    resizeMany(false);
    return;
  }
  for (uint32_t index = (hole + 1) & m->mask; pairs[index].address; index = (index + 1) & m->mask) {
    uint32_t home = homeSlot(m->shift, pairs[index].address);
    if (((index - home) & m->mask) < ((index - hole) & m->mask)) continue;
    pairs[hole] = pairs[index];
    pairs[index] = ManyCounter::Pair{};
    hole = index;
  }
}

// Rebuilds the slot array at a new size. Shrinking refuses at the minimum.
bool resize(bool grow) {
  FewCounter* t = fewCounter;
  if (!grow && t->size <= kMinimumSize) return false;
  uint32_t oldSize = t->size;
  uintptr_t* old = t->slots;
  t->size = grow ? oldSize * 2 : oldSize / 2;
  t->mask = grow ? (t->mask << 1) | 1 : t->mask >> 1;
  t->shift = grow ? t->shift - 1 : t->shift + 1;
  t->slots = static_cast<uintptr_t*>(calloc(t->size, sizeof(uintptr_t)));
  uint32_t moved = 0;
  for (uint32_t i = 0; i < oldSize; i++) {
    if (!old[i]) continue;
    *probe(t, old[i] & ~kCountBits) = old[i];
    moved++;
  }
  free(old);
  if (moved != t->count)
    ks::raise(KSInternalInconsistencyException, "found %u items instead of %u items on resize", moved, t->count);
  return true;
}

// After clearing a slot, the entries after it that were displaced past it
// must move back, or a probe would stop at the hole before reaching them.
// An entry may fill the hole when its home is not inside the stretch from
// just past the hole to where it sits; the hole then moves to its place.
void closeGap(uintptr_t* cleared) {
  FewCounter* t = fewCounter;
  uint32_t hole = static_cast<uint32_t>(cleared - t->slots);
  for (uint32_t index = (hole + 1) & t->mask; t->slots[index]; index = (index + 1) & t->mask) {
    uint32_t home = homeSlot(t, t->slots[index] & ~kCountBits);
    if (((index - home) & t->mask) < ((index - hole) & t->mask)) continue;
    t->slots[hole] = t->slots[index];
    t->slots[index] = 0;
    hole = index;
  }
}

// A count of 1 going to 0: the entry leaves, and the table halves or the
// entries after it move back.
[[gnu::noinline]] void removeSlot(uintptr_t* slot) {
  *slot = 0;
  fewCounter->count--;
  if (fewCounter->count < fewCounter->size / 4 && fewCounter->size > kMinimumSize)
    resize(false);
  else
    closeGap(slot);
}

// A count of 3 or more coming down; at 3 it goes back into the slot.
[[gnu::noinline]] void decrementMany(uintptr_t* slot, uintptr_t a) {
  uint32_t& count = manyCount(a);
  if (count == 3) {
    *slot = a + 2;
    removeMany(a);
  } else if (count != kSaturated) {  // a saturated count never comes down
    count--;
  }
}

// The decrement itself, with the table's lock held (or no other thread
// running). An object that was never retained finds an empty slot and
// returns before anything else. Inlined into both of its callers' paths,
// the ones with and without the lock: every release of an object without
// a count of its own comes here.
[[gnu::always_inline]] inline BOOL decrement(uintptr_t a) {
  if (!fewCounter) return YES;
  uintptr_t* slot = probe(fewCounter, a);
  switch (*slot & kCountBits) {
    case 0:
      return YES;
    case 1:
      removeSlot(slot);
      return NO;
    case 2:
      (*slot)--;
      return NO;
    default:
      decrementMany(slot, a);
      return NO;
  }
}

// A first retain: a new entry, the table growing first so that it stays
// at most half full.
[[gnu::noinline]] void addSlot(uintptr_t* slot, uintptr_t a) {
  if (fewCounter->size < 2 * fewCounter->count) {
    resize(true);
    slot = probe(fewCounter, a);
  }
  *slot = a + 1;
  fewCounter->count++;
}

// A count of 2 going to 3: the slot says so and the count moves to a pair.
[[gnu::noinline]] void moveToMany(uintptr_t* slot, uintptr_t a) {
  *slot = a + kInMap;
  addMany(a);
}

[[gnu::noinline]] void logOverflow(id object) {
  ks::log("*** Reference count overflow for '%@': probably implies a leak!", object);
}

// The increment itself, with the table's lock held (or no other thread
// running); answers false for a saturated count, which stays. Inlined like
// decrement: the counts that change in place take no call.
[[gnu::always_inline]] inline bool increment(uintptr_t a) {
  if (__builtin_expect(!fewCounter, 0)) createTables();
  uintptr_t* slot = probe(fewCounter, a);
  switch (*slot & kCountBits) {
    case 1:
      (*slot)++;
      return true;
    case 2:
      moveToMany(slot, a);
      return true;
    case kInMap: {
      uint32_t& count = manyCount(a);
      if (count == kSaturated) return false;
      count++;
      return true;
    }
    default:
      addSlot(slot, a);
      return true;
  }
}

}  // namespace

extern "C" {

void KSIncrementExtraRefCount(id object) {
  if (!object) return;
  uintptr_t a = addressOf(object);
  bool counted;
  if (!ks::isMultiThreaded()) {
    counted = increment(a);
  } else {
    ks::SpinLockGuard lock(&__KSExternRefCountLock);  // also released when a resize raises
    counted = increment(a);
  }
  if (!counted) logOverflow(object);
  ks::recordAllocationEvent(ks::extraRefCountIncremented, a);
}

BOOL KSDecrementExtraRefCountWasZero(id object) {
  if (!object) return NO;
  uintptr_t a = addressOf(object);
  ks::recordAllocationEvent(ks::extraRefCountDecremented, a);
  // Before a second thread exists nobody else can touch the table.
  if (!ks::isMultiThreaded()) return decrement(a);
  ks::SpinLockGuard lock(&__KSExternRefCountLock);  // also released when a resize raises
  return decrement(a);
}

uint32_t KSExtraRefCount(id object) {
  if (!object) return 0;
  uintptr_t a = addressOf(object);
  ks::SpinLockGuard lock(&__KSExternRefCountLock);
  if (!fewCounter) return 0;
  uintptr_t slot = *probe(fewCounter, a);
  if ((slot & kCountBits) != kInMap) return static_cast<uint32_t>(slot & kCountBits);
  return manyCount(a);
}

void _KSPrintExtraRefCount(void) {
  std::string text;
  {
    ks::SpinLockGuard lock(&__KSExternRefCountLock);
    if (!fewCounter) return;
    char line[256];
    auto append = [&](uintptr_t address, uint32_t count) {
      id object = reinterpret_cast<id>(address);  // the table keeps counted objects by address
      snprintf(line, sizeof line, "Object 0x%lx of class %s: extra RefCount = %u\n",
               static_cast<unsigned long>(address), object->isa ? object->isa->name : "?", count);
      text += line;
    };
    for (uint32_t i = fewCounter->size; i-- > 0;)
      if (fewCounter->slots[i]) append(fewCounter->slots[i] & ~kCountBits, fewCounter->slots[i] & kCountBits);
    for (uint32_t i = manyCounter->size; i-- > 0;)
      if (manyCounter->pairs[i].address) append(manyCounter->pairs[i].address, manyCounter->pairs[i].count);
  }
  ks::log("Extra ref count statistics:\n%s", text.c_str());
}

void _KSIncrementInternalRefCount(id object, uint32_t* word, uint32_t mask, id lock) {
  if (lock) ks::send<void>(lock, ks::sel<"lock">());
  if ((*word & mask) == mask)
    KSIncrementExtraRefCount(object);
  else
    (*word)++;
  if (lock) ks::send<void>(lock, ks::sel<"unlock">());
  ks::recordAllocationEvent(ks::objectRetained, addressOf(object));
}

BOOL _KSDecrementInternalRefCountWasZero(id object, uint32_t* word, uint32_t mask, id lock) {
  ks::recordAllocationEvent(ks::objectReleased, addressOf(object));
  if (lock) ks::send<void>(lock, ks::sel<"lock">());
  BOOL wasZero = NO;
  uint32_t field = *word & mask;
  if (field == 0) {
    wasZero = YES;
  } else if (field == mask) {
    // Only when the side table has nothing left does the field itself come down.
    if (KSDecrementExtraRefCountWasZero(object)) (*word)--;
  } else {
    (*word)--;
  }
  if (lock) ks::send<void>(lock, ks::sel<"unlock">());
  return wasZero;
}

uint32_t _KSInternalRefCount(id object, uint32_t word, uint32_t mask) {
  uint32_t field = word & mask;
  if (field < mask) return field + 1;
  return mask + 1 + KSExtraRefCount(object);
}

uint32_t _KSExtraRefCountTableSize(void) { return fewCounter ? fewCounter->size : 0; }
uint32_t _KSExtraRefCountTableCount(void) { return fewCounter ? fewCounter->count : 0; }
uint32_t _KSExtraRefCountOverflowCount(void) { return manyCounter ? manyCounter->count : 0; }
uint32_t _KSExtraRefCountHomeSlot(id object, uint32_t size) {
  FewCounter shape{};
  shape.shift = 64 - __builtin_ctz(size);
  return homeSlot(&shape, addressOf(object));
}

}  // extern "C"
