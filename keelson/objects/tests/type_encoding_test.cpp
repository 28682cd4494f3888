// Sizes and alignments of type strings with this platform's machine sizes,
// bit-field runs, and type strings from outside that must end in an answer
// or an exception, never a loop, an overflow or unbounded recursion.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSTypeEncoding.h"
#include "objects_fixtures.h"

TEST(TypeEncoding, SizesAlignmentsAndEnds) {
  struct Case {
    const char* type;
    uint32_t size, alignment;
    size_t consumed;
  } cases[] = {
      {"{x=ic}", 8, 4, 6},          {"{x=cd}", 16, 8, 6},          {"[3s]", 6, 2, 4},
      {"(ic)", 4, 4, 4},            {"@", 8, 8, 1},                {"*", 8, 8, 1},
      {"^i", 8, 8, 2},              {"l", 4, 4, 1},                {"q", 8, 8, 1},
      {"{_KSRange=II}", 8, 4, 13},  {"{b=b3b5b30}", 8, 4, 11},     {"{b=b3b5}", 4, 4, 8},
      {"{z=b3b0b5}", 8, 4, 10},     {"{m=cb3}", 4, 4, 7},          {"ri", 4, 4, 2},
      {"v", 0, 0, 0},               {"?", 0, 0, 0},                {"^{foo}i", 8, 8, 6},
      {"{x=^?i}", 16, 8, 7},        {"{x=?i}", 4, 4, 6},           {"[2{x=cd}]", 32, 8, 9},
      {"~", 0, 0, 1},
  };
  for (const Case& c : cases) {
    uint32_t size = 99, alignment = 99;
    const char* end = KSGetSizeAndAlignment(c.type, &size, &alignment);
    EXPECT_EQ(size, c.size) << c.type;
    EXPECT_EQ(alignment, c.alignment) << c.type;
    EXPECT_EQ(size_t(end - c.type), c.consumed) << c.type;
  }
}

TEST(TypeEncoding, MalformedTypesRaise) {
  std::string deep(200, '^');
  deep += "i";
  std::string deepRecords;
  for (int i = 0; i < 100; i++) deepRecords += "{a=";
  struct Case {
    std::string type;
    std::string name, reason;
  } cases[] = {
      {"[3i", "KSGenericException", "badly formed array description"},
      {"{foo}", "KSInvalidArgumentException",
       "can't determine size of struct/union (inadequate Obrt runtime information) for: {foo} (forward use?)"},
      {"{foo", "KSInternalInconsistencyException", "can't determine size of struct/union: {foo (parsing error)"},
      {"[99999999999i]", "KSInvalidArgumentException", "*** type description too large: [99999999999i]"},
      {"[65536[65536i]]", "KSInvalidArgumentException", "*** type description too large: [65536[65536i]]"},
      {"{x=b40}", "KSInternalInconsistencyException", "can't determine size of struct/union: {x=b40} (parsing error)"},
      {deep, "KSInvalidArgumentException", "*** type description nested too deeply: " + deep},
      {deepRecords, "KSInvalidArgumentException", "*** type description nested too deeply: " + deepRecords},
  };
  for (const Case& c : cases) {
    uint32_t size = 0;
    Raised raised = raisedBy([&] { KSGetSizeAndAlignment(c.type.c_str(), &size, nullptr); });
    EXPECT_EQ(raised.name, c.name) << c.type;
    EXPECT_EQ(raised.reason, c.reason) << c.type;
  }
}

TEST(TypeEncoding, AnIncompleteRecordIsOnlyAnErrorWhenItsSizeIsAsked) {
  const char* type = "{foo}i";
  EXPECT_EQ(KSGetSizeAndAlignment(type, nullptr, nullptr), type + 5);
}
