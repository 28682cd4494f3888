// Tests of the control layer's multithreaded switch and its spin locks. The
// switch never goes back, so each case that needs a single-threaded start
// runs in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVNull.h"

namespace global_locks_test {

struct SwitchProbe : KSObject {
  KS_CLASS_FACE(SwitchProbe)
};

namespace {

struct LockState {
  BOOL multithreaded;
  OVSpinLock *kvc, *retain, *statics, *faulting;
  id objectStore, faultingRecursive;
  BOOL debugLocking;
};

LockState current() {
  return {_OVFIsMultithreaded, _OVKVCLock,          _OVGlobalRetainLock,      _OVGlobalStaticLock,
          _OVFaultingQuickLock, _OVGlobalObjectStoreLock, _OVFaultingRecursiveLock, _OVDebugLocking};
}

// Starts a thread through KSThread and waits until its body has run.
std::atomic<bool> threadRan{false};
void markRan(id, SEL, id) { threadRan.store(true); }

void startOneThread() {
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"markRan:">(),
                                                                SwitchProbe::class_()->new_()->autorelease(), nil);
  while (!threadRan.load()) std::this_thread::yield();
}

enum class Start { InitThenThread, ThreadThenInit, InitThenThreadWithDebugDefault };

struct SwitchCase {
  const char* name;
  Start start;
  BOOL debugLocking;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class MultiThreadSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MultiThreadSwitch, LocksAreNullUntilTheSwitchThenMadeOnce) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  const SwitchCase& c = GetParam();
  ASSERT_FALSE(KSThread::class_()->isMultiThreaded()) << "this case needs a process of its own";
  if (c.start == Start::InitThenThreadWithDebugDefault)
    KSUserDefaults::class_()->standardUserDefaults()->registerDefaults(
        KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"YES">(), ks::str<"OVLockingDebugEnabled">()));

  if (c.start != Start::ThreadThenInit) {
    _OVInitGlobalRetainLock();
    _OVInitGlobalRetainLock();
  }
  LockState before = current();
  EXPECT_FALSE(before.multithreaded);
  EXPECT_EQ(before.kvc, nullptr);
  EXPECT_EQ(before.retain, nullptr);
  EXPECT_EQ(before.statics, nullptr);
  EXPECT_EQ(before.faulting, nullptr);
  EXPECT_EQ(before.objectStore, nil);
  EXPECT_FALSE(before.debugLocking);

  startOneThread();
  if (c.start == Start::ThreadThenInit) {
    EXPECT_EQ(current().kvc, nullptr) << "nobody asked for the switch yet";
    _OVInitGlobalRetainLock();
  }
  LockState after = current();
  EXPECT_TRUE(after.multithreaded);
  std::vector<OVSpinLock*> spins{after.kvc, after.retain, after.statics, after.faulting};
  for (size_t i = 0; i < spins.size(); i++) {
    ASSERT_NE(spins[i], nullptr) << "spin lock " << i;
    EXPECT_EQ(*spins[i], 0u) << "made free";
    for (size_t j = 0; j < i; j++) EXPECT_NE(spins[i], spins[j]);
  }
  ASSERT_NE(after.objectStore, nil);
  EXPECT_TRUE(ks::rootFace(after.objectStore)->isKindOfClass(KSRecursiveLock::class_()));
  EXPECT_EQ(after.faultingRecursive, nil) << "never made by this layer";
  EXPECT_EQ(after.debugLocking, c.debugLocking);

  // The notification again, the class method sent directly, and the set-up
  // once more: nothing is made a second time.
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object(KSWillBecomeMultiThreadedNotification,
                                                                               nil);
  OVNull::class_()->_ovNowMultiThreaded(nullptr);
  _OVInitGlobalRetainLock();
  LockState again = current();
  EXPECT_EQ(again.kvc, after.kvc);
  EXPECT_EQ(again.retain, after.retain);
  EXPECT_EQ(again.statics, after.statics);
  EXPECT_EQ(again.faulting, after.faulting);
  EXPECT_EQ(again.objectStore, after.objectStore);
}

INSTANTIATE_TEST_SUITE_P(Starts, MultiThreadSwitch,
                         ::testing::Values(SwitchCase{"InitThenThread", Start::InitThenThread, NO},
                                           SwitchCase{"ThreadThenInit", Start::ThreadThenInit, NO},
                                           SwitchCase{"DebugDefault", Start::InitThenThreadWithDebugDefault, YES}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four threads add to one counter under a spin lock; a lost update shows as
// a short total. The lock yields after a short spin, so two cores suffice.
TEST(SpinLockThreads, MutualExclusionUnderContention) {
  OVSpinLock word = 0, *lock = &word;
  uint64_t counter = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; i++) {
        ov::HeldSpinLock held(lock);
        uint64_t seen = counter;
        if (i % 512 == 0) std::this_thread::yield();  // a holder descheduled mid-section
        counter = seen + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
  EXPECT_EQ(*lock, 0u);
}

TEST(SpinLock, NullLockHoldsNothing) {
  ov::HeldSpinLock held(nullptr);  // must neither crash nor block
  OVSpinLock word = 1, *lock = &word;
  ov::releaseSpinLock(lock);
  EXPECT_EQ(*lock, 0u);
  {
    ov::HeldSpinLock inner(lock);
    EXPECT_EQ(*lock, 1u);
  }
  EXPECT_EQ(*lock, 0u);
}

}  // namespace

KS_CLASS_DEFINITION(SwitchProbe, KSObject);
KS_REGISTER_CLASS(SwitchProbe, {ks::method<markRan>("markRan:")});

}  // namespace global_locks_test
