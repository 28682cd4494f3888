// Strings both ways through UTF-8, bounded copies out, and arrays by type code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/javavm/JavaArrays.h"
#include "platform/javavm/JavaStrings.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

class JavaVMStrings : public javavmtest::MachineTest {};

TEST_F(JavaVMStrings, NonAsciiTextCrossesBothWays) {
  // é (2 bytes), € (3 bytes), 𝄞 (4 bytes, a surrogate pair in Java).
  const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E";
  jstring string = javavm::makeJavaString(text.data(), text.size());
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(javavm::javaStringLength(string), 9);
  jchar units[9] = {};
  javavm::javaString2unicode(string, units, 9);
  const jchar expected[] = {'c', 'a', 'f', 0xE9, ' ', 0x20AC, ' ', 0xD834, 0xDD1E};
  EXPECT_EQ(std::memcmp(units, expected, sizeof expected), 0);
  char back[64];
  EXPECT_EQ(std::string(javavm::javaString2CString(string, back, sizeof back)), text);
  // A zero byte inside is a character like any other.
  jstring withZero = javavm::makeJavaString("a\0b", 3);
  EXPECT_EQ(javavm::javaStringLength(withZero), 3);
}

TEST_F(JavaVMStrings, TheCopyIsCutAtAWholeCharacterToFitItsBuffer) {
  jstring string = javavm::makeJavaString(
      "ab\xE2\x82\xAC"
      "cd",
      7);  // "ab€cd"
  const struct {
    size_t size;
    const char* copy;
  } cases[] = {{1, ""},
               {2, "a"},
               {3, "ab"},
               {4, "ab"},
               {5, "ab"},
               {6, "ab\xE2\x82\xAC"},
               {8,
                "ab\xE2\x82\xAC"
                "cd"},
               {64,
                "ab\xE2\x82\xAC"
                "cd"}};
  for (const auto& one : cases) {
    char buffer[80];
    std::memset(buffer, 'X', sizeof buffer);
    javavm::javaString2CString(string, buffer, one.size);
    EXPECT_STREQ(buffer, one.copy) << one.size;
    // Nothing past the buffer it was given.
    EXPECT_EQ(buffer[one.size], 'X') << one.size;
  }
  char untouched = 'X';
  javavm::javaString2CString(string, &untouched, 0);
  EXPECT_EQ(untouched, 'X');
  // Fewer units than the string has.
  jchar two[3] = {0, 0, 'Z'};
  javavm::javaString2unicode(string, two, 2);
  EXPECT_EQ(two[0], 'a');
  EXPECT_EQ(two[1], 'b');
  EXPECT_EQ(two[2], 'Z');
}

TEST_F(JavaVMStrings, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"a\x80"
       "b",
       u"a\uFFFDb"},                                      // a stray continuation byte
      {"\xC3", u"\uFFFD"},                                // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate written out
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& one : cases) {
    jstring string = javavm::makeJavaString(one.bytes.data(), one.bytes.size());
    ASSERT_EQ(javavm::javaStringLength(string), static_cast<jsize>(one.units.size())) << one.bytes;
    std::u16string units(one.units.size(), 0);
    javavm::javaString2unicode(string, reinterpret_cast<jchar*>(units.data()), units.size());
    EXPECT_EQ(units, one.units) << one.bytes;
  }
  // Half a surrogate pair in Java comes out as U+FFFD.
  const jchar lone[] = {'x', 0xD834};
  char buffer[16];
  EXPECT_STREQ(javavm::javaString2CString(env->NewString(lone, 2), buffer, sizeof buffer), "x\xEF\xBF\xBD");
}

class JavaVMArrays : public javavmtest::MachineTest {};

TEST_F(JavaVMArrays, EachTypeCodeMakesItsArray) {
  const struct {
    int code;
    const char* className;
  } cases[] = {{javavm::T_CLASS, "[Ljava.lang.Object;"},
               {javavm::T_BOOLEAN, "[Z"},
               {javavm::T_CHAR, "[C"},
               {javavm::T_FLOAT, "[F"},
               {javavm::T_DOUBLE, "[D"},
               {javavm::T_BYTE, "[B"},
               {javavm::T_SHORT, "[S"},
               {javavm::T_INT, "[I"},
               {javavm::T_LONG, "[J"}};
  jclass classClass = findClass("java/lang/Class");
  jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
  for (const auto& one : cases) {
    jarray array = javavm::ArrayAlloc(one.code, 3);
    ASSERT_NE(array, nullptr) << one.code << ": " << takeException();
    EXPECT_EQ(env->GetArrayLength(array), 3);
    char name[32];
    javavm::javaString2CString(
        static_cast<jstring>(checked(env->CallObjectMethod(env->GetObjectClass(array), getName))), name, sizeof name);
    EXPECT_STREQ(name, one.className) << one.code;
  }
  // An object array of a given element class.
  jarray strings = javavm::ArrayAlloc(javavm::T_CLASS, 2, findClass("java/lang/String"));
  EXPECT_TRUE(env->IsInstanceOf(strings, findClass("[Ljava/lang/String;")));
  jlong longs[3] = {1, 1, 1};
  env->GetLongArrayRegion(static_cast<jlongArray>(javavm::ArrayAlloc(javavm::T_LONG, 3)), 0, 3, longs);
  EXPECT_EQ(longs[0] | longs[1] | longs[2], 0);
}

TEST_F(JavaVMArrays, AnUnknownTypeCodeOrANegativeLengthIsAnError) {
  for (int code : {0, 1, 3, 12, -1}) {
    EXPECT_EQ(javavm::ArrayAlloc(code, 1), nullptr) << code;
    EXPECT_EQ(takeException(), "java.lang.IllegalArgumentException: unknown array type code " + std::to_string(code));
  }
  EXPECT_EQ(javavm::ArrayAlloc(javavm::T_INT, -2), nullptr);
  EXPECT_EQ(takeException(), "java.lang.NegativeArraySizeException: -2");
}

}  // namespace
