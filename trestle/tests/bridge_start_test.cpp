// The start: KSJavaVirtualMachine loads one machine from the bridge's jar
// and the configured class path and starts the bridge on it, its steps
// once and in order; a class path without the bridge's classes gives no
// machine, then and on every later load.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleMachine.h"
#include "trestle/TrestleStart.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::BridgeTest;
using BridgeStart = BridgeTest;

TEST_F(BridgeStart, DefaultMachineIsOneObjectOverTheBridgesJarAndTheConfiguredPath) {
  KSJavaVirtualMachine* first = trestletest::machine();
  EXPECT_EQ(KSJavaVirtualMachine::class_()->defaultVirtualMachine(), first);
  ASSERT_NE(first->record(), nullptr);
  EXPECT_NE(first->record()->vm, nullptr);

  std::string path = KSJavaVirtualMachine::class_()->defaultClassPath()->UTF8String();
  std::string jar = path.substr(0, path.find(';'));
  struct stat status {};
  EXPECT_EQ(stat(jar.c_str(), &status), 0) << "the bridge's jar is not at " << jar;
  EXPECT_NE(jar.find("Frameworks/Trestle.framework/Resources/Java/Trestle.jar"), std::string::npos) << jar;
  EXPECT_EQ(path.substr(path.find(';') + 1), TRESTLE_TEST_JAR);

  // Another init answers the one machine: a process has only one.
  KSJavaVirtualMachine* again =
      KSJavaVirtualMachine::class_()->alloc()->initWithClassPath(ks::stringFromText("/nowhere.jar"));
  EXPECT_EQ(again, first);
  KSRelease(again);
}

TEST_F(BridgeStart, FindClassTakesDottedAndSlashedNamesAndLeavesNothingPending) {
  KSJavaVirtualMachine* vm = trestletest::machine();
  struct Case {
    const char* name;
    BOOL found;
  } cases[] = {
      {"trestletest.Calls", YES},
      {"trestletest/Calls", YES},
      {"brisen.amberlin.keelson.KSRuntime", YES},
      {"trestletest.Missing", NO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm->findClass(ks::stringFromText(c.name)), c.found) << c.name;
    EXPECT_FALSE(env->ExceptionCheck()) << c.name;
  }
}

TEST_F(BridgeStart, StepsRanOnceInOrder) {
  TrestleInitialization();  // a second start changes nothing
  std::vector<std::string> expected = {
      "ComplaintInitialization", "ReflectionInitialization", "ExceptionInitialization", "CreateInitialization",
      "ClassgenInitialization",  "MappingInitialization",    "JavaGCInitialization",    "SelectorInitialization",
      "SerializeInitialization", "KSJavaNibInitialization",
  };
  EXPECT_EQ(trestle::startStepsRun(), expected);
}

TEST_F(BridgeStart, BadClassFilesAreRefusedAndTheRetainTablePinsUntilReleased) {
  KSJavaVMRecord* record = trestletest::machine()->record();
  const char garbage[] = "not a class file";
  KSData* bytes = KSData::class_()->dataWithBytes_length(garbage, sizeof garbage);
  EXPECT_FALSE(KSAddClassFile(record, ks::stringFromText("trestletest/Garbage"), bytes));
  EXPECT_FALSE(KSAddClassFile(record, nil, bytes));
  EXPECT_FALSE(JAVAAddClassFile(nullptr, "trestletest/Garbage", garbage, sizeof garbage));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(JAVAUnloadVirtualMachine(nullptr));
  EXPECT_FALSE(JAVAAttachCurrentThread(nullptr));

  jobject object = env->NewStringUTF("pinned");
  EXPECT_FALSE(KSJavaObjectIsRetained(object));
  EXPECT_EQ(KSRetainJavaObject(object), object);
  KSRetainJavaObject(object);  // idempotent: one release unpins
  EXPECT_TRUE(KSJavaObjectIsRetained(object));
  KSReleaseJavaObject(object);
  EXPECT_FALSE(KSJavaObjectIsRetained(object));
  EXPECT_EQ(KSRetainJavaString(static_cast<jstring>(object)), object);
}

// In a child run: a class path without KSRuntime.
TEST(BridgeStartChild, ClassPathWithoutTheBridgesClassesGivesNoMachineThenAndLater) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "runs in a child run";
  trestletest::prepareStart();
  ks::AutoreleasePool pool;
  LogCapture log;
  EXPECT_EQ(KSLoadVirtualMachine(ks::stringFromText(TRESTLE_TEST_JAR)), nullptr);
  EXPECT_EQ(log.count("can't find runtime class brisen/amberlin/keelson/KSRuntime"), 1u);
  EXPECT_EQ(KSLoadVirtualMachine(ks::stringFromText(TRESTLE_TEST_JAR ":" TRESTLE_JAR)), nullptr);
  EXPECT_EQ(log.count("can't find runtime class brisen/amberlin/keelson/KSRuntime"), 2u);
  EXPECT_EQ(KSJavaVirtualMachine::class_()->defaultVirtualMachine(), nullptr);
}

TEST(BridgeStartRefusal, ClassPathWithoutTheBridgesClasses) {
  if (javavmtest::inChild()) GTEST_SKIP() << "starts the child";
  std::string output;
  EXPECT_TRUE(javavmtest::runChild("BridgeStartChild.ClassPathWithoutTheBridgesClassesGivesNoMachineThenAndLater",
                                   {}, &output))
      << output;
}

}  // namespace
