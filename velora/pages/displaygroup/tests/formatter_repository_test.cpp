// The formatter a thread found last for a number format is found again
// without the shared table, and only for that format: a mutable format
// changed in place since names the other format's formatter.
#include <gtest/gtest.h>

#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "velora/pages/displaygroup/VLFormatterRepository.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

TEST(VLFormatterRepositoryTest, TheLastFormatterFoundServesOnlyItsFormat) {
  vltest::EngineWorld world;
  auto* repository = VLFormatterRepository::class_();
  KSNumberFormatter* whole = repository->numberFormatterForFormatString(S("0"));
  KSMutableString* format = KSMutableString::class_()->stringWithString(S("0.0"));
  KSNumberFormatter* tenths = repository->numberFormatterForFormatString(format);
  EXPECT_EQ(vltest::text(tenths->format()), "0.0;0.0;-0.0");
  format->appendString(S("0"));
  KSNumberFormatter* hundredths = repository->numberFormatterForFormatString(format);
  EXPECT_EQ(vltest::text(hundredths->format()), "0.00;0.00;-0.00");
  EXPECT_EQ(repository->numberFormatterForFormatString(S("0.00")), hundredths);
  EXPECT_EQ(repository->numberFormatterForFormatString(S("0")), whole);
  EXPECT_EQ(repository->numberFormatterForFormatString(S("0.0")), tenths);
}

}  // namespace
