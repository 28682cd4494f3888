// Tests of case mapping and decomposition: the special cases before the
// tables (sharp s, ligatures, Turkish i), the Latin tables, the resource
// tables above U+00FF and the standard sets' expansion, and, with an empty
// TARVO_ROOT, characters keeping their case and decomposition with one
// warning each. Each test runs in its own process, so the first use of the
// resources happens under the test's root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSCharacterSet.h"
#include "keelson/text/KSDecomposition.h"

namespace {

std::vector<std::string> logged;

class CaseMapping : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::string savedRoot;
  char emptyRoot[64] = "/tmp/case_test_XXXXXX";

  void SetUp() override {
    const char* root = getenv("TARVO_ROOT");
    savedRoot = root ? root : "";
    ASSERT_NE(mkdtemp(emptyRoot), nullptr);
    logged.clear();
    _KSSetLogCStringFunction([](const char* text, uint32_t length, BOOL) { logged.emplace_back(text, length); });
  }
  void TearDown() override {
    _KSSetLogCStringFunction(nullptr);
    setenv("TARVO_ROOT", savedRoot.c_str(), 1);
    rmdir(emptyRoot);
  }
  void withoutResources() { setenv("TARVO_ROOT", emptyRoot, 1); }
  static std::u16string mapped(uint32_t (*f)(unichar, unichar*, uint32_t), unichar c, uint32_t flags = 0) {
    unichar out[3];
    uint32_t n = f(c, out, flags);
    return std::u16string(reinterpret_cast<char16_t*>(out), n);
  }
  static std::u16string decomposed(unichar c) {
    unichar out[KSMaxDecompositionLength];
    uint32_t n = KSDecomposeCharacter(c, out);
    return std::u16string(reinterpret_cast<char16_t*>(out), n);
  }
  static size_t count(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : logged) n += line.find(text) != std::string::npos;
    return n;
  }
};

using Mapping = uint32_t (*)(unichar, unichar*, uint32_t);

struct Case {
  const char* what;
  Mapping f;
  unichar c;
  uint32_t flags;
  std::u16string_view out;
};

// Answered before any resource is read.
const Case latinCases[] = {
    {"sharp s upper", KSConvertToUpper, 0xDF, 0, u"SS"},
    {"ffi upper", KSConvertToUpper, 0xFB03, 0, u"FFI"},
    {"st upper", KSConvertToUpper, 0xFB06, 0, u"ST"},
    {"fi title", KSConvertToTitle, 0xFB01, 0, u"Fi"},
    {"a title", KSConvertToTitle, 'a', 0, u"A"},
    {"I lower", KSConvertToLower, 'I', 0, u"i"},
    {"I lower Turkish", KSConvertToLower, 'I', KSCaseMappingTurkish, u"\u0131"},
    {"i upper Turkish", KSConvertToUpper, 'i', KSCaseMappingTurkish, u"\u0130"},
    {"Y diaeresis lower", KSConvertToLower, 0x178, 0, u"\u00ff"},
    {"micro upper", KSConvertToUpper, 0xB5, 0, u"\u039c"},
    {"y diaeresis upper", KSConvertToUpper, 0xFF, 0, u"\u0178"},
};

const Case resourceCases[] = {
    {"a macron upper", KSConvertToUpper, 0x101, 0, u"\u0100"},
    {"A macron lower", KSConvertToLower, 0x100, 0, u"\u0101"},
    {"sigma upper", KSConvertToUpper, 0x3C3, 0, u"\u03a3"},
    {"dz title", KSConvertToTitle, 0x1C6, 0, u"\u01c5"},
    {"e acute title", KSConvertToTitle, 0xE9, 0, u"\u00c9"},
    {"fullwidth a upper", KSConvertToUpper, 0xFF41, 0, u"\uff21"},
    {"CJK unchanged", KSConvertToUpper, 0x4E00, 0, u"\u4e00"},
};

TEST_F(CaseMapping, WithTheResources) {
  if (ostest::ranInOwnProcess()) return;
  for (const Case& c : latinCases) EXPECT_EQ(mapped(c.f, c.c, c.flags), c.out) << c.what;
  for (const Case& c : resourceCases) EXPECT_EQ(mapped(c.f, c.c, c.flags), c.out) << c.what;
  struct Decomp {
    unichar c;
    std::u16string_view out;
  } decomps[] = {{0xE9, u"e\u0301"}, {'e', u"e"}, {0x1E69, u"s\u0323\u0307"}, {0xAC00, u"\uac00"},
                 {0x212B, u"A\u030a"}};
  for (const Decomp& d : decomps) EXPECT_EQ(decomposed(d.c), d.out) << d.c;
  unichar one[KSMaxDecompositionStep];
  EXPECT_EQ(KSSimplyDecomposeCharacter(0x1E69, one), 2u);
  EXPECT_EQ(one[0], 0x1E63);

  auto* cls = KSCharacterSet::class_();
  EXPECT_TRUE(cls->decimalDigitCharacterSet()->characterIsMember(0x0664));
  EXPECT_TRUE(cls->whitespaceCharacterSet()->characterIsMember(0x3000));
  EXPECT_TRUE(cls->letterCharacterSet()->characterIsMember(0x4E00));
  EXPECT_FALSE(cls->letterCharacterSet()->characterIsMember(0x2000));
  EXPECT_TRUE(cls->illegalCharacterSet()->characterIsMember(0x0378));
  EXPECT_FALSE(cls->decimalDigitCharacterSet()->characterIsMember(0xFFFF));
  EXPECT_TRUE(logged.empty());
}

TEST_F(CaseMapping, WithoutTheResources) {
  if (ostest::ranInOwnProcess()) return;
  withoutResources();
  for (const Case& c : latinCases) EXPECT_EQ(mapped(c.f, c.c, c.flags), c.out) << c.what;
  EXPECT_EQ(mapped(KSConvertToUpper, 0x101), u"\u0101");
  EXPECT_EQ(mapped(KSConvertToLower, 0x100), u"\u0100");
  EXPECT_EQ(mapped(KSConvertToUpper, 0x3C3), u"\u03c3");
  EXPECT_EQ(decomposed(0xE9), u"\u00e9");
  EXPECT_EQ(decomposed(0xC0), u"\u00c0");
  auto* digits = KSCharacterSet::class_()->decimalDigitCharacterSet();
  EXPECT_FALSE(digits->characterIsMember(0x0664));
  EXPECT_TRUE(digits->characterIsMember('4'));
  EXPECT_FALSE(KSCharacterSet::class_()->letterCharacterSet()->characterIsMember(0x4E00));
  EXPECT_EQ(count("could not load case conversion table"), 1u);
  EXPECT_EQ(count("unable to load character decomposition table"), 1u);
  EXPECT_EQ(count("Unable to load extended character set(s); using builtin."), 1u);
}

}  // namespace
