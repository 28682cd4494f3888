// The machine the bridge's tests share, started on first use through
// KSJavaVirtualMachine (the bridge's jar and the test jar, given through
// the user default KSJavaClassPath) with -Xcheck:jni and a hook counting
// the checker's "WARNING in native method" lines. A case that needs a
// start of its own runs in a child run (javavmtest::runChild).
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <functional>
#include <optional>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "runtime/obrt_types.h"

struct KSException;
struct KSJavaVirtualMachine;

namespace trestletest {

// Called before the machine starts: the checker and the warning hook.
void prepareStart();
// The default machine, started on first call (nil when it did not start).
KSJavaVirtualMachine* machine();

// A test on the shared machine in a local frame and an autorelease pool of
// its own; it fails when it leaves a Java exception pending or the
// checker warned.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  jclass callsClass();

  JNIEnv* env = nullptr;
  std::optional<ks::AutoreleasePool> pool;

 private:
  int warningsBefore = 0;
};

// What body raised: "name: reason" of the runtime exception (its inherited
// reason for a KSJavaException), "" when it raised nothing. The exception
// itself goes to *caught when given (autoreleased in the caller's pool).
std::string raised(const std::function<void()>& body, KSException** caught = nullptr);

// The runtime class of the name (dotted or slashed for a Java class), nil for none.
Class named(const char* name);
// The description of value, "nil" for nil.
std::string describe(id value);
// The text of a Java string in UTF-8, "" for null.
std::string text(JNIEnv* env, jstring string);
// A new object of the Java class of the slashed name, made with its
// no-argument constructor: a global reference the caller keeps and deletes.
jobject newGlobalObject(JNIEnv* env, const char* className);
}  // namespace trestletest
