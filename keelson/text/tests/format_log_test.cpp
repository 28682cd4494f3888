// KSLog and the C++ conveniences over the format engine: one line per call
// through the current line writer, and the provisional interfaces that
// other code still calls giving the engine's results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/os/KSLog.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"

namespace {

struct Line {
  std::string text;
  BOOL banner;
};

std::vector<Line>& lines() {
  static std::vector<Line> captured;
  return captured;
}
void capture(const char* text, uint32_t length, BOOL banner) { lines().push_back({std::string(text, length), banner}); }

// Captures the lines written while it lives.
struct CapturedLog {
  CapturedLog() {
    lines().clear();
    _KSSetLogCStringFunction(capture);
  }
  ~CapturedLog() { _KSSetLogCStringFunction(nullptr); }
};

}  // namespace

TEST(FormatLog, KSLogWritesOneLine) {
  CapturedLog log;
  KSLog(ks::str<"%@: broken invariant, %d != %d">(), ks::str<"-[KSArray sort]">(), 3, 4L);
  KSLog(ks::stringFromText("\u00e9t\u00e9 %ld"), 1L << 33);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0].text, "-[KSArray sort]: broken invariant, 3 != 4");
  EXPECT_TRUE(lines()[0].banner);
  EXPECT_EQ(lines()[1].text, "\u00e9t\u00e9 8589934592");
}

TEST(FormatLog, CxxConveniences) {
  {
    CapturedLog log;
    ks::log("*** %s of %@: %hd", "dealloc", ks::str<"text">(), short(-2));
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].text, "*** dealloc of text: -2");
  }
  KSString* made = ks::format("<%s: 0x%lx>", "KSObject", 0x7f00deadbeefUL);
  EXPECT_TRUE(made->isEqualToString(ks::str<"<KSObject: 0x7f00deadbeef>">()));
  EXPECT_EQ(ks::formatText("%u-%c", 3000000000u, 'z'), "3000000000-z");

  // The hand-gathered arguments keep 32-bit integers at 32 bits.
  ks::LogArg args[] = {ks::logArg(-1), ks::logArg(-1), ks::logArg("s"), ks::logArg(1.5)};
  EXPECT_EQ(ks::formatArgs("%d %x %s %.1f", args, 4), "-1 ffffffff s 1.5");
}
