#include "trestle/tests/TrestleFixture.h"

#include <mutex>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleCalls.h"

namespace trestletest {

void prepareStart() {
  static std::once_flag once;
  std::call_once(once, [] {
    javavmtest::watchJNIWarnings();
    ks::AutoreleasePool pool;
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(KSDictionary::class_()->dictionaryWithObject_forKey(
        ks::stringFromText(TRESTLE_TEST_JAR), ks::stringFromText("KSJavaClassPath")));
  });
}

KSJavaVirtualMachine* machine() {
  prepareStart();
  ks::AutoreleasePool pool;
  return KSJavaVirtualMachine::class_()->defaultVirtualMachine();
}

void BridgeTest::SetUp() {
  ASSERT_NE(machine(), nullptr) << "the default machine did not start";
  env = javavm::EE();
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
  pool.emplace();
  warningsBefore = javavmtest::jniWarnings();
}

void BridgeTest::TearDown() {
  if (!env) return;
  pool.reset();
  bool pending = env->ExceptionCheck();
  if (pending) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
  EXPECT_FALSE(pending) << "the test left a Java exception pending";
  env->PopLocalFrame(nullptr);
  EXPECT_EQ(javavmtest::jniWarnings(), warningsBefore) << "the JNI checker warned during the test";
}

jclass BridgeTest::callsClass() { return JAVAFindClass(env, "trestletest/Calls"); }


std::string raised(const std::function<void()>& body, KSException** caught) {
  std::string text;
  if (caught) *caught = nullptr;
  KS_DURING
    body();
  KS_HANDLER
    KSString* reason = localException->reason_;
    text = std::string(localException->name()->UTF8String()) + ": " + (reason ? reason->UTF8String() : "");
    if (caught) *caught = localException;
  KS_ENDHANDLER
  return text;
}

Class named(const char* name) { return KSClassFromString(ks::stringFromText(name)); }

std::string describe(id value) { return value ? ks::rootFace(value)->description()->UTF8String() : "nil"; }

std::string text(JNIEnv* env, jstring string) {
  if (!string) return "";
  const char* chars = env->GetStringUTFChars(string, nullptr);
  std::string copy(chars);
  env->ReleaseStringUTFChars(string, chars);
  return copy;
}

jobject newGlobalObject(JNIEnv* env, const char* className) {
  jclass cls = JAVAFindClass(env, className);
  jobject made = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
  jobject kept = env->NewGlobalRef(made);
  env->DeleteLocalRef(made);
  return kept;
}

}  // namespace trestletest
