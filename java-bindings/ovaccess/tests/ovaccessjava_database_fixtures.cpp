// The database suites' fixture: the shared machine, the real-database
// fixture's set-up, then a local frame, popped before the fixture's
// tear-down disconnects and drops the test's database.
#include "ovaccessjava_database_fixtures.h"

#include <cstdio>

#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace ovajdb {

void DatabaseJavaTest::SetUp() {
  // The machine starts before the first database connection: it installs
  // its signal handlers first.
  ASSERT_NE(trestletest::machine(), nullptr) << "the default machine did not start";
  realdb::RealDatabaseTest::SetUp();
  env = javavm::EE();
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
  // The package loads its library the Java way, before a runtime object
  // of the access layer crosses.
  ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovaccess/OVDatabase"), nullptr);
  warningsBefore = javavmtest::jniWarnings();
}

void DatabaseJavaTest::TearDown() {
  if (env) {
    bool pending = env->ExceptionCheck();
    if (pending) {
      env->ExceptionDescribe();
      env->ExceptionClear();
    }
    EXPECT_FALSE(pending) << "the test left a Java exception pending";
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(javavmtest::jniWarnings(), warningsBefore) << "the JNI checker warned during the test";
  }
  realdb::RealDatabaseTest::TearDown();
}

jclass DatabaseJavaTest::driver() {
  jclass cls = JAVAFindClass(env, "ovaccessjavatest/DatabaseDriver");
  EXPECT_NE(cls, nullptr) << "no driver class";
  return cls;
}

namespace {

// Reports and clears a Java exception the call left.
bool threw(JNIEnv* env, const char* method) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  ADD_FAILURE() << method << " threw";
  return true;
}

}  // namespace

std::string DatabaseJavaTest::call(const char* method, const char* signature,
                                   std::initializer_list<jvalue> arguments) {
  jclass cls = driver();
  if (!cls) return "";
  jmethodID id = env->GetStaticMethodID(cls, method, signature);
  if (!id || threw(env, method)) return "";
  auto answer = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, arguments.begin()));
  if (threw(env, method)) return "";
  if (!answer) {
    ADD_FAILURE() << method << " answered null";
    return "";
  }
  const char* chars = env->GetStringUTFChars(answer, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(answer, chars);
  env->DeleteLocalRef(answer);
  return text;
}

jint DatabaseJavaTest::callInt(const char* method, const char* signature, std::initializer_list<jvalue> arguments) {
  jclass cls = driver();
  if (!cls) return 0;
  jmethodID id = env->GetStaticMethodID(cls, method, signature);
  if (!id || threw(env, method)) return 0;
  jint answer = env->CallStaticIntMethodA(cls, id, arguments.begin());
  return threw(env, method) ? 0 : answer;
}

void DatabaseJavaTest::callVoid(const char* method, const char* signature, std::initializer_list<jvalue> arguments) {
  jclass cls = driver();
  if (!cls) return;
  jmethodID id = env->GetStaticMethodID(cls, method, signature);
  if (!id || threw(env, method)) return;
  env->CallStaticVoidMethodA(cls, id, arguments.begin());
  threw(env, method);
}

void DatabaseJavaTest::expectPasses(const std::string& answer) {
  std::printf("%s\n", answer.c_str());
  std::string first = answer.substr(0, answer.find('\n'));
  EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << answer;
  EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
}

jvalue DatabaseJavaTest::object(id value) {
  jvalue argument;
  argument.l = KSIdToJavaHandle(value);
  return argument;
}

jvalue DatabaseJavaTest::number(jint value) {
  jvalue argument;
  argument.i = value;
  return argument;
}

}  // namespace ovajdb
