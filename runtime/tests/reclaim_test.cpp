// Retired caches and their grace periods: readers probing a class's cache
// while a writer keeps replacing it, freeing the old ones and filling the
// freed memory with garbage, must only ever find the implementation; and a
// long run of method changes under sends keeps what waits to be freed small.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/obrt_cache_probe.h"
#include "runtime/obrt_reclaim.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt_send.h"

namespace {

int answer(id, SEL) { return 1; }

constexpr uint32_t kBuckets = 64;

size_t cacheBytes() { return sizeof(obrt_cache) + (kBuckets - 1) * sizeof(obrt_cache_bucket); }

// A cache holding sel in its first bucket, or (displaced) in the next one
// behind another selector.
obrt_cache* filledCache(SEL sel, Class owner, bool displaced = false) {
  auto* c = static_cast<obrt_cache*>(calloc(1, cacheBytes()));
  c->offsetMask = (kBuckets - 1) * sizeof(obrt_cache_bucket);
  c->owner = owner;
  uint32_t i = obrt_cacheFirstBucket(c, sel);
  if (displaced) {
    c->buckets[i] = {sel_registerName("reclaimProbeDecoy"), reinterpret_cast<IMP>(answer)};
    i = (i + 1) & obrt_cacheBucketMask(c);
  }
  c->buckets[i] = {sel, reinterpret_cast<IMP>(answer)};
  return c;
}

}  // namespace

TEST(Reclaim, ProbesFindWhatIsCachedAndNothingElse) {
  obrt_class cls{};
  SEL sel = sel_registerName("reclaimProbe");
  cls.cache = filledCache(sel, &cls);
  EXPECT_EQ(obrt_cacheProbe(&cls, sel), reinterpret_cast<IMP>(answer));
  EXPECT_EQ(obrt_cacheProbeMethod(&cls, sel), reinterpret_cast<IMP>(answer));
  SEL other = sel_registerName("reclaimProbeOther");
  EXPECT_EQ(obrt_cacheProbe(&cls, other), nullptr);
  EXPECT_EQ(obrt_cacheProbeMethod(&cls, other), nullptr);
  free(cls.cache);
  cls.cache = filledCache(sel, &cls, true);
  EXPECT_EQ(obrt_cacheProbe(&cls, sel), reinterpret_cast<IMP>(answer));
  EXPECT_EQ(obrt_cacheProbeMethod(&cls, sel), reinterpret_cast<IMP>(answer));
  free(cls.cache);
  // A forwarded selector is cached tagged: the full probe gives the
  // forwarding entry, the send's probe nothing.
  cls.cache = filledCache(sel, &cls);
  uint32_t i = obrt_cacheFirstBucket(cls.cache, other);
  while (cls.cache->buckets[i].sel) i = (i + 1) & obrt_cacheBucketMask(cls.cache);
  cls.cache->buckets[i] = {reinterpret_cast<SEL>(reinterpret_cast<uintptr_t>(other) | kObrtForwardTag),
                           reinterpret_cast<IMP>(_obrt_msgForward)};
  EXPECT_EQ(obrt_cacheProbe(&cls, other), reinterpret_cast<IMP>(_obrt_msgForward));
  EXPECT_EQ(obrt_cacheProbeMethod(&cls, other), nullptr);
  free(cls.cache);
}

// A selector's address is its first bucket: selectors of one length made
// one after another, short names or long, must each start in a bucket of
// their own in a cache with room for them, or sends would probe past their
// first bucket. 200 names per shape cross from one block of names to the next.
TEST(Reclaim, SelectorsMadeInARowTakeDistinctFirstBuckets) {
  const char* shapes[] = {"%s%03d", "%sWithObject:%03d:", "%sAndAVeryLongKeywordThatRunsOnAndOn:%03d:"};
  constexpr int kBuckets = 16;
  obrt_cache cache{};
  cache.offsetMask = (kBuckets - 1) * sizeof(obrt_cache_bucket);
  for (const char* shape : shapes) {
    bool taken[kBuckets] = {};
    for (int i = 0; i < 200; i++) {
      char name[96];
      snprintf(name, sizeof name, shape, "reclaimSpread", i);
      uint32_t first = obrt_cacheFirstBucket(&cache, sel_registerName(name));
      if (i % kBuckets == 0) std::fill(std::begin(taken), std::end(taken), false);
      EXPECT_FALSE(taken[first]) << name;
      taken[first] = true;
    }
  }
}

TEST(ConcurrentReclaim, ReadersNeverSeeAFreedCache) {
  if (!_obrt_reclaimsRetired()) GTEST_SKIP() << "no restartable sequences here: retired caches are kept";
  obrt_class cls{};
  SEL sel = sel_registerName("reclaimProbe");
  cls.cache = filledCache(sel, &cls);
  std::atomic<bool> stop{false};
  std::atomic<long> probes{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; t++) {
    readers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        // Both reads: the full probe and the send's, whose later buckets are a sequence of their own.
        if (obrt_cacheProbe(&cls, sel) != reinterpret_cast<IMP>(answer)) wrong++;
        if (obrt_cacheProbeMethod(&cls, sel) != reinterpret_cast<IMP>(answer)) wrong++;
        probes++;
      }
    });
  }
  size_t before = _obrt_totalRetiredBytes();
  std::vector<void*> garbage;
  for (int i = 0; i < 20000; i++) {
    obrt_cache* old = cls.cache;
    __atomic_store_n(&cls.cache, filledCache(sel, &cls, i % 2), __ATOMIC_RELEASE);
    _obrt_retire(old, cacheBytes());
    // Freed caches come back from malloc filled with garbage: a reader
    // still inside one would find no selector where it looks.
    void* g = malloc(cacheBytes());
    memset(g, 0xA5, cacheBytes());
    garbage.push_back(g);
    if (garbage.size() == 64) {
      // Grace periods far more often than the batches would run them.
      _obrt_reclaimRetired();
      for (void* p : garbage) free(p);
      garbage.clear();
    }
  }
  stop = true;
  for (auto& r : readers) r.join();
  for (void* p : garbage) free(p);
  _obrt_reclaimRetired();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(probes.load(), 0);
  EXPECT_GE(_obrt_totalRetiredBytes() - before, 20000 * cacheBytes());
  EXPECT_EQ(_obrt_retiredBytes(), 0u);
  free(cls.cache);
}

namespace {

struct Cycled : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(Cycled)
  int cycled() { return ks::send<int>(this, ks::sel<"cycled">()); }
};
int cycledBase(Cycled*, SEL) { return 1; }
int cycledCategory(Cycled*, SEL) { return 2; }

}  // namespace

KS_ROOT_CLASS_DEFINITION(Cycled);
KS_REGISTER_CLASS(Cycled, {ks::method<cycledBase>("cycled")});

// A server that changes methods while it sends: 100 000 cycles of adding a
// method list that replaces a method and taking it away again, while four
// threads send that method. Every change retires caches and a method-list
// array; what is retired and not yet freed stays below a bound however
// many cycles run, and the sends only ever reach one of the two methods.
// The thread sanitizer's build looks for races, not for memory that stays
// flat; under it every atomic costs so much that 100 000 cycles on two cores
// would take minutes, so it runs a hundredth of them.
#if defined(__SANITIZE_THREAD__)
#define RECLAIM_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RECLAIM_UNDER_TSAN 1
#endif
#endif
#if defined(RECLAIM_UNDER_TSAN)
constexpr int kCycles = 1000;
#else
constexpr int kCycles = 100000;
#endif

TEST(ConcurrentReclaim, MethodChangesUnderSendsKeepRetiredMemoryBounded) {
  if (!_obrt_reclaimsRetired()) GTEST_SKIP() << "no restartable sequences here: retired caches are kept";
  obrt_setMultithreaded(1);
  Cycled* object = static_cast<Cycled*>(static_cast<void*>(class_createInstanceFromZone(Cycled::class_(), 0, nullptr)));
  obrt_method_list* category = ks::makeMethodList({ks::method<cycledCategory>("cycled")});
  std::atomic<bool> stop{false};
  std::atomic<long> sends{0}, wrong{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; t++) {
    senders.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        int r = object->cycled();
        if (r != 1 && r != 2) wrong++;
        sends++;
        // On a machine with fewer cores than threads the changing thread
        // must still get its turn.
        std::this_thread::yield();
      }
    });
  }
  size_t before = _obrt_totalRetiredBytes();
  size_t most = 0;
  for (int cycle = 0; cycle < kCycles; cycle++) {
    class_addMethods(Cycled::class_(), category);
    long seen = sends.load();
    while (sends.load() < seen + 4) std::this_thread::yield();
    class_removeMethods(Cycled::class_(), category);
    most = std::max(most, _obrt_retiredBytes());
  }
  stop = true;
  for (auto& s : senders) s.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(_obrt_totalRetiredBytes() - before, size_t(kCycles) * sizeof(obrt_cache));
  EXPECT_LT(most, size_t(1) << 20) << "bytes retired and not freed";
  EXPECT_EQ(object->cycled(), 1);
  free(category);
  free(object);
}
