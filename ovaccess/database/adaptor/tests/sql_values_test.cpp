// Tests of how SQL expressions write values and names: the base class's
// literals (which must never change a statement), string literals, read and
// write formats, quoted names, shell patterns as LIKE patterns, hexadecimal
// data, and the two process-wide switches read once from the user defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/tests/run_threads.h"
#include "ovcontrol/OVNull.h"

namespace sql_values_test {

namespace {

using ks::str;

KSString* s(const std::string& text) {
  std::vector<unichar> chars(text.begin(), text.end());
  return KSString::class_()->stringWithCharacters_length(chars.data(), static_cast<uint32_t>(chars.size()));
}

auto* base() { return OVSQLExpression::class_(); }

// The text of a result, or "raised <name>: <reason>".
std::string outcome(const std::function<id()>& block) {
  std::string result;
  Raised raised = raisedBy([&] { result = describe(block()); });
  return raised.name.empty() ? result : "raised " + raised.name + ": " + raised.reason;
}

struct LiteralCase {
  const char* what;
  std::function<id()> value;
  std::string expected;
};

TEST(SQLValues, TheBaseClassWritesLiteralsThatCannotChangeTheStatement) {
  ks::AutoreleasePool pool;
  const LiteralCase cases[] = {
      {"null", [] { return id(OVNull::class_()->null()); }, "NULL"},
      {"nil", [] { return id(nil); }, "NULL"},
      {"integer", [] { return id(KSNumber::class_()->numberWithInt(-42)); }, "-42"},
      {"plain string", [] { return id(str<"Smith">()); }, "'Smith'"},
      {"inner quote", [] { return id(str<"O'Brien">()); }, "'O''Brien'"},
      {"second statement", [] { return id(str<"x'; DELETE FROM EMP; --">()); }, "'x''; DELETE FROM EMP; --'"},
      {"comment mark", [] { return id(str<"a -- b /* c">()); }, "'a -- b /* c'"},
      {"quotes only", [] { return id(str<"''">()); }, "''''''"},
      {"empty string", [] { return id(str<"">()); }, "''"},
      {"other value: its description quoted",
       [] { return id(KSData::class_()->dataWithBytes_length("'\n", 2)); }, "'<270a>'"},
      {"NUL inside a string", [] { return id(s(std::string("a\0b", 3))); },
       "raised KSInvalidArgumentException: formatStringValue: -- invoked with a value holding a NUL character"},
  };
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(outcome([&] { return base()->formatValue_forAttribute(c.value(), nullptr); }), c.expected) << c.what;
  }
  EXPECT_EQ(outcome([] { return id(base()->formatStringValue(nullptr)); }),
            "raised KSInternalInconsistencyException: formatStringValue: -- invoked with nil value");
  // Only a concrete class knows how its database binds.
  EXPECT_EQ(outcome([] {
              return id(OVSQLExpression::class_()->alloc()->init()->autorelease()->bindVariableDictionaryForAttribute_value(
                  nullptr, str<"x">()));
            }),
            "raised KSInvalidArgumentException: *** -bindVariableDictionaryForAttribute:value: cannot be sent to an "
            "abstract object of class OVSQLExpression: Create a concrete instance!");
}

TEST(SQLValues, FormatsWrapTheTextOrRefuseOtherConversions) {
  ks::AutoreleasePool pool;
  const struct {
    const char* format;  // nullptr for none
    std::string expected;
  } cases[] = {
      {nullptr, "NAME"},
      {"", "NAME"},
      {" \t\n ", "NAME"},
      {"upper(%P)", "upper(NAME)"},
      {"%V + 1", "NAME + 1"},
      {"100%% of %P", "100% of NAME"},
      {"%P%", "NAME%"},
      {"%P = %P", "NAME = NAME"},
      {"trim(%P) %d", "raised KSInvalidArgumentException: formatSQLString:format:: invalid conversion directive: %d\n"},
  };
  for (const auto& c : cases) {
    KSString* format = c.format ? s(c.format) : nullptr;
    EXPECT_EQ(outcome([&] { return id(base()->formatSQLString_format(str<"NAME">(), format)); }), c.expected)
        << (c.format ? c.format : "nil");
  }
}

TEST(SQLValues, ShellPatternsBecomeLikePatterns) {
  ks::AutoreleasePool pool;
  const struct {
    std::string pattern;
    unichar escape;
    std::string expected;
  } cases[] = {
      {"a*b?c", 0, "a%b_c"},
      {"100%", 0, "100[%]"},
      {"100%", '\\', "100\\%"},
      {"x_y", 0, "x[_]y"},
      {"[*?]x*", 0, "[*?]x%"},
      {"[%]", 0, "[%]"},
      {"a\\*b\\?", 0, "a*b?"},
      {"a\\%", 0, "a[%]"},
      {"J*n", 0, "J%n"},
      {"", 0, ""},
      // With an escape character, it is escaped too, and so are "%" and
      // "_" inside a set, which LIKE reads as wildcards.
      {"50!%", '!', "50!!!%"},
      {"[a%_]", '!', "[a!%!_]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(base()->sqlPatternFromShellPattern_withEscapeCharacter(s(c.pattern), c.escape)), c.expected)
        << c.pattern;
  }
  EXPECT_EQ(describe(base()->sqlPatternFromShellPattern(str<"a*b?c">())), "a%b_c");

  // Every character may triple, also at the longest pattern kept on the
  // stack; past it the work moves to the heap and gives the same text.
  std::string expected400;
  for (int i = 0; i < 400; i++) expected400 += "[%]";
  EXPECT_EQ(describe(base()->sqlPatternFromShellPattern(s(std::string(400, '%')))), expected400);
  std::string long401 = std::string(200, 'a') + "*" + std::string(199, 'b') + "?";
  EXPECT_EQ(long401.size(), 401u);
  EXPECT_EQ(describe(base()->sqlPatternFromShellPattern(s(long401))),
            std::string(200, 'a') + "%" + std::string(199, 'b') + "_");
  EXPECT_EQ(describe(base()->sqlPatternFromShellPattern(s(std::string(401, '_')))).size(), 3u * 401);
}

TEST(SQLValues, NamesAreQuotedPartByPartWhenQuotingIsOn) {
  ks::AutoreleasePool pool;
  OVSQLExpression* expression = OVSQLExpression::class_()->alloc()->init()->autorelease();
  BOOL was = base()->useQuotedExternalNames();
  const struct {
    BOOL quoting;
    std::string name;
    std::string expected;
  } cases[] = {
      {NO, "EMP", "EMP"},
      {NO, "OWNER.EMP", "OWNER.EMP"},
      {YES, "EMP", "\"EMP\""},
      {YES, "OWNER.EMP", "\"OWNER\".\"EMP\""},
      // Every dot splits, so empty parts are quoted too.
      {YES, "", "\"\""},
      {YES, "A..B", "\"A\".\"\".\"B\""},
      {YES, ".A.", "\"\".\"A\".\"\""},
      {YES, std::string(150, 'N') + "." + std::string(150, 'M'),
       "\"" + std::string(150, 'N') + "\".\"" + std::string(150, 'M') + "\""},
      // Names held in 8 bits and in 16 bits take different roads.
      {YES, "\u00c9MP.N\u00b0", "\"\u00c9MP\".\"N\u00b0\""},
      {YES, "\u03a9MEGA.EMP", "\"\u03a9MEGA\".\"EMP\""},
      // A quote inside a name is doubled so that it cannot end the name.
      {YES, "A\"B", "\"A\"\"B\""},
      {YES, "\"OWN\".E\"", "\"\"\"OWN\"\"\".\"E\"\"\""},
      {YES, "\u03a9\" OR \"X", "\"\u03a9\"\" OR \"\"X\""},
  };
  auto name = [](const std::string& utf8) { return KSString::class_()->stringWithUTF8String(utf8.c_str()); };
  for (const auto& c : cases) {
    base()->setUseQuotedExternalNames(c.quoting);
    EXPECT_EQ(describe(expression->externalNameQuoteCharacter()), c.quoting ? "\"" : "");
    EXPECT_TRUE(expression->sqlStringForSchemaObjectName(name(c.name))->isEqualToString(name(c.expected))) << c.name;
  }
  base()->setUseQuotedExternalNames(was);
}

TEST(SQLValues, DataAsHexadecimalAndTheSQLTextOfPlainValues) {
  ks::AutoreleasePool pool;
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00, 0x5c};
  KSData* data = KSData::class_()->dataWithBytes_length(bytes, 2);
  EXPECT_EQ(describe(data->hexString()), "0AFF");
  EXPECT_EQ(describe(KSData::class_()->dataWithBytes_length(bytes, 4)->hexString()), "0AFF005C");
  EXPECT_EQ(describe(KSData::class_()->dataWithBytes_length(bytes, 0)->hexString()), "");
  EXPECT_EQ(describe(data->sqlString()), "0AFF");
  KSString* string = str<"it's">();
  EXPECT_EQ(ks::send<KSString*>(string, ks::sel<"sqlString">()), string);
  EXPECT_EQ(describe(ks::send<KSString*>(KSNumber::class_()->numberWithInt(7), ks::sel<"sqlString">())), "7");
}

// The switches are process-wide and read once, so each reading runs in a
// fresh child process with its own registered defaults.
int switchesAfterDefaults(KSDictionary* defaults) {
  ks::AutoreleasePool pool;
  if (defaults) KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(defaults);
  int bits = (base()->useBindVariables() ? 1 : 0) | (base()->useQuotedExternalNames() ? 2 : 0);
  // Read once: a later change of the defaults is not seen.
  KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      str<"NO">(), str<"OVAdaptorUseBindVariables">(), str<"NO">(), str<"OVAdaptorQuotesExternalNames">()));
  if (base()->useBindVariables() != ((bits & 1) ? YES : NO)) bits |= 8;
  if (base()->useQuotedExternalNames() != ((bits & 2) ? YES : NO)) bits |= 8;
  base()->setUseBindVariables(!(bits & 1));
  if (base()->useBindVariables() == ((bits & 1) ? YES : NO)) bits |= 16;
  return bits;
}

TEST(SQLValuesDeathTest, TheSwitchesAreReadOnceFromTheUserDefaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Absent: bind variables on, names unquoted.
  EXPECT_EXIT(_exit(switchesAfterDefaults(nullptr)), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(_exit(switchesAfterDefaults(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                  str<"NO">(), str<"OVAdaptorUseBindVariables">(), str<"YES">(), str<"OVAdaptorQuotesExternalNames">()))),
              testing::ExitedWithCode(2), "");
  EXPECT_EXIT(_exit(switchesAfterDefaults(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
                  str<"YES">(), str<"OVAdaptorUseBindVariables">()))),
              testing::ExitedWithCode(1), "");
}

// Threads that meet the unset switches together all read the same answer,
// and a value set while others read stands.
TEST(SQLValuesThreadDeathTest, FirstReadsOnManyThreadsAgree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<int> disagreements{0};
        runOnThreads(4, [&](int) {
          for (int i = 0; i < 200; i++) {
            if (base()->useBindVariables() != YES || base()->useQuotedExternalNames() != NO) disagreements++;
          }
        });
        runOnThreads(4, [&](int n) {
          if (n == 0) base()->setUseQuotedExternalNames(YES);
          for (int i = 0; i < 200; i++) base()->useQuotedExternalNames();
        });
        _exit(disagreements.load() * 2 + (base()->useQuotedExternalNames() == YES ? 0 : 1));
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace sql_values_test
