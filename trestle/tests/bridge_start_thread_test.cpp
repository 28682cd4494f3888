// Threads and the machine: racing first calls get one machine, and a
// runtime thread attaches, calls Java and detaches.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSThread.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/KSJavaVirtualMachine.h"
#include "trestle/TrestleCalls.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

TEST(BridgeStartThreads, RacingFirstCallsGetOneMachineAndAThreadAttachesCallsAndDetaches) {
  trestletest::prepareStart();
  std::mutex lock;
  std::vector<KSJavaVirtualMachine*> answers;
  onThreads(4, [&](int) {
    ks::AutoreleasePool pool;
    KSJavaVirtualMachine* vm = KSJavaVirtualMachine::class_()->defaultVirtualMachine();
    std::lock_guard<std::mutex> hold(lock);
    answers.push_back(vm);
  });
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_NE(answers[0], nullptr);
  for (KSJavaVirtualMachine* vm : answers) EXPECT_EQ(vm, answers[0]);

  KSJavaVirtualMachine* vm = answers[0];
  std::atomic<bool> attachedBefore{true}, attached{false}, detachedAfter{false}, isRuntimeThread{false};
  std::atomic<long> answer{0};
  onNewThread([&] {
    ks::AutoreleasePool pool;
    isRuntimeThread = KSThread::class_()->currentThread() != nullptr;
    attachedBefore = javavm::EE() != nullptr;
    attached = vm->attachCurrentThread() && javavm::EE() != nullptr;
    if (JNIEnv* env = javavm::EE()) {
      env->PushLocalFrame(16);
      jclass calls = JAVAFindClass(env, "trestletest/Calls");
      const javavm::Method* plusOne = _JAVAMethodLookup(env, calls, "staticPlusOne", "(I)I", NO, YES);
      javavm::Word words[] = {41};
      if (plusOne) answer = static_cast<long>(__JAVAMethodInvoke(env, calls, plusOne, YES, YES, words, nullptr));
      env->PopLocalFrame(nullptr);
    }
    detachedAfter = vm->detachCurrentThread() && javavm::EE() == nullptr;
  });
  EXPECT_TRUE(isRuntimeThread);
  EXPECT_FALSE(attachedBefore);
  EXPECT_TRUE(attached);
  EXPECT_EQ(answer.load(), 42);
  EXPECT_TRUE(detachedAfter);
}

}  // namespace
