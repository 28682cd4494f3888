// Type strings derived from C++ signatures: every scalar, objects, classes,
// selectors, pointers and structures, with this platform's frame offsets.
#include <gtest/gtest.h>

#include <string>

#include "test_fixtures.h"

namespace {

struct Range {
  uint32_t location;
  uint32_t length;
};
struct Big {
  double a, b, c;
};

}  // namespace

KS_ENCODE_STRUCT(Range, "{_KSRange=II}");
KS_ENCODE_STRUCT(Big, "{?=ddd}");

namespace {

enum class Small : unsigned char { a };

void v0(id, SEL) {}
id objectAt(TestRoot*, SEL, uint32_t) { return nil; }
Class classOf(Class, SEL) { return nil; }
SEL selectorFor(id, SEL, const char*) { return nullptr; }
BOOL test(id, SEL, id, char) { return NO; }
double mixed(id, SEL, float, double, long, unsigned long long, short, unsigned short) { return 0; }
Range range(id, SEL, Range) { return {}; }
Big big(id, SEL, int) { return {}; }
void pointers(id, SEL, void*, int*, id*, Range*, const char**, void (*)(int)) {}
Small enumerated(id, SEL, Small) { return Small::a; }

}  // namespace

TEST(Encoding, MethodTypeStrings) {
  struct Case {
    std::string actual;
    const char* expected;
  } cases[] = {
      {ks::methodTypesOf<v0>.data, "v16@0:8"},
      {ks::methodTypesOf<objectAt>.data, "@24@0:8I16"},
      {ks::methodTypesOf<classOf>.data, "#16@0:8"},
      {ks::methodTypesOf<selectorFor>.data, ":24@0:8*16"},
      {ks::methodTypesOf<test>.data, "c32@0:8@16c24"},
      {ks::methodTypesOf<mixed>.data, "d64@0:8f16d24q32Q40s48S56"},
      {ks::methodTypesOf<range>.data, "{_KSRange=II}24@0:8{_KSRange=II}16"},
      // A 24-byte result comes back through a hidden pointer in slot 0.
      {ks::methodTypesOf<big>.data, "{?=ddd}32@8:16i24"},
      {ks::methodTypesOf<pointers>.data, "v64@0:8^v16^i24^@32^{_KSRange=II}40^*48^?56"},
      {ks::methodTypesOf<enumerated>.data, "C24@0:8C16"},
      {ks::signatureTypes<void(id, SEL, id, double)>.data, "v32@0:8@16d24"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Encoding, ScalarCodes) {
  EXPECT_STREQ(ks::encodingOf<long>.data, "q");  // 64 bits here; "l" stays 32-bit
  EXPECT_STREQ(ks::encodingOf<unsigned int>.data, "I");
  EXPECT_STREQ(ks::encodingOf<BOOL>.data, "c");
  EXPECT_STREQ(ks::encodingOf<bool>.data, "B");
  EXPECT_STREQ(ks::encodingOf<long double>.data, "D");
  EXPECT_STREQ(ks::encodingOf<TestChild*>.data, "@");
  EXPECT_STREQ(ks::encodingOf<Protocol*>.data, "@");
  EXPECT_STREQ(ks::encodingOf<unsigned char*>.data, "^C");
  EXPECT_STREQ(ks::encodingOf<void**>.data, "^^v");
}
