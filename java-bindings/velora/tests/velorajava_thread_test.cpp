// The application's set-up for multithreaded collection, under
// ThreadSanitizer: request threads make and use runtime objects whose Java
// wrappers they drop while the collector and the finalizer run; every
// release must still run on the reaper (the thread that started the
// bridge), never on the finalizer's thread while a request thread may be
// using the object, and in a pool of its own.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "java-bindings/velora/tests/velorajava_test_support.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "runtime/obrt_thread.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleMemory.h"
#include "trestle/TrestleObjects.h"

// A runtime object whose dealloc notes the thread it runs on.
struct VJRequestObject : KSObject {
  KS_CLASS_FACE(VJRequestObject)
};

namespace {

using velorajavatest::classNamed;

std::mutex deathsLock;
std::vector<cthread_t> deathThreads;

void dealloc(VJRequestObject* self, SEL) {
  {
    std::lock_guard<std::mutex> hold(deathsLock);
    deathThreads.push_back(cthread_self());
  }
  ks::sendSuper<void>(&VJRequestObject::_obrt_class, self, ks::sel<"dealloc">());
}

size_t deaths() {
  std::lock_guard<std::mutex> hold(deathsLock);
  return deathThreads.size();
}

class AppThreads : public velorajavatest::Core {};

TEST_F(AppThreads, AfterTheSetUpFinalizedWrappersAreReleasedOnTheReaperOnly) {
  load();
  ASSERT_EQ(cthread_self(), _BRIDGEReaperThread) << "the test must run on the reaper";
  // The process's application (kept to its end, as a program keeps it),
  // listening, if ever, on 127.0.0.1 at a port of the system's choice.
  id base = classNamed("VLApplication");
  id zero = ks::send<id>(classNamed("KSNumber"), ks::sel<"numberWithInt:">(), 0);
  ks::send<void>(base, ks::sel<"setPort:">(), zero);
  ks::send<void>(base, ks::sel<"setWorkerThreadCount:">(), zero);
  id app = ks::send<id>(ks::send<id>(base, ks::sel<"alloc">()), ks::sel<"init">());
  ASSERT_NE(app, nullptr);
  ks::send<void>(app, ks::sel<"_setupJavaForMultithreadedGarbageCollection">());
  EXPECT_GE(__atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE), 1)
      << "the set-up withdrew thread-safe finalization";
  EXPECT_TRUE(__atomic_load_n(&BRIDGEUseAutoreleasePoolInThreadSafeFinalization, __ATOMIC_ACQUIRE));

  KSJavaVirtualMachine* vm = trestletest::machine();
  ASSERT_NE(vm, nullptr);
  constexpr int threads = 4;
  constexpr int perThread = 150;
  std::atomic<int> wrong{0};
  std::atomic<int> finished{0};
  jclass system = static_cast<jclass>(env->NewGlobalRef(env->FindClass("java/lang/System")));
  jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
  jmethodID runFinalization = env->GetStaticMethodID(system, "runFinalization", "()V");
  auto collect = [&] {
    env->CallStaticVoidMethod(system, gc);
    if (env->ExceptionCheck()) env->ExceptionDescribe(), env->ExceptionClear(), ++wrong;
    env->CallStaticVoidMethod(system, runFinalization);
    if (env->ExceptionCheck()) env->ExceptionDescribe(), env->ExceptionClear(), ++wrong;
    // Where the reaper empties the row: its exit from a native, and the
    // application's timer's purge.
    _KSJavaStubExit(_KSJavaStubEnter());
  };
  onThreads(
      threads,
      [&](int) {
        if (!vm->attachCurrentThread()) {
          ++wrong;
          ++finished;
          return;
        }
        JNIEnv* threadEnv = javavm::EE();
        for (int i = 0; i < perThread; ++i) {
          ks::AutoreleasePool pool;
          threadEnv->PushLocalFrame(8);
          id object = ks::toId(VJRequestObject::class_()->alloc()->init());
          jobject wrapper = KSIdToJavaHandle(object);  // the Java side's reference
          if (!wrapper || KSJavaHandleToId(wrapper) != object) ++wrong;
          // The request's own use, then only Java holds the object.
          ks::rootFace(object)->retain();
          ks::rootFace(object)->release();
          ks::rootFace(object)->release();
          threadEnv->PopLocalFrame(nullptr);
        }
        vm->detachCurrentThread();
        ++finished;
      },
      [&] {
        while (finished.load() < threads) {
          collect();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
  // Bounded: every wrapper collected and every object released, or fail.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (deaths() < size_t(threads * perThread) && std::chrono::steady_clock::now() < deadline) {
    collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  env->DeleteGlobalRef(system);
  EXPECT_EQ(wrong.load(), 0);
  std::lock_guard<std::mutex> hold(deathsLock);
  EXPECT_EQ(deathThreads.size(), size_t(threads * perThread));
  size_t elsewhere = 0;
  for (cthread_t thread : deathThreads) elsewhere += thread != _BRIDGEReaperThread;
  EXPECT_EQ(elsewhere, 0u) << "released off the reaper";
}

}  // namespace

KS_CLASS_DEFINITION(VJRequestObject, KSObject);
KS_REGISTER_CLASS(VJRequestObject, {ks::method<dealloc>("dealloc")}, {});
