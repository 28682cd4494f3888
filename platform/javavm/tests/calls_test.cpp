// Calls into Java through the older interface's functions: every argument
// kind from words and from variadic arguments, results that must come back
// bit for bit, constructors by signature, and the errors a call can meet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaNativeGuard.h"
#include "platform/javavm/JavaStrings.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

using javavm::Word;

template <typename T>
Word bits(T value) {
  Word word = 0;
  std::memcpy(&word, &value, sizeof value);
  return word;
}

class JavaVMCalls : public javavmtest::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (HasFatalFailure()) return;
    calls = findClass("javavmtest/Calls");
  }

  javavm::Method method(const char* name, const char* signature, bool isStatic) {
    javavm::Method found;
    EXPECT_TRUE(javavm::lookupMethod(env, calls, name, signature, isStatic, &found))
        << name << signature << ": " << takeException();
    return found;
  }

  std::string text(Word word) {
    char buffer[256];
    return javavm::javaString2CString(reinterpret_cast<jstring>(word), buffer, sizeof buffer);
  }

  jclass calls = nullptr;
};

TEST_F(JavaVMCalls, StaticCallsTakeEachKindFromWords) {
  javavm::Method addInts = method("addInts", "(II)I", true);
  Word ints[] = {static_cast<Word>(int64_t{-7}), 50};
  EXPECT_EQ(static_cast<int>(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &addInts, true, ints,
                                                                   nullptr, true)),
            43);

  // A long of 2^40 crosses whole, and its high word comes out too.
  javavm::Method addLongs = method("addLongs", "(JJ)J", true);
  Word longs[] = {Word{1} << 40, 5};
  Word high = 0;
  Word sum = javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &addLongs, true, longs, &high, true);
  EXPECT_EQ(sum, (Word{1} << 40) + 5);
  EXPECT_EQ(high, 256u);

  // A float packed as its 4 bytes, or widened to a double as C passes it.
  javavm::Method halve = method("halve", "(F)F", true);
  Word packed[] = {bits(3.0f)};
  Word widened[] = {bits(3.0)};
  EXPECT_EQ(static_cast<uint32_t>(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &halve, true,
                                                                        packed, nullptr, true)),
            bits(1.5f));
  EXPECT_EQ(static_cast<uint32_t>(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &halve, true,
                                                                        widened, nullptr, false)),
            bits(1.5f));

  // A double comes back bit for bit, the sign of a zero included.
  javavm::Method divide = method("divide", "(DD)D", true);
  for (double x : {1.0, -0.0, 1e-310}) {
    Word doubles[] = {bits(x), bits(3.0)};
    EXPECT_EQ(
        javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &divide, true, doubles, nullptr, true),
        bits(x / 3.0))
        << x;
  }

  javavm::Method describe = method("describe", "(Ljava/lang/Object;)Ljava/lang/String;", true);
  Word object[] = {reinterpret_cast<Word>(env->NewStringUTF("text"))};
  EXPECT_EQ(
      text(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &describe, true, object, nullptr, true)),
      "java.lang.String:text");
}

TEST_F(JavaVMCalls, EveryKindInOneCallByWordsAndByVariadicArguments) {
  const char* signature = "(ZBCSIJFDLjava/lang/Object;)Ljava/lang/String;";
  javavm::Method every = method("every", signature, true);
  EXPECT_EQ(every.parameterKinds, "ZBCSIJFDL");
  EXPECT_EQ(every.resultKind, 'L');
  jstring object = env->NewStringUTF("end");
  const char* expected = "true -2 233 -300 -70000 1099511627776 0.25 -2.5 end";
  Word words[] = {1,
                  static_cast<Word>(int64_t{-2}),
                  233,
                  static_cast<Word>(int64_t{-300}),
                  static_cast<Word>(int64_t{-70000}),
                  Word{1} << 40,
                  bits(0.25f),
                  bits(-2.5),
                  reinterpret_cast<Word>(object)};
  EXPECT_EQ(
      text(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &every, true, words, nullptr, true)),
      expected);
  EXPECT_EQ(text(javavm::execute_java_static_method(env, calls, "every", signature, 1, -2, 233, -300, -70000,
                                                    jlong{1} << 40, 0.25, -2.5, object)),
            expected);
}

TEST_F(JavaVMCalls, AConstructorFoundBySignatureAndInstanceCalls) {
  jobject made =
      javavm::execute_java_constructor(env, nullptr, calls, "(ILjava/lang/String;)V", 6, env->NewStringUTF("six"));
  ASSERT_NE(made, nullptr) << takeException();
  // The privileged form reaches the private constructor.
  jobject privately = javavm::execute_java_constructor(javavm::privileged, nullptr, calls, "(J)V", jlong{4});
  ASSERT_NE(privately, nullptr) << takeException();

  javavm::Method plus = method("plus", "(I)I", false);
  Word one[] = {10};
  EXPECT_EQ(javavm::do_execute_java_method_vararg(env, made, nullptr, nullptr, &plus, false, one, nullptr, true), 16u);
  javavm::Method times = method("times", "(J)J", false);
  Word big[] = {Word{1} << 40};
  EXPECT_EQ(javavm::do_execute_java_method_vararg(env, privately, nullptr, nullptr, &times, false, big, nullptr, true),
            Word{1} << 42);
  javavm::Method fraction = method("fraction", "(D)D", false);
  Word value[] = {bits(1.0)};
  EXPECT_EQ(javavm::do_execute_java_method_vararg(env, made, nullptr, nullptr, &fraction, false, value, nullptr, true),
            bits(1.0 / 6));
  javavm::Method label = method("label", "()Ljava/lang/String;", false);
  EXPECT_EQ(text(javavm::do_execute_java_method_vararg(env, privately, nullptr, nullptr, &label, false, nullptr,
                                                       nullptr, true)),
            "private");

  // No constructor of that signature: null, the error pending.
  EXPECT_EQ(javavm::execute_java_constructor(env, nullptr, calls, "(D)V", 1.0), nullptr);
  EXPECT_EQ(takeException(), "java.lang.NoSuchMethodError: Ljavavmtest/Calls;.<init>(D)V");
}

TEST_F(JavaVMCalls, AJavaExceptionIsLeftPendingToReadAndClear) {
  javavm::execute_java_static_method(env, calls, "fail", "(Ljava/lang/String;)V", env->NewStringUTF("on purpose"));
  ASSERT_TRUE(env->ExceptionCheck());
  EXPECT_EQ(takeException(), "java.lang.IllegalStateException: on purpose");
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JavaVMCalls, BadInputGetsAnErrorAndNothingElse) {
  // A class not on the class path.
  EXPECT_EQ(javavm::FindClass(env, "javavmtest/Missing", true), nullptr);
  EXPECT_EQ(takeException(), "java.lang.NoClassDefFoundError: javavmtest/Missing");
  EXPECT_EQ(javavm::FindClass(env, nullptr, true), nullptr);
  EXPECT_EQ(takeException(), "java.lang.NullPointerException: no class name");

  // A method missing by signature, looked up or called.
  javavm::Method missing;
  EXPECT_FALSE(javavm::lookupMethod(env, calls, "addInts", "(JJ)J", true, &missing));
  EXPECT_EQ(takeException(), "java.lang.NoSuchMethodError: static Ljavavmtest/Calls;.addInts(JJ)J");
  EXPECT_EQ(javavm::execute_java_static_method(env, calls, "addInts", "(DD)D", 1.0, 2.0), 0u);
  EXPECT_EQ(takeException(), "java.lang.NoSuchMethodError: static Ljavavmtest/Calls;.addInts(DD)D");
  // An instance method looked up as static.
  EXPECT_FALSE(javavm::lookupMethod(env, calls, "plus", "(I)I", true, &missing));
  EXPECT_EQ(takeException(), "java.lang.NoSuchMethodError: static Ljavavmtest/Calls;.plus(I)I");

  // Malformed signatures never reach the machine.
  for (const char* signature : {"II)I", "(I", "(Q)V", "(L;)V", "([)V", "(I)", "(I)IX", "(V)V"}) {
    EXPECT_FALSE(javavm::signatureKinds(signature, nullptr, nullptr)) << signature;
    EXPECT_FALSE(javavm::lookupMethod(env, calls, "addInts", signature, true, &missing)) << signature;
    EXPECT_EQ(takeException(), "java.lang.IllegalArgumentException: no class, name or well-formed signature to look up")
        << signature;
  }

  // A static method called as an instance method, and a call without target.
  javavm::Method addInts = method("addInts", "(II)I", true);
  Word two[] = {1, 2};
  EXPECT_EQ(javavm::do_execute_java_method_vararg(env, calls, nullptr, nullptr, &addInts, false, two, nullptr, true),
            0u);
  EXPECT_NE(takeException().find("java.lang.IllegalArgumentException"), std::string::npos);
  EXPECT_EQ(javavm::do_execute_java_method_vararg(env, nullptr, nullptr, nullptr, &addInts, true, two, nullptr, true),
            0u);
  EXPECT_NE(takeException().find("java.lang.IllegalArgumentException"), std::string::npos);
}

// A native that fails in C++: Java called it, so the failure must arrive in
// Java as a pending exception, not unwind through the machine's frames.
jint JNICALL failingNative(JNIEnv* env, jclass, jint value) {
  return javavm::catchIntoJava(env, [&]() -> jint {
    if (value < 0) throw std::runtime_error("negative on purpose");
    if (value == 0) throw 17;
    return value * 2;
  });
}

TEST_F(JavaVMCalls, ACppExceptionUnderAFunctionJavaCalledIsPendingInJava) {
  JNINativeMethod natives[] = {
      {const_cast<char*>("nativeCall"), const_cast<char*>("(I)I"), reinterpret_cast<void*>(&failingNative)}};
  ASSERT_EQ(env->RegisterNatives(calls, natives, 1), JNI_OK);
  EXPECT_EQ(static_cast<int>(javavm::execute_java_static_method(env, calls, "callsNative", "(I)I", 20)), 41);
  EXPECT_EQ(javavm::execute_java_static_method(env, calls, "callsNative", "(I)I", -1), 0u);
  EXPECT_EQ(takeException(), "java.lang.RuntimeException: negative on purpose");
  EXPECT_EQ(javavm::execute_java_static_method(env, calls, "callsNative", "(I)I", 0), 0u);
  EXPECT_EQ(takeException(), "java.lang.RuntimeException: unknown C++ exception");
}

}  // namespace
