// The autorelease machinery on one thread's KSAPData. Positions in the
// queue are (page, index) pairs; a level's start may sit at the very end of
// a full page, which is the same position as index 0 of the page above it.
// objectCount always equals the entries between the bottom page's first
// entry and the top of the top page.
#include "keelson/objects/KSAPData.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSPerThread.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSZone.h"

extern "C" {
alignas(64) uint32_t __KSAutoreleaseHighWaterMark = 0;
alignas(64) uint32_t __KSAutoreleaseHighWaterResolution = 0;
BOOL __KSAutoreleaseReleaseEnabled = YES;
alignas(64) BOOL __KSAutoreleaseFreedObjectCheckEnabled = NO;
}

namespace {

constexpr uint32_t initialLevelCapacity = 8;

// The count of queued objects is kept per thread and summed when read:
// one total that every thread added to on every queued object moved its
// cache line from core to core at each addition. Only its own thread
// writes a tally (a load and a store, no locked addition), on a cache line
// of its own; the list of tallies, the counts of the tallies retired with
// their records and the point the last reset set are kept under one lock
// that only making, retiring and reading take. Sums are modulo 2^32, as
// the one 32-bit total's were.
struct alignas(64) AutoreleaseTally {
  std::atomic<uint32_t> count{0};
  AutoreleaseTally* next = nullptr;
};

struct TallyList {
  uint32_t lock = 0;  // a spin-lock word, taken even before threads exist: a
                      // thread started by other means may not have said so yet
  AutoreleaseTally* live = nullptr;
  uint32_t retired = 0;  // the counts of the tallies no longer listed
  uint32_t resetAt = 0;  // the sum when last reset
};
constinit TallyList tallies;

struct TallyLock {
  TallyLock() { ks::spinLock(&tallies.lock); }
  ~TallyLock() { ks::spinUnlock(&tallies.lock); }
  TallyLock(const TallyLock&) = delete;
  TallyLock& operator=(const TallyLock&) = delete;
};

AutoreleaseTally* newTally() {
  auto* tally = new AutoreleaseTally;
  TallyLock guard;
  tally->next = tallies.live;
  tallies.live = tally;
  return tally;
}

void retireTally(AutoreleaseTally* tally) {
  {
    TallyLock guard;
    tallies.retired += tally->count.load(std::memory_order_relaxed);
    for (AutoreleaseTally** link = &tallies.live; *link; link = &(*link)->next) {
      if (*link == tally) {
        *link = tally->next;
        break;
      }
    }
  }
  delete tally;
}

// Called with the lock held.
uint32_t tallySum() {
  uint32_t sum = tallies.retired;
  for (AutoreleaseTally* tally = tallies.live; tally; tally = tally->next)
    sum += tally->count.load(std::memory_order_relaxed);
  return sum;
}

std::atomic<size_t> cachedPageSize{0};
// Entries per page, set with the page size; read on every queued object,
// so kept off the line of the total above.
alignas(64) std::atomic<uint32_t> cachedPageCapacity{0};

size_t pageSize() {
  // Acquire and release: whoever sees the size also sees the capacity.
  size_t size = cachedPageSize.load(std::memory_order_acquire);
  if (!size) {
    size = KSPageSize();
    cachedPageCapacity.store(static_cast<uint32_t>((size - offsetof(KSAPPage, entries)) / sizeof(id)),
                             std::memory_order_relaxed);
    cachedPageSize.store(size, std::memory_order_release);
  }
  return size;
}

size_t dataBytes(uint32_t levelCapacity) { return sizeof(KSAPData) + size_t(levelCapacity) * sizeof(KSAPLevel); }

KSAPData* currentData() { return ks::currentThreadRecord()->autoreleasePool; }

void event(uint32_t code, const void* a, uintptr_t b = 0) {
  ks::recordAllocationEvent(code, ks::pointerBits(a), b);
}

// Visits the entries from (endPage, endIndex) back to (startPage,
// startIndex), newest first.
template <class F>
void forEachNewestFirst(KSAPPage* endPage, uint32_t endIndex, KSAPPage* startPage, uint32_t startIndex, F visit) {
  for (KSAPPage* page = endPage; page; page = page->older) {
    uint32_t high = page == endPage && endIndex < page->count ? endIndex : page->count;
    uint32_t low = page == startPage ? startIndex : 0;
    for (uint32_t i = high; i > low; i--) visit(page->entries[i - 1]);
    if (page == startPage) break;
  }
}

// The entries of level: up to the next level's start, or the top for the innermost.
template <class F>
void forEachInLevel(KSAPData* data, uint32_t level, F visit) {
  const KSAPLevel& start = data->levels[level];
  if (level + 1 < data->levelCount) {
    const KSAPLevel& end = data->levels[level + 1];
    forEachNewestFirst(end.firstPage, end.firstIndex, start.firstPage, start.firstIndex, visit);
  } else {
    forEachNewestFirst(data->topPage, data->topPage->count, start.firstPage, start.firstIndex, visit);
  }
}

uint32_t levelEntryCount(KSAPData* data, uint32_t level) {
  uint32_t n = 0;
  forEachInLevel(data, level, [&](id) { n++; });
  return n;
}

[[gnu::noinline]] void highWaterCheck(const KSAPData* data) {
  uint32_t mark = data->highWaterMark;
  if (!mark || data->objectCount < mark) return;
  uint32_t over = data->objectCount - mark;
  uint32_t resolution = data->highWaterResolution;
  if (resolution ? over % resolution == 0 : over == 0) _KSAutoreleaseHighWaterLog(data->objectCount);
}

// Stores object on top of the innermost level. Every autorelease comes
// here: the page's room is checked against the capacity known since the
// record was made, and the rarely set switches are tested last.
inline void queue(KSAPData* data, id object) {
  event(ks::objectAutoreleased, object);
  KSAPPage* page = data->topPage;
  uint32_t count = page->count;
  if (__builtin_expect(count == cachedPageCapacity.load(std::memory_order_relaxed), 0)) {
    _KSAPAddPage(data);
    page = data->topPage;
    count = 0;
  }
  page->entries[count] = object;
  page->count = count + 1;
  data->objectCount++;
  std::atomic<uint32_t>& tally = static_cast<AutoreleaseTally*>(data->tally)->count;
  tally.store(tally.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (__builtin_expect(data->highWaterMark != 0, 0)) highWaterCheck(data);
}

bool isPlainPool(id pool) { return pool->isa == KSAutoreleasePool::class_(); }

// Spare pool objects are kept while a slot is free; the rest are freed.
void retirePool(KSAPData* data, id pool) {
  if (isPlainPool(pool)) {
    for (id& slot : data->sparePools) {
      if (!slot) {
        slot = pool;
        event(ks::objectFreed, pool);
        return;
      }
    }
  }
  KSDeallocateObject(pool);
}

// The release passes of a pop, newest first, until a pass finds nothing
// left above the level's start. Answers normally also when a release
// raised: the exception has been logged, and the entries not yet released
// stay queued.
void releaseEntries(KSThreadRecord* thread, KSAPPage* firstPage, uint32_t firstIndex, BOOL releaseEnabled,
                    BOOL freedObjectCheck) {
  uint32_t taken = 0;  // entries of the current pass not yet subtracted from objectCount
  const SEL release = ks::sel<"release">();
  // The usual pop releases every entry and checks none: its loop tests no switch.
  const bool releaseOnly = releaseEnabled && !freedObjectCheck;
  KS_DURING
    for (;;) {
      KSAPPage* page = thread->autoreleasePool->topPage;
      while (page != firstPage && page->count == 0) page = page->older;
      uint32_t stop = page == firstPage ? firstIndex : 0;
      // The count goes down before each release: a dealloc may queue new
      // entries on this very page.
      if (releaseOnly) {
        // The objects a pool holds lie all over the heap, most of them
        // out of the processor's caches by the time it pops: the object a
        // few entries on is fetched while this one is released. A dealloc
        // may change the entries below meanwhile; a fetch is only a hint.
        constexpr uint32_t kAhead = 8;
        while (page->count > stop) {
          if (page->count > stop + kAhead) __builtin_prefetch(page->entries[page->count - 1 - kAhead], 1);
          id object = page->entries[--page->count];
          taken++;
          ks::send<void>(object, release);
        }
      }
      while (page->count > stop) {
        id object = page->entries[--page->count];
        taken++;
        if (freedObjectCheck && _KSHasBeenFreed(object)) {
          _KSAutoreleaseFreedObject(object);
        } else if (releaseEnabled) {
          ks::send<void>(object, release);
        }
      }
      // A release may have reallocated the record (a push inside a dealloc).
      thread->autoreleasePool->objectCount -= taken;
      if (taken == 0) break;
      taken = 0;
    }
  KS_HANDLER
    KSAPData* data = thread->autoreleasePool;
    data->objectCount -= taken;
    if (!data->inExceptionLog) {
      data->inExceptionLog = YES;
      ks::log(
          "*** -[KSAutoreleasePool dealloc]: Exception ignored while releasing an object in an autorelease "
          "pool: %@ %@\n",
          localException->name(), localException);
      thread->autoreleasePool->inExceptionLog = NO;
    } else {
      _KSBasicStdErrLog(
          "*** -[KSAutoreleasePool dealloc]: Exception ignored while releasing an object in an autorelease pool\n");
    }
  KS_ENDHANDLER
}

// An autorelease without a level (a leak, logged) or into a subclass's
// pool; out of line, so that the usual case needs no stack frame.
[[gnu::noinline]] void autoreleaseElsewhere(KSAPData* data, id object) {
  if (!data || data->levelCount == 0) {
    event(ks::objectAutoreleased, object);
    _KSAutoreleaseNoPool(object);
    return;
  }
  ks::send<void>(data->levels[data->levelCount - 1].pool, ks::sel<"addObject:">(), object);
}

// Opens a level on the queue of thread, the calling thread's record.
uint32_t pushLevel(KSThreadRecord* thread) {
  KSAPData* data = thread->autoreleasePool ? thread->autoreleasePool : _KSAPDataCreate();
  if (data->levelCount >= data->levelCapacity) {
    uint32_t capacity = data->levelCapacity * 2;
    data = static_cast<KSAPData*>(KSZoneRealloc(nullptr, data, dataBytes(capacity)));
    memset(&data->levels[data->levelCount], 0, size_t(capacity - data->levelCount) * sizeof(KSAPLevel));
    data->levelCapacity = capacity;
    thread->autoreleasePool = data;
  }
  if (!data->topPage) _KSAPAddPage(data);
  data->levels[data->levelCount] = KSAPLevel{data->topPage->count, data->topPage, nil};
  data->innermostIsSubclass = NO;
  return data->levelCount++;
}

// The pop of an empty bare level, the innermost, without the release
// passes: nothing to release, no pool object to retire, no page emptied.
// Out of line, so that the checks before it need no stack frame.
[[gnu::noinline]] BOOL closeEmptyLevel(KSAPData* data, uint32_t level) {
  event(ks::autoreleasePopBegins, data, level);
  data->levels[level] = KSAPLevel{};
  event(ks::autoreleasePopEnds, data, level);
  data->levelCount = level;
  id innermost = level ? data->levels[level - 1].pool : nil;
  data->innermostIsSubclass = innermost && !isPlainPool(innermost);
  return YES;
}

}  // namespace

extern "C" {

KSAPData* _KSAPDataCreate(void) {
  KSThreadRecord* thread = ks::currentThreadRecord();
  auto* data = static_cast<KSAPData*>(KSZoneCalloc(nullptr, 1, dataBytes(initialLevelCapacity)));
  data->highWaterMark = __KSAutoreleaseHighWaterMark;
  data->highWaterResolution = __KSAutoreleaseHighWaterResolution;
  data->releaseEnabled = __KSAutoreleaseReleaseEnabled;
  data->freedObjectCheckEnabled = __KSAutoreleaseFreedObjectCheckEnabled;
  data->levelCapacity = initialLevelCapacity;
  data->tally = newTally();
  pageSize();
  thread->autoreleasePool = data;
  ks::armThreadEnd();
  return data;
}

void _KSAPAddPage(KSAPData* data) {
  KSAPPage* page = data->freePages;
  if (page) {
    data->freePages = page->older;
    if (data->freePages) data->freePages->newer = nullptr;
  } else {
    page = static_cast<KSAPPage*>(KSAllocateMemoryPages(pageSize()));
  }
  page->count = 0;
  page->newer = nullptr;
  page->older = data->topPage;
  if (data->topPage) data->topPage->newer = page;
  data->topPage = page;
}

uint32_t KSPushAutoreleasePool(uint32_t) { return pushLevel(ks::currentThreadRecord()); }
uint32_t KSPushAutoreleasePoolForThread(KSThreadRecord* thread) { return pushLevel(thread); }

void KSPopAutoreleasePool(uint32_t level) {
  KSThreadRecord* thread = ks::currentThreadRecord();
  KSAPData* data = thread->autoreleasePool;
  if (!data || !data->topPage || level >= data->levelCount) return;
  KSAPPage* firstPage = data->levels[level].firstPage;
  uint32_t firstIndex = data->levels[level].firstIndex;
  event(ks::autoreleasePopBegins, data, level);

  releaseEntries(thread, firstPage, firstIndex, data->releaseEnabled, data->freedObjectCheckEnabled);

  data = thread->autoreleasePool;
  for (uint32_t i = level; i < data->levelCount; i++) {
    if (id pool = data->levels[i].pool) retirePool(data, pool);
    data->levels[i] = KSAPLevel{};
  }
  event(ks::autoreleasePopEnds, data, level);
  data->levelCount = level;
  id innermost = level ? data->levels[level - 1].pool : nil;
  data->innermostIsSubclass = innermost && !isPlainPool(innermost);

  // Empty pages above the bottom one go to the spare chain.
  while (data->topPage->count == 0 && data->topPage->older) {
    KSAPPage* page = data->topPage;
    data->topPage = page->older;
    data->topPage->newer = nullptr;
    page->older = data->freePages;
    page->newer = nullptr;
    if (data->freePages) data->freePages->newer = page;
    data->freePages = page;
    memset(page->entries, 0, ks::autoreleasePageCapacity() * sizeof(id));
  }
}

BOOL KSPopAutoreleasePoolIfEmpty(KSThreadRecord* thread, uint32_t level) {
  KSAPData* data = thread->autoreleasePool;
  if (!data || level + 1 != data->levelCount) return NO;
  const KSAPLevel& start = data->levels[level];
  if (start.pool || data->topPage != start.firstPage || data->topPage->count != start.firstIndex) return NO;
  return closeEmptyLevel(data, level);
}

void KSAutoreleaseObject(id object) {
  if (!object) return;
  KSAPData* data = currentData();
  // The usual case first: a level is open and it is not a subclass's.
  if (__builtin_expect(data && data->levelCount != 0 && !data->innermostIsSubclass, 1)) {
    queue(data, object);
    return;
  }
  autoreleaseElsewhere(data, object);
}

uint32_t KSAutoreleasePoolCount(void) {
  KSAPData* data = currentData();
  return data ? data->objectCount : 0;
}

uint32_t KSTopAutoreleasePoolCount(void) {
  KSAPData* data = currentData();
  if (!data || data->levelCount == 0) return 0;
  return levelEntryCount(data, data->levelCount - 1);
}

uint32_t KSAutoreleasePoolCountForObject(id object) {
  KSAPData* data = currentData();
  uint32_t n = 0;
  if (!data) return 0;
  for (KSAPPage* page = data->topPage; page; page = page->older)
    for (uint32_t i = 0; i < page->count; i++) n += page->entries[i] == object;
  return n;
}

void KSPrintAutoreleasePools(void) {
  KSAPData* data = currentData();
  if (!data || data->levelCount == 0) {
    fputs("No autorelease pools.\n", stderr);
    return;
  }
  for (uint32_t level = data->levelCount; level-- > 0;) {
    fprintf(stderr, "Pool (level = %d): %d objects ====================\n", int(data->levelCount - 1 - level),
            int(levelEntryCount(data, level)));
    forEachInLevel(data, level, [](id object) {
      fprintf(stderr, "\t0x%lx (%s)\n", ks::pointerBits(object), object->isa->name);
    });
  }
  fflush(stderr);
}

void _KSAutoreleaseNoPool(id object) {
  ks::log("*** _KSAutoreleaseNoPool(): Object 0x%x of class %s autoreleased with no pool in place - just leaking\n",
          static_cast<void*>(object), object->isa->name);
}

void _KSAutoreleaseFreedObject(id object) {
  _KSBasicStdErrLog("*** _KSAutoreleaseFreedObject(): release of previously deallocated object (0x%lx) ignored\n",
                    ks::pointerBits(object));
}

void _KSAutoreleaseHighWaterLog(uint32_t count) {
  _KSBasicStdErrLog("*** _KSAutoreleaseHighWaterLog(): %d objects in top autorelease pool\n", int(count));
}

BOOL _KSHasBeenFreed(id object) { return object && object->isa == obrt_freedObjectClass() ? YES : NO; }

}  // extern "C"

namespace ks {

KSAPData* autoreleaseData() {
  KSAPData* data = currentData();
  return data ? data : _KSAPDataCreate();
}

uint32_t autoreleasePageCapacity() {
  pageSize();
  return cachedPageCapacity.load(std::memory_order_relaxed);
}

void addObjectToPoolLevel(KSAPData* data, uint32_t level, id object) {
  if (!object) return;
  if (level >= data->levelCount) {
    KSAutoreleaseObject(object);
    return;
  }
  queue(data, object);
  const uint32_t capacity = autoreleasePageCapacity();
  KSAPPage* holePage = data->topPage;
  uint32_t holeIndex = holePage->count - 1;
  // Each inner level gives its first entry to the hole at its end and starts one later.
  for (uint32_t inner = data->levelCount - 1; inner > level; inner--) {
    KSAPLevel& start = data->levels[inner];
    if (start.firstIndex >= capacity && start.firstPage->newer) {
      start.firstPage = start.firstPage->newer;
      start.firstIndex = 0;
    }
    holePage->entries[holeIndex] = start.firstPage->entries[start.firstIndex];
    holePage = start.firstPage;
    holeIndex = start.firstIndex;
    if (++start.firstIndex == capacity) {
      if (!start.firstPage->newer) _KSAPAddPage(data);
      start.firstPage = start.firstPage->newer;
      start.firstIndex = 0;
    }
  }
  holePage->entries[holeIndex] = object;
}

void releaseAllAutoreleasePools() {
  KSThreadRecord* thread = ks::currentThreadRecord();
  if (!thread->autoreleasePool) return;
  KSPopAutoreleasePool(0);
  KSAPData* data = thread->autoreleasePool;
  thread->autoreleasePool = nullptr;
  for (KSAPPage* chain : {data->topPage, data->freePages}) {
    while (chain) {
      KSAPPage* older = chain->older;
      KSDeallocateMemoryPages(chain, pageSize());
      chain = older;
    }
  }
  for (id pool : data->sparePools)
    if (pool) _dealloc(pool);
  retireTally(static_cast<AutoreleaseTally*>(data->tally));
  KSZoneFree(nullptr, data);
}

uint32_t totalAutoreleasedObjects() {
  TallyLock guard;
  return tallySum() - tallies.resetAt;
}

void resetTotalAutoreleasedObjects() {
  TallyLock guard;
  tallies.resetAt = tallySum();
}

}  // namespace ks
