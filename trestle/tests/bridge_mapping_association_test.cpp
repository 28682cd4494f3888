// The association tables: both directions found and removed at once, a
// KSObject found by its slot and any other Java object by identity (an
// equal but distinct object is not it), the retain an association adds,
// the raises of a bad association, and tables that keep no Java object
// alive.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

class BridgeMappingAssociations : public trestletest::BridgeTest {
 protected:
  KSObject* newObject() { return KSObject::class_()->alloc()->init(); }
  jobject newRootInstance() {
    jclass root = JAVAFindClass(env, "brisen/amberlin/keelson/KSObject");
    return env->NewObject(root, env->GetMethodID(root, "<init>", "(ZJ)V"), JNI_FALSE, jlong{0});
  }
  jobject newString(const char* text) {
    jclass string = env->FindClass("java/lang/String");
    jstring literal = env->NewStringUTF(text);
    return env->NewObject(string, env->GetMethodID(string, "<init>", "(Ljava/lang/String;)V"), literal);
  }
};

TEST_F(BridgeMappingAssociations, BothDirectionsAreFoundRetainedAndRemovedTogether) {
  struct Case {
    const char* what;
    bool root;  // a KSObject, found by its slot
  };
  for (const Case& c : {Case{"a KSObject", true}, Case{"a plain Java object", false}}) {
    KSObject* object = newObject();
    jobject handle = c.root ? newRootInstance() : newString("associated");
    jobject twin = c.root ? newRootInstance() : newString("associated");  // equal, another object
    ASSERT_NE(handle, nullptr);
    _KSAssociateJavaObject(handle, object);
    EXPECT_EQ(object->retainCount(), 2u) << c.what;
    EXPECT_EQ(KSJavaLookupHandle(handle), ks::toId(object)) << c.what;
    EXPECT_EQ(BRIDGELookupHandle(handle), ks::toId(object)) << c.what;
    EXPECT_EQ(KSJavaLookupHandle(twin), nil) << c.what;
    jobject back = KSJavaLookupId(object);
    EXPECT_TRUE(back && env->IsSameObject(back, handle)) << c.what;
    EXPECT_EQ(_BRIDGEObjectInSlot(handle), c.root ? ks::toId(object) : nil) << c.what;

    KSJavaRemoveMapping(handle, object, YES);
    EXPECT_EQ(object->retainCount(), 1u) << c.what;
    EXPECT_EQ(KSJavaLookupHandle(handle), nil) << c.what;
    EXPECT_EQ(KSJavaLookupId(object), nullptr) << c.what;
    EXPECT_EQ(_BRIDGEObjectInSlot(handle), nil) << c.what;

    // Without a retain, and given up without a release: the slot is
    // cleared and the Java object unpinned.
    _KSAssociateJavaObjectNoRetain(handle, object);
    KSRetainJavaObject(handle);
    EXPECT_EQ(object->retainCount(), 1u) << c.what;
    EXPECT_EQ(KSJavaLookupHandle(handle), ks::toId(object)) << c.what;
    _KSDisassociateJavaObjectNoRelease(handle, object);
    EXPECT_EQ(object->retainCount(), 1u) << c.what;
    EXPECT_EQ(KSJavaLookupHandle(handle), nil) << c.what;
    EXPECT_EQ(KSJavaLookupId(object), nullptr) << c.what;
    EXPECT_FALSE(KSJavaObjectIsRetained(handle)) << c.what;
    EXPECT_EQ(_BRIDGEObjectInSlot(handle), nil) << c.what;
    object->release();
  }
}

TEST_F(BridgeMappingAssociations, MappingAgainReplacesTheEarlierPartner) {
  KSObject* object = newObject();
  jobject first = newString("first"), second = newString("second");
  KSJavaMapObjects(first, object, NO);
  KSJavaMapObjects(second, object, NO);
  EXPECT_EQ(KSJavaLookupHandle(first), nil);
  EXPECT_EQ(KSJavaLookupHandle(second), ks::toId(object));
  // And a handle mapped again leaves its earlier object.
  KSObject* other = newObject();
  KSJavaMapObjects(second, other, NO);
  EXPECT_EQ(KSJavaLookupId(object), nullptr);
  EXPECT_EQ(KSJavaLookupHandle(second), ks::toId(other));
  KSJavaMapObjects(second, object, NO);
  EXPECT_EQ(KSJavaLookupId(other), nullptr);
  other->release();
  EXPECT_TRUE(env->IsSameObject(KSJavaLookupId(object), second));
  KSJavaRemoveMapping(second, object, NO);
  object->release();
}

TEST_F(BridgeMappingAssociations, BadInputAnswersNilOrRaisesItsText) {
  KSObject* object = newObject();
  jobject unmapped = newString("never mapped");
  EXPECT_EQ(KSJavaLookupHandle(nullptr), nil);
  EXPECT_EQ(KSJavaLookupHandle(unmapped), nil);
  EXPECT_EQ(KSJavaLookupHandle(newRootInstance()), nil);
  EXPECT_EQ(KSJavaLookupId(nil), nullptr);
  EXPECT_EQ(KSJavaLookupId(object), nullptr);
  EXPECT_EQ(raised([&] { _KSAssociateJavaObjectNoRetain(nullptr, object); }),
            "KSInternalInconsistencyException: _BRIDGEAssociateJavaObjectNoRetain() called with NULL java handle");
  EXPECT_EQ(raised([&] { _KSAssociateJavaObjectNoRetain(unmapped, nil); }),
            "KSInternalInconsistencyException: _BRIDGEAssociateJavaObjectNoRetain() called with nil Obrt object");
  EXPECT_EQ(KSJavaLookupHandle(unmapped), nil);
  KSJavaRemoveMapping(nullptr, nil, YES);  // nothing to remove, nothing released
  _KSDisassociateJavaObjectNoRelease(unmapped, nil);
  EXPECT_EQ(object->retainCount(), 1u);
  object->release();
}

TEST_F(BridgeMappingAssociations, TheTablesKeepNoJavaObjectAlive) {
  KSObject* object = newObject();
  jclass weakClass = env->FindClass("java/lang/ref/WeakReference");
  jclass system = env->FindClass("java/lang/System");
  jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
  jobject reference = nullptr;
  {
    jobject handle = newString("collected");
    KSJavaMapObjects(handle, object, NO);
    reference = env->NewObject(weakClass, env->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), handle);
    env->DeleteLocalRef(handle);
  }
  jmethodID get = env->GetMethodID(weakClass, "get", "()Ljava/lang/Object;");
  bool collected = false;
  for (int i = 0; i < 50 && !collected; ++i) {
    env->CallStaticVoidMethod(system, gc);
    ASSERT_FALSE(env->ExceptionCheck());
    jobject still = env->CallObjectMethod(reference, get);
    ASSERT_FALSE(env->ExceptionCheck());
    collected = still == nullptr;
    if (still) env->DeleteLocalRef(still);
  }
  EXPECT_TRUE(collected) << "the association kept its Java object from the collector";
  EXPECT_EQ(KSJavaLookupId(object), nullptr);
  KSJavaRemoveMapping(nullptr, object, NO);
  object->release();
}

}  // namespace
