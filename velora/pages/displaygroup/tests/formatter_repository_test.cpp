// The formatter a thread found last for a number format is found again
// without the shared table, and only for that format: a mutable format
// changed in place since names the other format's formatter. Threads
// looking formats up in turn each find the one formatter of a format.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSFormatter.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "velora/pages/displaygroup/VLFormatterRepository.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/message_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using velora_test::stringOfUTF8;

TEST(VLFormatterRepositoryTest, TheLastFormatterFoundServesOnlyItsFormat) {
  vltest::EngineWorld world;
  auto* repository = VLFormatterRepository::class_();
  KSNumberFormatter* whole = repository->numberFormatterForFormatString(stringOfUTF8("0"));
  KSMutableString* format = KSMutableString::class_()->stringWithString(stringOfUTF8("0.0"));
  KSNumberFormatter* tenths = repository->numberFormatterForFormatString(format);
  EXPECT_EQ(vltest::text(tenths->format()), "0.0;0.0;-0.0");
  format->appendString(stringOfUTF8("0"));
  KSNumberFormatter* hundredths = repository->numberFormatterForFormatString(format);
  EXPECT_EQ(vltest::text(hundredths->format()), "0.00;0.00;-0.00");
  EXPECT_EQ(repository->numberFormatterForFormatString(stringOfUTF8("0.00")), hundredths);
  EXPECT_EQ(repository->numberFormatterForFormatString(stringOfUTF8("0")), whole);
  EXPECT_EQ(repository->numberFormatterForFormatString(stringOfUTF8("0.0")), tenths);
}

TEST(VLFormatterRepositoryThreads, EveryThreadFindsTheOneFormatterOfAFormat) {
  vltest::EngineWorld world;
  KSFormatter::class_()->initVLLocking();
  auto* repository = VLFormatterRepository::class_();
  constexpr int kThreads = 4;
  const char* formats[] = {"0", "0.0", "#,##0", "0.000"};
  KSNumberFormatter* seen[kThreads][4] = {};
  bool textsRight[kThreads] = {};
  vltest::onThreads(kThreads, [&](int t) {
    ks::AutoreleasePool pool;
    textsRight[t] = true;
    for (int k = 0; k < 400; k++) {
      int f = (k + t) % 4;
      KSNumberFormatter* found = repository->numberFormatterForFormatString(stringOfUTF8(formats[f]));
      if (seen[t][f] && seen[t][f] != found) textsRight[t] = false;
      seen[t][f] = found;
      // The whole format names the positive one first. Reading it fills the
      // formatter's patterns, so it is read under the formatters' lock as
      // every use of a shared formatter is.
      std::string positive = std::string(formats[f]) + ";";
      found->lock();
      std::string text = vltest::text(found->format());
      found->unlock();
      if (text.compare(0, positive.size(), positive) != 0) textsRight[t] = false;
    }
  });
  for (int t = 0; t < kThreads; t++) {
    EXPECT_TRUE(textsRight[t]) << t;
    for (int f = 0; f < 4; f++) EXPECT_EQ(seen[t][f], seen[0][f]) << t << " " << formats[f];
  }
}

}  // namespace
