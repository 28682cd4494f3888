// The values the web library makes once and shares between threads: the
// shared numbers and strings, the escaping character sets and the formatter
// lock, first used by several threads at the same moment, with and without
// the module locks made beforehand.
#include <gtest/gtest.h>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLKeelsonExtensions.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

constexpr int kThreads = 4;

void firstUseFromThreads() {
  id numbers[kThreads], strings[kThreads];
  std::string escaped[kThreads];
  const unichar wide[] = {0xE9, '<', '\''};
  vltest::onThreads(kThreads, [&](int i) {
    ks::AutoreleasePool pool;
    numbers[i] = KSNumber::class_()->_sharedUnsignedInt(300);
    strings[i] = KSString::class_()->_sharedUnsignedInt(300);
    KSString* text = KSString::class_()->stringWithCharacters_length(wide, 3);
    escaped[i] = text->escapeHTMLAttributeValue()->UTF8String();
  });
  for (int i = 1; i < kThreads; i++) {
    EXPECT_EQ(numbers[i], numbers[0]);
    EXPECT_EQ(strings[i], strings[0]);
    EXPECT_EQ(escaped[i], "\xC3\xA9&lt;&#39;");
  }
  EXPECT_EQ(ks::as<KSNumber>(numbers[0])->unsignedIntValue(), 300u);
}

}  // namespace

TEST(SharedValuesThreads, ConcurrentFirstUseWithoutTheModuleLocks) { firstUseFromThreads(); }

TEST(SharedValuesThreads, ConcurrentFirstUseUnderTheModuleLocks) {
  _VLKeelsonExtensionsInit();
  _VLHTMLUtilitiesInit();
  firstUseFromThreads();
}

TEST(SharedValuesThreads, TheFormatterLockSerialisesEveryFormatter) {
  KSFormatter::class_()->initVLLocking();
  KSFormatter* formatters[2] = {KSFormatter::class_()->alloc()->init(), KSFormatter::class_()->alloc()->init()};
  int counter = 0;  // guarded by the one formatter lock, whichever formatter takes it
  vltest::onThreads(kThreads, [&](int i) {
    for (int k = 0; k < 2000; k++) {
      formatters[i % 2]->lock();
      counter = counter + 1;
      formatters[i % 2]->unlock();
    }
  });
  EXPECT_EQ(counter, kThreads * 2000);
  KSRelease(formatters[0]);
  KSRelease(formatters[1]);
}
