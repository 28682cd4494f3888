// Unique IDs: random characters from the system then the counter in base
// 62 (least significant digit first), their lengths and alphabet, the one
// shared generator, and IDs that stay distinct across threads and
// unpredictable whatever the C library's generator was seeded with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "velora/server/VLUniqueIDGenerator.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::text;

namespace {

VLUniqueIDGenerator* generator() { return VLUniqueIDGenerator::class_()->sharedInstance(); }

bool inAlphabet(const std::string& id) {
  for (char c : id)
    if (!isascii(c) || !isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Restores the counter so that other tests see a process-like one.
struct CounterGuard {
  uint32_t saved = velora::uniqueIDCounter();
  ~CounterGuard() { velora::setUniqueIDCounter(saved); }
};

TEST(VLUniqueIDGenerator, TheCounterFollowsTheRandomPartLeastSignificantDigitFirst) {
  CounterGuard guard;
  struct Case {
    uint32_t counterBefore;
    const char* counterDigits;
  } cases[] = {{0, "1"}, {60, "Z"}, {61, "01"}, {62 * 62 - 1, "001"}, {0xFFFFFFFE, "3cfFG4"}, {0xFFFFFFFF, "0"}};
  for (const Case& c : cases) {
    for (bool isLong : {true, false}) {
      velora::setUniqueIDCounter(c.counterBefore);
      std::string id = text(isLong ? generator()->longUniqueID() : generator()->shortUniqueID());
      size_t random = isLong ? 22 : 10;
      EXPECT_EQ(id.size(), random + strlen(c.counterDigits)) << id;
      EXPECT_EQ(id.substr(random), c.counterDigits) << "counter " << c.counterBefore;
      EXPECT_TRUE(inAlphabet(id)) << id;
    }
  }
}

TEST(VLUniqueIDGenerator, EveryGeneratorIsTheSharedOne) {
  VLUniqueIDGenerator* made = VLUniqueIDGenerator::class_()->alloc()->init();
  EXPECT_EQ(made, generator());
  generator()->randomize();
  std::string a = text(generator()->longUniqueID()), b = text(generator()->longUniqueID());
  EXPECT_NE(a, b);
  EXPECT_NE(a.substr(0, 22), b.substr(0, 22)) << "the random parts differ, not only the counters";
}

TEST(VLUniqueIDGenerator, SeedingTheCLibraryAlikeLeavesTheIDsUnpredictable) {
  CounterGuard guard;
  std::vector<std::string> runs;
  for (int run = 0; run < 2; run++) {
    srand(42);
    velora::setUniqueIDCounter(100);
    generator()->randomize();
    runs.push_back(text(generator()->longUniqueID()) + text(generator()->shortUniqueID()));
  }
  EXPECT_NE(runs[0], runs[1]);
}

TEST(VLUniqueIDThreads, IDsFromFourThreadsAreAllDistinct) {
  constexpr int kThreads = 4, kEach = 25000;
  std::vector<std::vector<std::string>> made(kThreads);
  vltest::onThreads(kThreads, [&](int t) {
    for (int i = 0; i < kEach; i++) {
      ks::AutoreleasePool pool;
      made[t].push_back(text(generator()->longUniqueID()));
    }
  });
  std::set<std::string> all;
  for (auto& ids : made) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
