// Exceptions across the bridge: a Java throwable raised in the runtime as a
// KSJavaException and posted back as the very same throwable, a runtime
// exception reaching Java as the bridge's KSException and coming back with
// its name, the texts of a throwable without a message, the fallback when
// conversion fails, and the archive that carries no throwable.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaException.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

// The test natives: what the runtime catches goes back to Java.
void JNICALL crossAndBack(JNIEnv* env, jclass cls) {
  ks::AutoreleasePool pool;
  KS_DURING
    const javavm::Method* thrower = _JAVAMethodLookup(env, cls, "throwThrown", "()V", NO, YES);
    __JAVAMethodInvoke(env, cls, thrower, YES, YES, nullptr, nullptr);
  KS_HANDLER
    _KSRaiseExceptionInJava(env, localException);
  KS_ENDHANDLER
}

void JNICALL raiseFromRuntime(JNIEnv* env, jclass, jstring name) {
  ks::AutoreleasePool pool;
  KS_DURING
    KSException::class_()
        ->exceptionWithName_reason_userInfo(_JavaStringToKSString(name), ks::stringFromText("raised in the runtime"),
                                            ks::stringFromText("the user info"))
        ->raise();
  KS_HANDLER
    _KSRaiseExceptionInJava(env, localException);
  KS_ENDHANDLER
}

class JavaExceptions : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    static bool bound = false;
    if (bound || !env) return;
    JNINativeMethod natives[] = {
        {const_cast<char*>("crossAndBack"), const_cast<char*>("()V"), reinterpret_cast<void*>(&crossAndBack)},
        {const_cast<char*>("raiseFromRuntime"), const_cast<char*>("(Ljava/lang/String;)V"),
         reinterpret_cast<void*>(&raiseFromRuntime)},
    };
    ASSERT_EQ(env->RegisterNatives(callsClass(), natives, 2), JNI_OK);
    bound = true;
  }

  // The KSJavaException that calling the static method raises.
  KSJavaException* raisedBy(const char* name, const char* signature, javavm::Word* words = nullptr) {
    jclass cls = callsClass();
    const javavm::Method* method = _JAVAMethodLookup(env, cls, name, signature, NO, YES);
    EXPECT_NE(method, nullptr) << name;
    KSException* caught = nullptr;
    raised([&] { __JAVAMethodInvoke(env, cls, method, YES, YES, words, nullptr); }, &caught);
    EXPECT_FALSE(env->ExceptionCheck()) << "converted exceptions are cleared";
    return ks::asIfInstance<KSJavaException>(caught);
  }

  jobject staticField(const char* name, const char* signature) {
    jfieldID field = env->GetStaticFieldID(callsClass(), name, signature);
    return env->GetStaticObjectField(callsClass(), field);
  }
};

TEST_F(JavaExceptions, AJavaThrowableCrossesIntoTheRuntimeAndBackUnchanged) {
  KSJavaException* exception = raisedBy("throwThrown", "()V");
  ASSERT_NE(exception, nullptr);
  EXPECT_STREQ(exception->name()->UTF8String(), "java/lang/IllegalStateException");
  EXPECT_STREQ(exception->reason_->UTF8String(), "thrown in Java");
  EXPECT_TRUE(env->IsSameObject(exception->javaException(), staticField("thrown", "Ljava/lang/IllegalStateException;")));
  EXPECT_TRUE(KSJavaObjectIsRetained(exception->javaException())) << "held in the retain table while kept";
  std::string reason = exception->reason()->UTF8String();
  EXPECT_EQ(reason.rfind("thrown in Java\nStack Trace:\n", 0), 0u) << reason;
  EXPECT_NE(reason.find("at trestletest.Calls.<clinit>"), std::string::npos) << reason;

  jthrowable back = _KSExceptionToJavaException(exception);
  EXPECT_TRUE(env->IsSameObject(back, exception->javaException()));

  // The whole road: Java throws, the runtime catches and posts, Java catches.
  const javavm::Method* roundTrip = _JAVAMethodLookup(env, callsClass(), "roundTripKeepsThrowable", "()Z", NO, YES);
  EXPECT_EQ(__JAVAMethodInvoke(env, callsClass(), roundTrip, YES, YES, nullptr, nullptr) & 0xff, 1u);
}

TEST_F(JavaExceptions, ARuntimeExceptionReachesJavaAsTheBridgesExceptionAndComesBackByName) {
  jstring name = _KSStringToJavaString(ks::stringFromText("TestRuntimeException"));
  javavm::Word words[] = {reinterpret_cast<javavm::Word>(name)};
  const javavm::Method* nameOf =
      _JAVAMethodLookup(env, callsClass(), "nameOfRuntimeRaise", "(Ljava/lang/String;)Ljava/lang/String;", NO, YES);
  auto seen = reinterpret_cast<jstring>(__JAVAMethodInvoke(env, callsClass(), nameOf, YES, YES, words, nullptr));
  ASSERT_NE(seen, nullptr) << "Java caught no brisen.amberlin.keelson.KSException";
  EXPECT_STREQ(_JavaStringToKSString(seen)->UTF8String(), "TestRuntimeException");

  KSJavaException* back = raisedBy("raiseFromRuntime", "(Ljava/lang/String;)V", words);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->name()->UTF8String(), "TestRuntimeException");
  EXPECT_STREQ(back->reason_->UTF8String(), "raised in the runtime");
  auto* info = ks::asIfInstance<KSString>(back->userInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->UTF8String(), "the user info");
  EXPECT_TRUE(env->IsInstanceOf(back->javaException(), JAVAFindClass(env, "brisen/amberlin/keelson/KSException")));
}

TEST_F(JavaExceptions, AThrowableWithoutAMessageHasTheMissingReasonText) {
  KSJavaException* exception = raisedBy("failWithoutMessage", "()V");
  ASSERT_NE(exception, nullptr);
  std::string reason = exception->reason()->UTF8String();
  EXPECT_EQ(reason.rfind("No reason provided.\nStack Trace:\njava.lang.IllegalStateException", 0), 0u) << reason;
  std::string description = exception->description()->UTF8String();
  EXPECT_EQ(description.rfind("java/lang/IllegalStateException\nStack Trace:\n", 0), 0u) << description;

  javavm::Word message[] = {
      reinterpret_cast<javavm::Word>(_KSStringToJavaString(ks::stringFromText("went wrong")))};
  KSJavaException* withMessage = raisedBy("fail", "(Ljava/lang/String;)V", message);
  ASSERT_NE(withMessage, nullptr);
  std::string text = withMessage->description()->UTF8String();
  EXPECT_EQ(text.rfind("java/lang/IllegalStateException: went wrong\nStack Trace:\n", 0), 0u) << text;
}

TEST_F(JavaExceptions, WithoutAThrowableTheTextsSayNotAvailableAndTheArchiveCarriesNone) {
  auto* plain = KSAutorelease(KSJavaException::class_()->alloc()->initWithName_reason_userInfo_javaException(
      ks::stringFromText("Plain"), ks::stringFromText(""), nil, nullptr));
  EXPECT_STREQ(plain->stackTrace()->UTF8String(), "Not available.");
  EXPECT_STREQ(plain->reason()->UTF8String(), "No reason provided.\nStack Trace:\nNot available.");

  KSJavaException* carrying = raisedBy("throwThrown", "()V");
  ASSERT_NE(carrying, nullptr);
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(carrying);
  ASSERT_NE(archive, nullptr);
  auto* decoded = ks::asIfInstance<KSJavaException>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(decoded, nullptr);
  EXPECT_STREQ(decoded->name()->UTF8String(), "java/lang/IllegalStateException");
  EXPECT_STREQ(decoded->reason_->UTF8String(), "thrown in Java");
  EXPECT_EQ(decoded->javaException(), nullptr);

  // Without its throwable it goes to Java wrapped, after a complaint.
  LogCapture log;
  jthrowable wrapped = _KSExceptionToJavaException(decoded);
  EXPECT_TRUE(env->IsInstanceOf(wrapped, JAVAFindClass(env, "brisen/amberlin/keelson/KSException")));
  EXPECT_EQ(log.count("lost the Java exception of class java/lang/IllegalStateException"), 1u);
}

TEST_F(JavaExceptions, AnExceptionThatCannotConvertReachesJavaAsUnknownError) {
  // A user info whose class is mapped to a Java class the machine lacks:
  // its wrapper cannot be made.
  KSData* data = KSData::class_()->dataWithBytes_length("odd", 3);
  Class dataClass = ks::rootFace(data)->isa;
  if (!_BRIDGEJavaInfoForObrtClass(dataClass, YES)) KSSetJavaClassForObrtClass("trestletest/NotOnTheClassPath", dataClass);
  KSException* odd = KSException::class_()->exceptionWithName_reason_userInfo(
      ks::stringFromText("Odd"), ks::stringFromText("odd"), reinterpret_cast<KSDictionary*>(data));
  LogCapture log;
  _KSRaiseExceptionInJava(env, odd);
  jthrowable pending = env->ExceptionOccurred();
  env->ExceptionClear();
  ASSERT_NE(pending, nullptr);
  EXPECT_TRUE(env->IsInstanceOf(pending, JAVAFindClass(env, "java/lang/UnknownError")));
  EXPECT_EQ(log.count("Exception occurred while attempting to convert an Obrt exception to a Java exception."), 1u);
  EXPECT_EQ(_KSExceptionToJavaException(nullptr), nullptr);
  EXPECT_EQ(_JavaExceptionToKSException(nullptr), nullptr);
}

}  // namespace
