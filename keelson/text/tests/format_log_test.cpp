// KSLog and the C++ conveniences over the format engine: one line per call
// through the current line writer, and the provisional interfaces that
// other code still calls giving the engine's results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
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
  EXPECT_EQ(lines()[1].text, "\\U00e9t\\U00e9 8589934592");
}

TEST(FormatLog, TheWriterGetsTheDisplayableFormWhole) {
  CapturedLog log;
  const unichar message[] = {'a', 0x1B, '[', '2', 'J', 0, 'b', 0xE9, 'c'};
  KSLog(ks::str<"%@">(), KSString::class_()->stringWithCharacters_length(message, 9));
  KSLog(static_cast<KSString*>(nullptr));
  KSLog(static_cast<KSString*>(nullptr), 1, 2);
  ASSERT_EQ(lines().size(), 1u) << "a nil format writes nothing";
  EXPECT_EQ(lines()[0].text, "a\\033[2J\\000b\\U00e9c");
  EXPECT_EQ(strlen(lines()[0].text.c_str()), lines()[0].text.size()) << "the length the writer got is the whole line";
}

// A logged value holding line breaks cannot add a line of its own: inner
// breaks are escaped, one line feed at the very end stays the line's end.
TEST(FormatLog, LineBreaksInsideAMessageAreEscaped) {
  CapturedLog log;
  struct Case {
    std::u16string value;
    const char* line;
  } cases[] = {
      {u"bad\nMar 01 00:00:00 app[1] forged", "reason: bad\\nMar 01 00:00:00 app[1] forged"},
      {u"a\r\nb\rc", "reason: a\\r\\nb\\rc"},
      {u"\n\n", "reason: \\n\n"},
      {u"ends\n", "reason: ends\n"},
      {u"tab\tkept", "reason: tab\tkept"},
      {u"\u2028\u2029\u0085", "reason: \\U2028\\U2029\\U0085"},
  };
  for (const Case& c : cases) {
    lines().clear();
    KSString* value = KSString::class_()->stringWithCharacters_length(
        reinterpret_cast<const unichar*>(c.value.data()), static_cast<uint32_t>(c.value.size()));
    KSLog(ks::str<"reason: %@">(), value);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].text, c.line);
  }
  lines().clear();
  ks::log("%s", "one\ntwo");
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].text, "one\\ntwo");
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

TEST(FormatLog, AThreadWithoutAPoolLogsObjectsWithoutLeaking) {
  CapturedLog log;
  Counted* object = newCounted();
  // The description is autoreleased into the log call's own level, which
  // also frees it: no "autoreleased with no pool" line, nothing left behind.
  onNewThread([object] { KSLog(ks::str<"%@ logged">(), object); });
  ASSERT_EQ(lines().size(), 1u) << lines().back().text;
  EXPECT_EQ(lines()[0].text.rfind("<Counted: 0x", 0), 0u) << lines()[0].text;
  object->release();
}
