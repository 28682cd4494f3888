// Character resources asked for first by several threads at once: the
// standard sets' expansions, the case tables and the decomposition table
// are each loaded once and every thread sees the loaded data.
#include <gtest/gtest.h>

#include <atomic>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSDecomposition.h"

namespace {

TEST(CharacterThreads, FirstQuestionsFromManyThreads) {
  ks::AutoreleasePool pool;
  std::atomic<int> wrong{0};
  onThreads(8, [&](int t) {
    ks::AutoreleasePool threadPool;
    for (int i = 0; i < 50; i++) {
      auto* cls = KSCharacterSet::class_();
      KSCharacterSet* set = (t + i) % 2 ? cls->decimalDigitCharacterSet() : cls->letterCharacterSet();
      if (!set->characterIsMember((t + i) % 2 ? 0x0664 : 0x4E00)) wrong++;
      unichar out[KSMaxDecompositionLength];
      if (KSConvertToUpper(0x0101, out, 0) != 1 || out[0] != 0x0100) wrong++;
      if (KSDecomposeCharacter(0x00E9, out) != 2 || out[1] != 0x0301) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
