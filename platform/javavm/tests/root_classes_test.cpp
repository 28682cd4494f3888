// The bridge's Java root classes as native code meets them: the object slot
// a long read by field ID, the wrapper constructor (boolean, long), the
// retain table keyed by the object itself, the finalizer giving up only a
// slot that holds something, and the exception class's accessors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaObjectSlot.h"
#include "platform/javavm/JavaStrings.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

class JavaVMRootClasses : public javavmtest::MachineTest {
 protected:
  jobject wrapper(uintptr_t address) {
    jobject made =
        javavm::execute_java_constructor(javavm::privileged, nullptr, findClass("brisen/amberlin/keelson/KSObject"),
                                         "(ZJ)V", JNI_FALSE, static_cast<jlong>(address));
    EXPECT_NE(made, nullptr) << takeException();
    return made;
  }

  std::string text(jobject string) {
    char buffer[4096];
    return javavm::javaString2CString(static_cast<jstring>(string), buffer, sizeof buffer);
  }
};

TEST_F(JavaVMRootClasses, TheObjectSlotHoldsAWholeAddress) {
  // An address above 32 bits, as this platform's are.
  const uintptr_t address = (uintptr_t{1} << 40) + 0x1238;
  jobject object = wrapper(address);
  EXPECT_EQ(javavm::objectSlot(env, object), address);
  EXPECT_TRUE(javavm::setObjectSlot(env, object, 0x7ffe00001000));
  EXPECT_EQ(javavm::objectSlot(env, object), 0x7ffe00001000u);
  // The slot is the class's first field.
  jclass root = findClass("brisen/amberlin/keelson/KSObject");
  jobjectArray fields = static_cast<jobjectArray>(checked(env->CallObjectMethod(
      root, env->GetMethodID(findClass("java/lang/Class"), "getDeclaredFields", "()[Ljava/lang/reflect/Field;"))));
  jobject first = env->GetObjectArrayElement(fields, 0);
  EXPECT_EQ(text(checked(env->CallObjectMethod(
                first, env->GetMethodID(env->GetObjectClass(first), "getName", "()Ljava/lang/String;")))),
            "objectSlot");
  // Objects that are no KSObject have no slot.
  jstring other = env->NewStringUTF("not a wrapper");
  EXPECT_EQ(javavm::objectSlot(env, other), 0u);
  EXPECT_FALSE(javavm::setObjectSlot(env, other, 1));
  EXPECT_EQ(javavm::objectSlot(env, nullptr), 0u);
  EXPECT_FALSE(javavm::setObjectSlot(env, nullptr, 1));
}

TEST_F(JavaVMRootClasses, TheRetainTableKeysTheObjectByIdentity) {
  jclass runtime = findClass("brisen/amberlin/keelson/KSRuntime");
  auto retained = [&](jobject object) {
    return javavm::execute_java_static_method(env, runtime, "objectIsRetained", "(Ljava/lang/Object;)Z", object) != 0;
  };
  auto call = [&](const char* name, jobject object) {
    javavm::execute_java_static_method(env, runtime, name, "(Ljava/lang/Object;)V", object);
  };
  // Two strings equal() to each other are two objects.
  jstring one = env->NewStringUTF("same text");
  jstring two = env->NewStringUTF("same text");
  ASSERT_FALSE(env->IsSameObject(one, two));
  call("retainObject", one);
  EXPECT_TRUE(retained(one));
  EXPECT_FALSE(retained(two));
  // Pinning twice is pinning once.
  call("retainObject", one);
  call("releaseObject", one);
  EXPECT_FALSE(retained(one));
  call("releaseObject", two);
  call("retainObject", nullptr);
  EXPECT_FALSE(retained(nullptr));
}

std::atomic<int> nukedEmpty{0};
std::atomic<bool> nukedOurs{false};

// Stands for the bridge's native, not built yet: records
// which slots the finalizer gave up (other tests' wrappers may be among
// them, with slots of their own; none may be 0).
void JNICALL recordNuke(JNIEnv* env, jobject self) {
  uintptr_t slot = javavm::objectSlot(env, self);
  if (slot == 0) nukedEmpty++;
  if (slot == 0x5150) nukedOurs = true;
}

TEST_F(JavaVMRootClasses, TheFinalizerGivesUpOnlyASlotThatHoldsAnObject) {
  jclass root = findClass("brisen/amberlin/keelson/KSObject");
  JNINativeMethod natives[] = {
      {const_cast<char*>("nukeObrtObject"), const_cast<char*>("()V"), reinterpret_cast<void*>(&recordNuke)}};
  ASSERT_EQ(env->RegisterNatives(root, natives, 1), JNI_OK);
  ASSERT_EQ(env->PushLocalFrame(8), JNI_OK);
  for (int i = 0; i < 20; i++) wrapper(0);
  wrapper(0x5150);
  for (int i = 0; i < 20; i++) wrapper(0);
  env->PopLocalFrame(nullptr);
  jclass system = findClass("java/lang/System");
  jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
  jmethodID finalization = env->GetStaticMethodID(system, "runFinalization", "()V");
  for (int round = 0; round < 50 && !nukedOurs.load(); round++) {
    env->CallStaticVoidMethod(system, gc);
    checked();
    env->CallStaticVoidMethod(system, finalization);
    checked();
  }
  EXPECT_TRUE(nukedOurs.load());
  EXPECT_EQ(nukedEmpty.load(), 0);
  EXPECT_EQ(env->UnregisterNatives(root), JNI_OK);
}

TEST_F(JavaVMRootClasses, AnExceptionCarriesItsNameUserInfoAndStackTrace) {
  jclass exception = findClass("brisen/amberlin/keelson/KSException");
  jobject info = env->NewStringUTF("the user info");
  jobject thrown = javavm::execute_java_constructor(
      env, nullptr, exception, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;)V",
      env->NewStringUTF("KSInvalidArgumentException"), env->NewStringUTF("a reason"), info);
  ASSERT_NE(thrown, nullptr) << takeException();
  EXPECT_EQ(text(checked(env->CallObjectMethod(thrown, env->GetMethodID(exception, "name", "()Ljava/lang/String;")))),
            "KSInvalidArgumentException");
  EXPECT_TRUE(env->IsSameObject(
      checked(env->CallObjectMethod(thrown, env->GetMethodID(exception, "userInfo", "()Ljava/lang/Object;"))), info));
  std::string trace = text(reinterpret_cast<jobject>(javavm::execute_java_static_method(
      env, exception, "getStackTrace", "(Ljava/lang/Throwable;)Ljava/lang/String;", thrown)));
  EXPECT_EQ(trace.rfind("brisen.amberlin.keelson.KSException: a reason\n", 0), 0u) << trace;
  EXPECT_TRUE(env->IsAssignableFrom(exception, findClass("java/lang/Throwable")));
}

TEST_F(JavaVMRootClasses, ThePrivateClassesHaveWhatTheBridgeLooksUp) {
  const struct {
    const char* cls;
    const char* name;
    const char* signature;
  } statics[] = {
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "getDeclaredFields",
       "(Ljava/lang/Class;)[Ljava/lang/reflect/Field;"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "getDeclaredMethods",
       "(Ljava/lang/Class;)[Ljava/lang/reflect/Method;"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "getDeclaredConstructors",
       "(Ljava/lang/Class;)[Ljava/lang/reflect/Constructor;"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "getMethodParameterTypes",
       "(Ljava/lang/reflect/Method;)[Ljava/lang/Class;"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "getConstructorParameterTypes",
       "(Ljava/lang/reflect/Constructor;)[Ljava/lang/Class;"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "thankYouIamDoneWithTheReflectionGoopNow", "()V"},
      {"brisen/amberlin/keelson/_private/KSVMBugWorkarounds", "referenceString", "(Ljava/lang/String;)V"},
      {"brisen/amberlin/keelson/_private/KSJavaDebugInfo", "forceIsJavaDebugOn", "()V"},
  };
  for (const auto& one : statics) {
    javavm::Method method;
    EXPECT_TRUE(javavm::lookupMethod(env, findClass(one.cls), one.name, one.signature, true, &method))
        << one.cls << "." << one.name << ": " << takeException();
  }
  jclass debug = findClass("brisen/amberlin/keelson/_private/KSJavaDebugInfo");
  EXPECT_EQ(javavm::execute_java_static_method(env, debug, "isJavaDebugOn", "()Z"), 0u);
  javavm::execute_java_static_method(env, debug, "forceIsJavaDebugOn", "()V");
  EXPECT_EQ(javavm::execute_java_static_method(env, debug, "isJavaDebugOn", "()Z"), 1u);

  // A runtime selector name travels in the selector's name field.
  jclass obrtSelector = findClass("brisen/amberlin/keelson/_private/KSObrtSelector");
  jobject selector = javavm::execute_java_constructor(env, nullptr, obrtSelector, "(Ljava/lang/String;)V",
                                                      env->NewStringUTF("takeValue:forKey:"));
  ASSERT_NE(selector, nullptr) << takeException();
  jclass selectorClass = findClass("brisen/amberlin/keelson/KSSelector");
  EXPECT_TRUE(env->IsInstanceOf(selector, selectorClass));
  EXPECT_EQ(
      text(checked(env->CallObjectMethod(selector, env->GetMethodID(selectorClass, "name", "()Ljava/lang/String;")))),
      "takeValue:forKey:");
}

}  // namespace
