// The machine the tests share: started on first use from the test jar and
// the bridge's jar, with -Xcheck:jni and a message hook that counts the
// checker's "WARNING in native method" lines. A process can start only
// one machine, so a case that needs its own start runs in a child run of
// this program (runChild).
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace javavmtest {

// The shared machine, started on first call; the calling thread is the
// one that started it or must be attached.
JavaVM* sharedMachine();

// Starts every later machine with the JNI checker on and counts the lines in
// which it warns of a native method's fault (jniWarnings); the bridge's tests
// start their machine with the same watch. Safe to call more than once.
void watchJNIWarnings();

// The checker's warnings seen so far.
int jniWarnings();

// A test on the shared machine, inside a local frame of its own (the main
// thread is attached for good and frees local references only at detach).
// A test fails when it leaves a Java exception pending or the checker
// warned while it ran.
class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The class of that slashed name, asserted to exist.
  jclass findClass(const char* slashedName);
  // The pending exception's class name (dotted) and message, cleared;
  // "" when none was pending.
  std::string takeException();
  // A JNI call's result, checked: a pending exception fails the test (and
  // is cleared). The machine's checker wants every call that may throw
  // checked before the next.
  template <typename T>
  T checked(T result) {
    checked();
    return result;
  }
  void checked() {
    if (env->ExceptionCheck()) ADD_FAILURE() << "unexpected " << takeException();
  }

  JNIEnv* env = nullptr;

 private:
  int warningsBefore = 0;
};

// Runs this program again with only the test `filter` and the given
// variables added to the environment (JAVAVM_CHILD=1 among them), and
// answers whether that test ran and passed; *output gets what it printed.
bool runChild(const std::string& filter, std::vector<std::string> variables, std::string* output);

// Whether this process is such a child run.
bool inChild();

}  // namespace javavmtest
