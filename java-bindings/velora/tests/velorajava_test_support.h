// What the web binding's tests share: the library's path, sends to runtime
// classes found by name (the test program links the bridge only, so
// Velora's classes exist only once Java has loaded the library), and the
// fixture on the bridge's machine that loads the library the Java way.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "keelson/objects/KSLogText.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/tests/TrestleFixture.h"

namespace velorajavatest {

inline std::string executables() { return std::string(TARVO_TEST_BUILD_DIR) + "/Executables/"; }
inline std::string libraryPath() { return executables() + "libVeloraJava.so"; }

inline KSString* S(const std::string& text) { return ks::stringFromText(text); }

// The class object of a runtime class that must exist.
inline id classNamed(const char* name) {
  Class cls = obrt_lookUpClass(name);
  EXPECT_NE(cls, nullptr) << name;
  return ks::classAsObject(cls);
}

inline std::string text(JNIEnv* env, jstring string) {
  if (!string) return "";
  const char* chars = env->GetStringUTFChars(string, nullptr);
  std::string copy(chars);
  env->ReleaseStringUTFChars(string, chars);
  return copy;
}

class Core : public trestletest::BridgeTest {
 protected:
  // Loads the library the Java way, through the first class touched.
  void load() { ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/velora/VLApplication"), nullptr); }
  jclass driver() { return JAVAFindClass(env, "velorajavatest/VeloraDriver"); }
  // A static method of the driver answering a string, with no argument or one.
  jstring call(const char* method, const char* signature = "()Ljava/lang/String;", jobject argument = nullptr) {
    jclass cls = driver();
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(cls, method, signature);
    EXPECT_NE(id, nullptr) << method;
    if (!id) return nullptr;
    auto answer = static_cast<jstring>(argument ? env->CallStaticObjectMethod(cls, id, argument)
                                                : env->CallStaticObjectMethod(cls, id));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      ADD_FAILURE() << method << " threw";
      return nullptr;
    }
    return answer;
  }
  // Checks the driver's count line: every case passed, and some ran.
  void expectPasses(jstring answer) {
    ASSERT_NE(answer, nullptr);
    std::string all = text(env, answer);
    std::printf("%s\n", all.c_str());
    std::string first = all.substr(0, all.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
};

}  // namespace velorajavatest
