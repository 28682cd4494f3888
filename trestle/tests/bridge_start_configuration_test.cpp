// The configuration the start reads: the bridge's values from the user
// defaults or else the environment, the start record from the KSJava...
// defaults, debugging without the debugger's argument, and the string
// constructor this machine lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMachine.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

void registerDefault(const char* key, const char* value) {
  KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
      KSDictionary::class_()->dictionaryWithObject_forKey(ks::stringFromText(value), ks::stringFromText(key)));
}

TEST(BridgeStartConfiguration, UserDefaultsDecideByFirstLetterElseTheEnvironment) {
  ks::AutoreleasePool pool;
  struct Case {
    const char* name;
    const char* userDefault;  // null: none
    const char* environment;  // null: none
    BOOL defaultValue;
    BOOL expected;
  } cases[] = {
      {"BRIDGEShowCreatedClasses", "yes", nullptr, NO, YES},
      {"BRIDGEBypassKeyValueCoding", "true", "YES", NO, NO},  // another letter keeps the default
      {"BRIDGEStopLeakingObjects", nullptr, "no", YES, NO},
      {"BRIDGEShowRetainReleaseReplacements", "", "YES", NO, NO},  // an empty default decides too
      {"BRIDGELogExceptionsOnRaise", "No", "YES", YES, NO},
      {"BRIDGEShowInterestingGoopForCreatedClasses", nullptr, "Yikes", NO, YES},
      {"BRIDGEUseAutoreleasePoolInThreadSafeFinalization", nullptr, nullptr, YES, YES},
  };
  for (const Case& c : cases) {
    if (c.userDefault) registerDefault(c.name, c.userDefault);
    if (c.environment) setenv(c.name, c.environment, 1);
    EXPECT_EQ(_BRIDGEBooleanConfigurationValueWithName(c.name, c.defaultValue), c.expected) << c.name;
  }
  _BRIDGEReadConfiguration();
  EXPECT_EQ(BRIDGEShowCreatedClasses, YES);
  EXPECT_EQ(BRIDGEBypassKeyValueCoding, NO);
  EXPECT_EQ(BRIDGEStopLeakingObjects, NO);
  EXPECT_EQ(BRIDGEShowInterestingGoopForCreatedClasses, YES);
  EXPECT_EQ(BRIDGEUseAutoreleasePoolInThreadSafeFinalization, NO);
  for (const Case& c : cases) unsetenv(c.name);

  setenv("BRIDGELogFileName", "from-environment.log", 1);
  EXPECT_STREQ(_BRIDGEConfigurationValueWithName("BRIDGELogFileName", "fallback"), "from-environment.log");
  registerDefault("BRIDGELogFileName", "from-defaults.log");
  EXPECT_STREQ(_BRIDGEConfigurationValueWithName("BRIDGELogFileName", "fallback"), "from-defaults.log");
  unsetenv("BRIDGELogFileName");
  EXPECT_STREQ(_BRIDGEConfigurationValueWithName("TrestleTestUnsetName", "fallback"), "fallback");
  EXPECT_EQ(_BRIDGEConfigurationValueWithName("TrestleTestUnsetName", nullptr), nullptr);
}

TEST(BridgeStartConfiguration, StartRecordTakesOnlyYESAsTrueAndIntegersByTheirValue) {
  ks::AutoreleasePool pool;
  registerDefault("KSJavaVerbose", "yes");
  registerDefault("KSJavaEnableVerboseGC", "YES");
  registerDefault("KSJavaMaxHeapSize", "67108864");
  registerDefault("KSJavaStackSize", "1048576");
  registerDefault("KSJavaVerifyMode", "YES");
  javavm::StartRecord record;
  javavm::GetDefaultStartRecord(&record);
  _JAVAApplyStartDefaults(KSUserDefaults::class_()->standardUserDefaults(), &record);
  EXPECT_FALSE(record.verbose) << "only \"YES\" is true";
  EXPECT_TRUE(record.enableVerboseGC);
  EXPECT_EQ(record.maxHeapSize, 67108864);
  EXPECT_EQ(record.javaStackSize, 1048576);
  EXPECT_EQ(record.verifyMode, 1);
  EXPECT_EQ(record.minHeapSize, 0) << "an absent key keeps the machine's default";
  EXPECT_FALSE(record.debugging);
}

// In a child run: debugging on, no "-KSFYDebug" argument.
TEST(BridgeStartConfigurationChild, DebuggingWithoutTheDebuggersArgumentLoadsAfterTheWarning) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  ks::AutoreleasePool pool;
  registerDefault("KSJavaDebugging", "YES");
  registerDefault("KSJavaDebugPort", "0");  // a port the system chooses, on 127.0.0.1
  LogCapture log;
  KSJavaVirtualMachine* vm = trestletest::machine();
  ASSERT_NE(vm, nullptr);
  EXPECT_EQ(log.count("WARNING: Java debug argument set but KSFYDebug argument missing; Unable to debug Java code."),
            1u);
  JNIEnv* env = javavm::EE();
  jclass info = JAVAFindClass(env, "brisen/amberlin/keelson/_private/KSJavaDebugInfo");
  const javavm::Method* on = _JAVAMethodLookup(env, info, "isJavaDebugOn", "()Z", NO, YES);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(__JAVAMethodInvoke(env, info, on, YES, YES, nullptr, nullptr) & 0xff, 1u);
}

// In a child run with BRIDGEUseSecretStringConstructor set.
TEST(BridgeStartConfigurationChild, TheSharingStringConstructorIsRefusedWithOneComplaint) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  ASSERT_NE(trestletest::machine(), nullptr);
  EXPECT_EQ(BRIDGEUseSecretStringConstructor, YES);
  EXPECT_EQ(BRIDGELogFileFd, 2);
}

TEST(BridgeStartConfigurationChildren, DebuggingAndTheSharingStringConstructor) {
  if (javavmtest::inChild()) GTEST_SKIP() << "starts the children";
  std::string output;
  EXPECT_TRUE(javavmtest::runChild(
      "BridgeStartConfigurationChild.DebuggingWithoutTheDebuggersArgumentLoadsAfterTheWarning", {}, &output))
      << output;
  EXPECT_NE(output.find("Listening for transport dt_socket at address:"), std::string::npos) << output;
  EXPECT_TRUE(javavmtest::runChild("BridgeStartConfigurationChild.TheSharingStringConstructorIsRefusedWithOneComplaint",
                                   {"BRIDGEUseSecretStringConstructor=YES", "BRIDGELogFileName=stderr"}, &output))
      << output;
  std::string complaint = "BRIDGEUseSecretStringConstructor is set, but this machine's String has no sharing "
                          "constructor: strings are copied\n";
  size_t at = output.find(complaint);
  EXPECT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.find(complaint, at + 1), std::string::npos) << "one complaint";
}

}  // namespace
