// Zones, threads, conditions and the runtime's pointer hash table.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>
#include <set>
#include <string>
#include <chrono>
#include <thread>

#include "runtime/obrt.h"

TEST(Zones, DefaultAndChildZones) {
  KXZone* def = KXDefaultMallocZone();
  void* plain = KXZoneMalloc(nullptr, 16);
  EXPECT_EQ(KXZoneFromPtr(plain), def);

  KXZone* child = KXCreateChildZone(def, 1024, 1024, 1);
  KXNameZone(child, "scratch");
  EXPECT_STREQ(child->name, "scratch");
  auto* zeroed = static_cast<unsigned char*>(KXZoneCalloc(child, 8, 4));
  for (int i = 0; i < 32; i++) EXPECT_EQ(zeroed[i], 0);
  EXPECT_EQ(KXZoneFromPtr(zeroed), child);
  zeroed = static_cast<unsigned char*>(KXZoneRealloc(child, zeroed, 4096));
  EXPECT_EQ(KXZoneFromPtr(zeroed), child);
  EXPECT_EQ(KXZoneFromPtr(plain), def);
  EXPECT_EQ(KXZoneCalloc(child, SIZE_MAX / 2, 4), nullptr);  // overflow refused

  // Merging hands the block to the parent zone.
  KXMergeZone(child);
  EXPECT_EQ(KXZoneFromPtr(zeroed), def);
  KXZoneFree(nullptr, zeroed);
  KXZoneFree(def, plain);

  KXZone* doomed = KXCreateZone(0, 0, 1);
  void* block = KXZoneMalloc(doomed, 100);
  EXPECT_EQ(KXZoneFromPtr(block), doomed);
  KXDestroyZone(doomed);  // frees the block too; ASan would report a leak otherwise
}

TEST(Zones, ZeroedBlocksOfTheDefaultZoneAreZeroAfterReuse) {
  // Small blocks come from memory freed just before, cleared by the zone;
  // the sizes sit on both sides of each way of clearing.
  for (size_t size : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 255u, 256u, 257u, 4096u}) {
    for (int round = 0; round < 4; round++) {
      auto* dirty = static_cast<unsigned char*>(KXZoneMalloc(nullptr, size));
      memset(dirty, 0xAB, size);
      KXZoneFree(nullptr, dirty);
      auto* zeroed = static_cast<unsigned char*>(KXZoneCalloc(nullptr, 1, size));
      for (size_t i = 0; i < size; i++) ASSERT_EQ(zeroed[i], 0) << size << " byte " << i;
      EXPECT_EQ(KXZoneFromPtr(zeroed), KXDefaultMallocZone());
      KXZoneFree(nullptr, zeroed);
    }
  }
}

TEST(Zones, AReusedBlockHoldsWhatWasAsked) {
  // Sizes on both sides of the C library's chunk steps (16k - 8 usable
  // bytes) and of the largest size the zone keeps for reuse.
  const size_t sizes[] = {1, 8, 24, 25, 40, 41, 56, 57, 100, 248, 249, 503, 504, 505, 512, 513};
  for (int round = 0; round < 3; round++) {
    std::vector<void*> freed;
    for (size_t size : sizes)
      for (int i = 0; i < 4; i++) freed.push_back(KXZoneMalloc(nullptr, size));
    for (void* p : freed) KXZoneFree(nullptr, p);
    std::vector<void*> made;
    for (size_t size : sizes) {
      for (int i = 0; i < 4; i++) {
        void* p = i % 2 ? KXZoneMalloc(nullptr, size) : KXZoneCalloc(nullptr, 1, size);
        ASSERT_GE(malloc_usable_size(p), size) << size;
        memset(p, 0x5A, size);
        made.push_back(p);
      }
    }
    for (void* p : made) KXZoneFree(nullptr, p);
  }
}

namespace {

struct MarkedBlock {
  unsigned char* bytes;
  size_t size;
  unsigned char mark;
};

bool intact(const MarkedBlock& b) {
  for (size_t i = 0; i < b.size; i++)
    if (b.bytes[i] != b.mark) return false;
  return true;
}

}  // namespace

// Blocks made on one thread are freed on another, each thread keeping some
// and passing some on; every block carries its maker's mark until it is
// freed, so a block handed out while still in use shows as a changed mark.
TEST(Zones, BlocksPassedBetweenThreadsAreNeverHandedOutTwice) {
  using Block = MarkedBlock;
  struct Shared {
    std::mutex lock;
    std::vector<Block> passed;
    std::atomic<int> done{0};
    std::atomic<int> faults{0};
  } shared;
  struct Work {
    Shared* shared;
    unsigned char mark;
  } work[4] = {{&shared, 0x11}, {&shared, 0x22}, {&shared, 0x33}, {&shared, 0x44}};
  for (Work& w : work)
    cthread_detach(cthread_fork(
        [](void* arg) -> void* {
          auto* w = static_cast<Work*>(arg);
          Shared& shared = *w->shared;
          std::vector<Block> kept;
          for (int round = 0; round < 3000; round++) {
            size_t size = 8 + size_t(round) * 37 % 520;
            auto* bytes = static_cast<unsigned char*>(KXZoneCalloc(nullptr, 1, size));
            for (size_t i = 0; i < size; i++)
              if (bytes[i]) {
                shared.faults++;
                break;
              }
            memset(bytes, w->mark, size);
            Block made{bytes, size, w->mark};
            if (round % 3 == 0) {
              std::lock_guard<std::mutex> g(shared.lock);
              shared.passed.push_back(made);
            } else {
              kept.push_back(made);
            }
            Block other{};
            {
              std::lock_guard<std::mutex> g(shared.lock);
              if (!shared.passed.empty() && round % 2) {
                other = shared.passed.back();
                shared.passed.pop_back();
              }
            }
            if (other.bytes) {
              if (!intact(other)) shared.faults++;
              KXZoneFree(nullptr, other.bytes);
            }
            if (kept.size() > 64) {
              for (const Block& b : kept) {
                if (!intact(b)) shared.faults++;
                KXZoneFree(nullptr, b.bytes);
              }
              kept.clear();
            }
          }
          for (const Block& b : kept) {
            if (!intact(b)) shared.faults++;
            KXZoneFree(nullptr, b.bytes);
          }
          shared.done++;
          return nullptr;
        },
        &w));
  while (shared.done.load() < 4) std::this_thread::yield();
  for (const Block& b : shared.passed) {
    EXPECT_TRUE(intact(b));
    KXZoneFree(nullptr, b.bytes);
  }
  EXPECT_EQ(shared.faults.load(), 0);
}

TEST(Threads, IdentityDataAndConditions) {
  cthread_t self = cthread_self();
  EXPECT_NE(self, nullptr);
  EXPECT_EQ(cthread_self(), self);
  EXPECT_EQ(cthread_data(self), nullptr);
  int marker;
  cthread_set_data(self, &marker);
  EXPECT_EQ(cthread_data(self), &marker);
  EXPECT_GT(cthread_thread(self), 0);

  struct Shared {
    mutex m;
    condition c;
    cthread_t other = nullptr;
    bool done = false;
  } shared;
  mutex_init(&shared.m);
  condition_init(&shared.c);

  mutex_lock(&shared.m);
  EXPECT_EQ(condition_wait_timeout(&shared.c, &shared.m, 0.01), 0);  // nobody signals
  mutex_unlock(&shared.m);

  cthread_detach(cthread_fork(
      [](void* p) -> void* {
        auto* s = static_cast<Shared*>(p);
        mutex_lock(&s->m);
        s->other = cthread_self();
        s->done = true;
        condition_signal(&s->c);
        mutex_unlock(&s->m);
        return nullptr;
      },
      &shared));
  EXPECT_TRUE(obrt_isMultithreaded());
  mutex_lock(&shared.m);
  while (!shared.done) EXPECT_NE(condition_wait_timeout(&shared.c, &shared.m, 1e20), 0);
  EXPECT_NE(shared.other, self);
  EXPECT_NE(shared.other, nullptr);
  mutex_unlock(&shared.m);
  mutex_clear(&shared.m);
  condition_clear(&shared.c);
}

TEST(HashTable, InsertRemoveAndWalk) {
  KXHashTable* t = KXCreateHashTable(KXStrPrototype, 0, nullptr);
  const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"};
  for (const char* w : words) EXPECT_EQ(KXHashInsert(t, w), nullptr);
  EXPECT_EQ(KXCountHashTable(t), 9u);

  char copy[] = "gamma";
  EXPECT_EQ(KXHashGet(t, copy), words[2]);  // equal, not identical, finds the entry
  EXPECT_EQ(KXHashInsert(t, copy), words[2]);  // replaces and answers the old entry
  EXPECT_EQ(KXHashGet(t, "gamma"), copy);
  EXPECT_EQ(KXHashInsertIfAbsent(t, "gamma"), copy);

  EXPECT_EQ(KXHashRemove(t, "beta"), words[1]);
  EXPECT_EQ(KXHashRemove(t, "beta"), nullptr);
  EXPECT_FALSE(KXHashMember(t, "beta"));
  // Entries behind the removed one stay reachable, and its bucket is reused.
  for (const char* w : words) {
    if (strcmp(w, "beta") == 0) continue;
    EXPECT_TRUE(KXHashMember(t, w)) << w;
  }
  KXHashInsert(t, "beta");

  std::set<std::string> seen;
  KXHashState state = KXInitHashState(t);
  void* entry;
  while (KXNextHashState(t, &state, &entry)) seen.insert(static_cast<const char*>(entry));
  EXPECT_EQ(seen.size(), 9u);
  KXFreeHashTable(t);
}

namespace {

// Keys hashed by their first letter alone, so that entries share hashes
// and follow one another in the buckets where each case needs them.
uint32_t firstLetter(const void*, const void* data) { return *static_cast<const unsigned char*>(data); }

}  // namespace

TEST(HashTable, EntriesOfOneHashAreToldApartAndARemovedBucketTakesAnother) {
  KXHashTable* t = KXCreateHashTable(KXHashTablePrototype{firstLetter, KXStrIsEqual, nullptr, 0}, 0, nullptr);
  // Eight buckets: the a-keys fill 1, 2 and 3 ('a' & 7 is 1).
  const char* a1 = "a1";
  const char* a2 = "a2";
  const char* a3 = "a3";
  const char* b1 = "b1";
  for (const char* k : {a1, a2, a3}) KXHashInsert(t, k);
  KXHashRemove(t, a2);
  KXHashInsert(t, b1);  // its probe starts at 2, a2's bucket, where it goes
  struct {
    const char* key;
    const char* found;
  } cases[] = {{"a1", a1}, {"a2", nullptr}, {"a3", a3}, {"b1", b1}, {"a4", nullptr}, {"b2", nullptr}};
  for (const auto& c : cases) {
    std::string key = c.key;  // equal, never the stored pointer
    EXPECT_EQ(KXHashGet(t, key.c_str()), c.found) << c.key;
  }
  KXFreeHashTable(t);
}

TEST(Threads, AHandleOutlivesItsThreadUntilDetached) {
  static std::atomic<bool> finished{false};
  finished = false;
  cthread_t t = cthread_fork(
      [](void*) -> void* {
        finished = true;
        return nullptr;
      },
      nullptr);
  while (!finished.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the thread has ended by now
  EXPECT_GT(cthread_thread(t), 0);  // the record is still there to read
  cthread_detach(t);                // and is freed here, once
}
