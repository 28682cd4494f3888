// Character resources asked for first by several threads at once: the
// standard sets' expansions, the case tables and the decomposition table
// are each loaded once and every thread sees the loaded data; a shared
// compact set makes its bitmap once while other threads test members,
// and the named-set cache answers one set per name. Each runs in a process
// of its own, so that its questions are the first.
#include <gtest/gtest.h>

#include <atomic>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/collections/KSData.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDecomposition.h"

namespace {

TEST(CharacterThreads, FirstQuestionsFromManyThreads) {
  if (ostest::ranInOwnProcess()) return;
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

TEST(CharacterThreads, SharedCompactSetsAndNamedSets) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  std::atomic<int> wrong{0};
  std::atomic<KSCharacterSet*> seen[2] = {nullptr, nullptr};
  onThreads(8, [&](int t) {
    ks::AutoreleasePool threadPool;
    auto* cls = KSCharacterSet::class_();
    // The white-space expansion is kept compact until a thread asks for
    // its bitmap.
    KSCharacterSet* white = cls->whitespaceCharacterSet();
    for (int i = 0; i < 40; i++) {
      if ((t + i) % 3 == 0) {
        KSData* bits = white->bitmapRepresentation();
        if (!ks::charset::bitOf(static_cast<const uint8_t*>(bits->bytes()), 0x3000)) wrong++;
      } else if (!white->characterIsMember(0x3000) || white->characterIsMember(0x3001)) {
        wrong++;
      }
      KSMutableCharacterSet* mine = KSMutableCharacterSet::class_()->characterSetWithRange(KSRange{'a', 1});
      mine->formUnionWithCharacterSet(white);
      if (!mine->characterIsMember(0x3000) || !mine->characterIsMember('a')) wrong++;
      const char* name = i % 2 ? "letterCharacterSet" : "punctuationCharacterSet";
      KSCharacterSet* named = KSConcreteMutableCharacterSet::class_()->characterSetWithName(
          KSString::class_()->stringWithUTF8String(name));
      KSCharacterSet* expected = nullptr;
      if (!named || (!seen[i % 2].compare_exchange_strong(expected, named) && expected != named)) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
