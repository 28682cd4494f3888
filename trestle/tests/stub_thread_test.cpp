// Natives called from four Java threads at once while the collector
// finalizes the wrappers they dropped: each thread works on objects of its
// own (ThreadSanitizer cannot see the machine's own synchronization), the
// finalizer queues the releases and the reaper, this thread, runs them.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <string>

#include "trestle/TrestleCalls.h"
#include "trestle/TrestleMemory.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

class StubThreads : public trestletest::BridgeTest {};

std::string callDriver(JNIEnv* env, const char* method) {
  jclass driver = JAVAFindClass(env, "trestletest/StubDriver");
  if (!driver) return "no driver";
  jmethodID run = env->GetStaticMethodID(driver, method, "()Ljava/lang/String;");
  if (!run) return "no method";
  auto answer = static_cast<jstring>(env->CallStaticObjectMethod(driver, run));
  if (env->ExceptionCheck() || !answer) return "threw";
  const char* chars = env->GetStringUTFChars(answer, nullptr);
  std::string text(chars);
  env->ReleaseStringUTFChars(answer, chars);
  env->DeleteLocalRef(answer);
  return text;
}

TEST_F(StubThreads, FourJavaThreadsCallNativesWhileTheFinalizerQueuesReleases) {
  // The test binding library is loaded by the driver's first run.
  std::string loaded = callDriver(env, "runAll");
  ASSERT_NE(loaded.find(" passed, 0 failed"), std::string::npos) << loaded;
  std::string text = callDriver(env, "runThreads");
  std::printf("runThreads: %s\n", text.c_str());
  EXPECT_EQ(text.substr(0, text.find('\n')), "4 passed, 0 failed") << text;
  _KSJavaStubExit(_KSJavaStubEnter());  // the reaper releases what was queued
}

}  // namespace
