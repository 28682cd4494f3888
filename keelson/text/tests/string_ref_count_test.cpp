// The reference count an 8-bit string keeps in its flag word: a retain or
// release that stays inside the word's field is changed in place, one that
// crosses its top moves a unit of 256 to or from the side table; both count
// alike, leave the owner's bits of the word alone, and are seen by the
// allocation events while statistics are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSDebugSwitches.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSStringBlock.h"
#include "keelson/text/KSStringRefCount.h"
#include "keelson/text/tests/text_test_support.h"

namespace {

std::vector<std::pair<uint32_t, uintptr_t>> seen;

long eventsFor(uint32_t code, KSString* s) {
  return std::count(seen.begin(), seen.end(), std::make_pair(code, ks::pointerBits(s)));
}

uint32_t flagWord(KSString* s) { return ks::loadFlagWord(&ks::as<KSInlineCString>(s)->_flags); }

// The count's field and the side-table bit above it; the rest is the owner's.
constexpr uint32_t kCountBits = ks::stringRefsMask | 0x100;

}  // namespace

TEST(StringRefCount, RetainsAndReleasesCountAlikeInsideAndPastTheField) {
  // Retains beyond the first: inside the field, up to its top, one past it,
  // and units of 256 in the side table.
  const uint32_t retains[] = {1, 254, 255, 256, 511, 600};
  for (bool statistics : {false, true}) {
    for (uint32_t n : retains) {
      SCOPED_TRACE(std::to_string(n) + (statistics ? " retains, statistics kept" : " retains"));
      const std::string texts[] = {"carved", std::string(40, 'n')};
      ks::StringBlock* block = nullptr;
      for (const std::string& t : texts) {
        KSString* s = ks::newBlockCString(&block, t.data(), static_cast<uint32_t>(t.size()));
        ASSERT_EQ(className(s), "KSInlineCString");
        uint32_t before = flagWord(s);
        seen.clear();
        BOOL keep = KSKeepAllocationStatistics;
        KSAllocationEventRecorder saved = KSAllocationEventRecorder{};
        if (statistics) {
          KSKeepAllocationStatistics = YES;
          saved = _KSSetAllocationEventRecorder(
              [](uint32_t code, uintptr_t a, uintptr_t, uintptr_t, uintptr_t) { seen.push_back({code, a}); });
        }
        for (uint32_t i = 0; i < n; i++) EXPECT_EQ(s->retain(), s);
        EXPECT_EQ(s->retainCount(), n + 1);
        EXPECT_EQ(flagWord(s) & ~kCountBits, before & ~kCountBits);
        for (uint32_t i = 0; i < n; i++) s->release();
        if (statistics) {
          _KSSetAllocationEventRecorder(saved);
          KSKeepAllocationStatistics = keep;
        }
        EXPECT_EQ(s->retainCount(), 1u);
        EXPECT_EQ(flagWord(s), before);
        EXPECT_EQ(eventsFor(ks::objectRetained, s), statistics ? long(n) : 0);
        EXPECT_EQ(eventsFor(ks::objectReleased, s), statistics ? long(n) : 0);
        EXPECT_EQ(std::string(s->cString(), s->cStringLength()), t);
        s->release();
      }
      ks::releaseStringBlock(block);
    }
  }
}
