// Plain Java delegates (no KSObject) of the control layer's receivers that
// keep their delegate unretained: archivers, unarchivers and the class
// descriptions' class delegate. Their setter rows keep the delegate's
// proxy, which the Java object's pin in the retain table shows: pinned
// while the receiver holds it, unpinned once it is replaced, cleared or the
// receiver is freed. The Java driver (ovcontroljavatest.KeptDelegateDriver)
// sets the delegate and has the receiver ask it in the next native.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaObject.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

class KeptDelegate : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    trestletest::BridgeTest::SetUp();
    ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVKeyValueArchiver"), nullptr);
  }
  jclass driver() { return JAVAFindClass(env, "ovcontroljavatest/KeptDelegateDriver"); }
  // A new plain delegate, a global reference the test keeps.
  jobject plainDelegate() { return trestletest::newGlobalObject(env, "ovcontroljavatest/PlainArchiveDelegate"); }
  jint asked(jobject delegate) {
    return env->GetIntField(delegate, env->GetFieldID(env->GetObjectClass(delegate), "asked", "I"));
  }
  // The receiver's answer after the driver set the delegate, as text.
  std::string setAndAsk(const char* method, const char* signature, id receiver, jobject delegate) {
    jmethodID run = env->GetStaticMethodID(driver(), method, signature);
    jobject answer = env->CallStaticObjectMethod(driver(), run, KSIdToJavaHandle(receiver), delegate);
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      env->ExceptionClear();
      ADD_FAILURE() << method << " threw";
      return "";
    }
    id value = KSJavaHandleToId(answer);
    return value ? ks::rootFace(value)->description()->UTF8String() : "nil";
  }
  // Frees a receiver that crossed to Java: the Java side's reference goes
  // (as its finalizer would give it up), then the test's own.
  void freeCrossed(id receiver) {
    jobject wrapper = KSJavaLookupId(receiver);
    ASSERT_NE(wrapper, nullptr);
    KSJavaRemoveMapping(wrapper, receiver, YES);
    env->DeleteLocalRef(wrapper);
    KSRelease(receiver);
  }
};

struct Receiver {
  const char* what;
  const char* method;
  const char* signature;
  id (*make)();
  const char* delegateAnswer;  // the receiver's answer through the delegate
  const char* plainAnswer;     // and without one
};

id newArchiver() { return OVKeyValueArchiver::class_()->alloc()->init(); }
id newUnarchiver() {
  KSDictionary* archive =
      KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"plain">(), ks::str<"key">());
  return OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive);
}

const Receiver receivers[] = {
    {"archiver", "setAndArchive", "(Lbrisen/amberlin/ovcontrol/OVKeyValueArchiver;Ljava/lang/Object;)Ljava/lang/Object;",
     newArchiver, "reference", "plain"},
    {"unarchiver", "setAndUnarchive",
     "(Lbrisen/amberlin/ovcontrol/OVKeyValueUnarchiver;Ljava/lang/Object;)Ljava/lang/Object;", newUnarchiver, "object",
     "plain"},
};

// Set and asked at once, replaced, cleared: each proxy lives exactly while
// its receiver holds it, and a cleared receiver asks nobody.
TEST_F(KeptDelegate, APlainDelegateLivesWhileItsReceiverHoldsIt) {
  for (const Receiver& c : receivers) {
    SCOPED_TRACE(c.what);
    id receiver = c.make();
    jobject first = plainDelegate(), second = plainDelegate();
    EXPECT_EQ(setAndAsk(c.method, c.signature, receiver, first), c.delegateAnswer);
    EXPECT_EQ(asked(first), 1);
    EXPECT_TRUE(KSJavaObjectIsRetained(first)) << "the first proxy went while set";
    EXPECT_EQ(setAndAsk(c.method, c.signature, receiver, second), c.delegateAnswer);
    EXPECT_EQ(asked(first), 1);
    EXPECT_EQ(asked(second), 1);
    EXPECT_FALSE(KSJavaObjectIsRetained(first)) << "the replaced proxy was kept";
    EXPECT_TRUE(KSJavaObjectIsRetained(second));
    EXPECT_EQ(setAndAsk(c.method, c.signature, receiver, nullptr), c.plainAnswer);
    EXPECT_EQ(asked(second), 1);
    EXPECT_FALSE(KSJavaObjectIsRetained(second)) << "the cleared proxy was kept";
    freeCrossed(receiver);
    env->DeleteGlobalRef(first);
    env->DeleteGlobalRef(second);
  }
}

// A receiver freed while it holds a plain delegate gives its proxy up.
TEST_F(KeptDelegate, AFreedReceiverReleasesItsDelegate) {
  for (const Receiver& c : receivers) {
    SCOPED_TRACE(c.what);
    id receiver = c.make();
    jobject delegate = plainDelegate();
    EXPECT_EQ(setAndAsk(c.method, c.signature, receiver, delegate), c.delegateAnswer);
    EXPECT_TRUE(KSJavaObjectIsRetained(delegate));
    freeCrossed(receiver);
    EXPECT_FALSE(KSJavaObjectIsRetained(delegate)) << "the freed receiver's proxy was kept";
    env->DeleteGlobalRef(delegate);
  }
}

// A runtime object set through the same row is not retained, as for a
// runtime caller, and replacing a plain delegate with it lets the proxy go.
TEST_F(KeptDelegate, ARuntimeDelegateStaysUnretained) {
  id receiver = newArchiver();
  id runtimeDelegate = KSObject::class_()->alloc()->init();
  jobject plain = plainDelegate();
  const Receiver& c = receivers[0];
  setAndAsk(c.method, c.signature, receiver, plain);
  ASSERT_TRUE(KSJavaObjectIsRetained(plain));
  jobject crossed = KSIdToJavaHandle(runtimeDelegate);
  uint32_t before = ks::rootFace(runtimeDelegate)->retainCount();
  EXPECT_EQ(setAndAsk(c.method, c.signature, receiver, crossed), c.plainAnswer);
  EXPECT_EQ(ks::rootFace(runtimeDelegate)->retainCount(), before) << "the runtime delegate was retained";
  EXPECT_EQ(ks::as<OVKeyValueArchiver>(receiver)->delegate(), runtimeDelegate);
  EXPECT_FALSE(KSJavaObjectIsRetained(plain));
  freeCrossed(receiver);
  env->DeleteGlobalRef(plain);
}

// The class-side row (static) keeps the class delegate, which no object
// frees: replaced or cleared from Java only.
TEST_F(KeptDelegate, TheClassDelegateIsKeptUntilReplaced) {
  jclass cls = JAVAFindClass(env, "brisen/amberlin/ovcontrol/OVClassDescription");
  jmethodID set = env->GetStaticMethodID(cls, "setClassDelegate", "(Ljava/lang/Object;)V");
  jobject first = plainDelegate(), second = plainDelegate();
  env->CallStaticVoidMethod(cls, set, first);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_TRUE(KSJavaObjectIsRetained(first));
  id kept = OVClassDescription::class_()->classDelegate();
  ASSERT_NE(kept, nil);
  EXPECT_TRUE(ks::rootFace(kept)->isKindOfClass(KSJavaObject::class_()));
  env->CallStaticVoidMethod(cls, set, second);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(KSJavaObjectIsRetained(first));
  EXPECT_TRUE(KSJavaObjectIsRetained(second));
  env->CallStaticVoidMethod(cls, set, nullptr);
  ASSERT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(KSJavaObjectIsRetained(second));
  EXPECT_EQ(OVClassDescription::class_()->classDelegate(), nil);
  env->DeleteGlobalRef(first);
  env->DeleteGlobalRef(second);
}

// Java threads setting fresh plain delegates at once, on one shared
// archiver and on archivers of their own, each own one asked at once. A
// delegate set from this thread afterwards (whose setter takes the
// receiver's stripe, which orders it after the threads' sets for the
// sanitizer too) leaves none of the threads' delegates kept; freeing the
// archiver lets the last one go.
class KeptDelegateThreads : public KeptDelegate {};

TEST_F(KeptDelegateThreads, ThreadsSettingDelegatesLeaveOnlyTheLastKept) {
  id shared = newArchiver();
  jmethodID run = env->GetStaticMethodID(driver(), "setFromThreads",
                                         "(Lbrisen/amberlin/ovcontrol/OVKeyValueArchiver;II)[Ljava/lang/Object;");
  constexpr jint threads = 4, rounds = 50;
  auto answer =
      static_cast<jobjectArray>(env->CallStaticObjectMethod(driver(), run, KSIdToJavaHandle(shared), threads, rounds));
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(env->GetArrayLength(answer), threads * rounds + 1);
  auto failures = static_cast<jstring>(env->GetObjectArrayElement(answer, 0));
  const char* chars = env->GetStringUTFChars(failures, nullptr);
  EXPECT_STREQ(chars, "");
  env->ReleaseStringUTFChars(failures, chars);
  jobject last = plainDelegate();
  const Receiver& c = receivers[0];
  EXPECT_EQ(setAndAsk(c.method, c.signature, shared, last), c.delegateAnswer);
  int kept = 0;
  for (jsize i = 1; i < env->GetArrayLength(answer); ++i) {
    jobject each = env->GetObjectArrayElement(answer, i);
    if (KSJavaObjectIsRetained(each)) ++kept;
    env->DeleteLocalRef(each);
  }
  EXPECT_EQ(kept, 0) << "delegates the threads replaced are still kept";
  EXPECT_TRUE(KSJavaObjectIsRetained(last));
  freeCrossed(shared);
  EXPECT_FALSE(KSJavaObjectIsRetained(last));
  env->DeleteGlobalRef(last);
}

}  // namespace
