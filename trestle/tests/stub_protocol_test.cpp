// The native-stub protocol end to end: the Java test driver
// (trestletest.StubDriver) loads the test binding library by name and calls
// its generated natives of every shape and kind on the shared machine; its
// answer's first line is "N passed, M failed", then one line per failure.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "trestle/TrestleCalls.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

class StubProtocol : public trestletest::BridgeTest {};

TEST_F(StubProtocol, JavaDriverPassesEveryCase) {
  jclass driver = JAVAFindClass(env, "trestletest/StubDriver");
  ASSERT_NE(driver, nullptr);
  jmethodID runAll = env->GetStaticMethodID(driver, "runAll", "()Ljava/lang/String;");
  ASSERT_NE(runAll, nullptr);
  auto answer = static_cast<jstring>(env->CallStaticObjectMethod(driver, runAll));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(answer, nullptr);
  const char* chars = env->GetStringUTFChars(answer, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(answer, chars);
  std::printf("%s\n", text.c_str());
  std::string first = text.substr(0, text.find('\n'));
  EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << text;
  EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
}

}  // namespace
