// Attached threads using the registries and the association tables at
// once: registering new selector names by looking them up, looking up
// class records, converting selectors, numbers and one shared object both
// ways and retaining and releasing that object, while one of them maps new
// classes. Under ThreadSanitizer a registry read or written without its
// lock is a report; the shared object's wrapper must end pinned exactly
// while its count is 2 or more, whichever thread changed the count last.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "keelson/objects/KSObject.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

TEST(BridgeMappingThreads, AttachedThreadsRegisterConvertAndRetainAtOnce) {
  KSJavaVirtualMachine* vm = trestletest::machine();
  ASSERT_NE(vm, nullptr);
  constexpr int rounds = 200;
  std::atomic<int> wrong{0};
  std::atomic<int> ready{0};
  std::atomic<bool> stop{false};
  id sharedObject = ks::toId(KSObject::class_()->alloc()->init());
  ASSERT_EQ(ks::rootFace(sharedObject)->retainCount(), 1u);
  // Only Java holds the shared object when the threads start (its count
  // is 1, the wrapper unpinned), so their retains and releases cross the
  // pin's threshold; a global reference keeps the wrapper from the collector.
  JNIEnv* mainEnv = javavm::EE();
  jobject wrapper = mainEnv->NewGlobalRef(KSIdToJavaHandle(sharedObject));
  ks::rootFace(sharedObject)->release();
  ASSERT_EQ(ks::rootFace(sharedObject)->retainCount(), 1u);
  ASSERT_FALSE(KSJavaObjectIsRetained(wrapper));
  onThreads(4, [&](int thread) {
    ks::AutoreleasePool pool;
    if (!vm->attachCurrentThread()) {
      ++wrong;
      return;
    }
    JNIEnv* env = javavm::EE();
    for (int round = 0; round < rounds; ++round) {
      env->PushLocalFrame(16);
      // Names every thread asks for (one registers them, the others find
      // them) and names of this thread alone.
      std::string shared = "threadShared" + std::to_string(round % 20) + ":with:";
      std::string own = "thread" + std::to_string(thread) + "Own" + std::to_string(round) + ":";
      for (const std::string& text : {shared, own}) {
        const char* name = nullptr;
        if (!KSGetJavaMethodForSelector(sel_registerName(text.c_str()), &name, nullptr) || !name ||
            text.rfind(name, 0) != 0)
          ++wrong;
      }
      std::string javaName = "threadMoved" + std::to_string(thread) + "x" + std::to_string(round);
      SEL made = KSJavaMethodNameToSelector(javaName.c_str(), "(II)V", nullptr);
      if (!made || std::string(sel_getName(made)) != javaName + "::") ++wrong;
      jobject selector = _KSConvertSelToJava(made);
      if (_KSConvertSelFromJava(selector) != made) ++wrong;
      if (!_BRIDGEJavaInfoForObrtClass(obrt_lookUpClass("KSMutableString"), NO)) ++wrong;
      if (!_BRIDGEJavaInfoForJavaClassName("java/lang/String", NO)) ++wrong;
      if (KSLookupJavaMethodName("equals", "(Ljava/lang/Object;)") != sel_registerName("isEqual:")) ++wrong;
      // Numbers and one shared object (its wrapper made by whichever thread
      // comes first) cross both ways.
      jobject number = KSIdToJavaHandle(KSNumber::class_()->numberWithInt(round * 4 + thread));
      id numberBack = KSJavaHandleToId(number);
      if (!numberBack || reinterpret_cast<KSNumber*>(numberBack)->intValue() != round * 4 + thread) ++wrong;
      ks::rootFace(sharedObject)->retain();
      jobject found = KSIdToJavaHandle(sharedObject);
      if (KSJavaHandleToId(found) != sharedObject) ++wrong;
      ks::rootFace(sharedObject)->release();
      if (thread == 0 && round % 50 == 0) {
        std::string typeName = "threadtest/Type" + std::to_string(round);
        BRIDGESetJavaTypeMapping(typeName.c_str(), nullptr, nullptr, 8);
        BRIDGESetObrtTypeStringForJavaClass(typeName.c_str(), "{T=ii}");
      }
      env->PopLocalFrame(nullptr);
    }
    // Then only counting, the others until thread 0 has kept one retain
    // after its own pairs, so that the count crosses 2 in every thread at
    // once to the end.
    ready.fetch_add(1);
    while (ready.load() < 4) std::this_thread::yield();
    if (thread == 0) {
      for (int pair = 0; pair < 2000; ++pair) {
        ks::rootFace(sharedObject)->retain();
        ks::rootFace(sharedObject)->release();
      }
      ks::rootFace(sharedObject)->retain();
      stop = true;
    } else {
      while (!stop.load()) {
        ks::rootFace(sharedObject)->retain();
        ks::rootFace(sharedObject)->release();
      }
    }
    vm->detachCurrentThread();
  });
  EXPECT_EQ(wrong.load(), 0);
  // One wrapper for all, held by Java and by thread 0's last retain.
  mainEnv->PushLocalFrame(4);
  EXPECT_TRUE(mainEnv->IsSameObject(KSJavaLookupId(sharedObject), wrapper));
  mainEnv->PopLocalFrame(nullptr);
  EXPECT_EQ(ks::rootFace(sharedObject)->retainCount(), 2u);
  EXPECT_TRUE(KSJavaObjectIsRetained(wrapper)) << "count 2, the wrapper unpinned";
  ks::rootFace(sharedObject)->release();
  EXPECT_FALSE(KSJavaObjectIsRetained(wrapper)) << "count 1, the wrapper pinned";
  // Its association ends here, and with it the Java side's reference.
  ks::rootFace(sharedObject)->retain();
  KSJavaRemoveMapping(wrapper, sharedObject, YES);
  EXPECT_EQ(ks::rootFace(sharedObject)->retainCount(), 1u);
  ks::rootFace(sharedObject)->release();
  mainEnv->DeleteGlobalRef(wrapper);
}

}  // namespace
