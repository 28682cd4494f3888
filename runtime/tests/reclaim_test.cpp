// Retired caches and their grace periods: readers probing a class's cache
// while a writer keeps replacing it, freeing the old ones and filling the
// freed memory with garbage, must only ever find the implementation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/obrt_cache_probe.h"
#include "runtime/obrt_reclaim.h"
#include "runtime/obrt_send.h"

namespace {

int answer(id, SEL) { return 1; }

constexpr uint32_t kBuckets = 64;

size_t cacheBytes() { return sizeof(obrt_cache) + (kBuckets - 1) * sizeof(obrt_cache_bucket); }

// A cache holding sel (and other selectors around it).
obrt_cache* filledCache(SEL sel, Class owner) {
  auto* c = static_cast<obrt_cache*>(calloc(1, cacheBytes()));
  c->mask = kBuckets - 1;
  c->owner = owner;
  uint32_t i = obrt_cacheIndex(sel) & c->mask;
  c->buckets[i] = {sel, reinterpret_cast<IMP>(answer)};
  return c;
}

}  // namespace

TEST(Reclaim, ProbesFindWhatIsCachedAndNothingElse) {
  obrt_class cls{};
  SEL sel = sel_registerName("reclaimProbe");
  cls.cache = filledCache(sel, &cls);
  EXPECT_EQ(obrt_cacheProbe(&cls, sel, obrt_cacheIndex(sel)), reinterpret_cast<IMP>(answer));
  SEL other = sel_registerName("reclaimProbeOther");
  EXPECT_EQ(obrt_cacheProbe(&cls, other, obrt_cacheIndex(other)), nullptr);
  free(cls.cache);
}

TEST(Reclaim, ReadersNeverSeeAFreedCache) {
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
        if (obrt_cacheProbe(&cls, sel, obrt_cacheIndex(sel)) != reinterpret_cast<IMP>(answer)) wrong++;
        probes++;
      }
    });
  }
  size_t before = _obrt_totalRetiredBytes();
  std::vector<void*> garbage;
  for (int i = 0; i < 20000; i++) {
    obrt_cache* old = cls.cache;
    __atomic_store_n(&cls.cache, filledCache(sel, &cls), __ATOMIC_RELEASE);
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
