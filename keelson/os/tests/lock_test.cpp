// The plain and the recursive lock: taking and giving up, trying, their
// descriptions, exclusion between threads, and the library's global locks
// that exist from the first runtime thread on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSString.h"

namespace lock_test {

namespace {

template <class L>
L* newLock() {
  return L::class_()->alloc()->init();
}

std::string describe(id object) {
  return ks::rootFace(object)->description()->cString();
}

std::string address(id object) { return ks::formatText("0x%x", reinterpret_cast<const void*>(object)); }

}  // namespace

TEST(Lock, TryLockAndDescription) {
  KSLock* lock = newLock<KSLock>();
  EXPECT_EQ(describe(lock), "KSLock(" + address(lock) + ") locked: NO");
  EXPECT_TRUE(lock->tryLock());
  EXPECT_FALSE(lock->tryLock()) << "a held lock is not taken again, even by its holder";
  EXPECT_EQ(describe(lock), "KSLock(" + address(lock) + ") locked: YES");
  lock->unlock();
  lock->lock();
  EXPECT_FALSE(lock->tryLock());
  lock->unlock();
  EXPECT_TRUE(lock->tryLock());
  lock->unlock();
  lock->release();
}

TEST(RecursiveLock, FreeForOtherThreadsOnlyAfterAsManyUnlocks) {
  KSRecursiveLock* lock = newLock<KSRecursiveLock>();
  std::string prefix = "KSRecursiveLock(" + address(lock) + ") locked: ";
  for (int i = 0; i < 3; i++) lock->lock();
  EXPECT_TRUE(lock->tryLock()) << "its owner takes it again";
  EXPECT_EQ(describe(lock), prefix + "YES  recursion count: 4");
  BOOL takenElsewhere = YES;
  onNewThread([&] { takenElsewhere = lock->tryLock(); });
  EXPECT_FALSE(takenElsewhere);
  for (int i = 0; i < 3; i++) lock->unlock();
  EXPECT_EQ(describe(lock), prefix + "YES  recursion count: 1");
  lock->unlock();
  lock->unlock();
  EXPECT_EQ(describe(lock), prefix + "NO  recursion count: 0");
  onNewThread([&] {
    takenElsewhere = lock->tryLock();
    if (takenElsewhere) lock->unlock();
  });
  EXPECT_TRUE(takenElsewhere);
  lock->release();
}

TEST(LockThreads, LocksExcludeOtherThreads) {
  KSLock* plain = newLock<KSLock>();
  KSRecursiveLock* recursive = newLock<KSRecursiveLock>();
  int counters[2] = {0, 0};
  constexpr int kRounds = 2000;
  onThreads(4, [&](int) {
    for (int i = 0; i < kRounds; i++) {
      plain->lock();
      counters[0]++;
      plain->unlock();
      recursive->lock();
      recursive->lock();
      counters[1]++;
      recursive->unlock();
      recursive->unlock();
    }
  });
  EXPECT_EQ(counters[0], 4 * kRounds);
  EXPECT_EQ(counters[1], 4 * kRounds);
  plain->release();
  recursive->release();
}

TEST(LockThreads, GlobalLocksExistFromTheFirstRuntimeThread) {
  onThreads(1, [](int) {});
  struct Global {
    id lock;
    const char* className;
  } globals[] = {
      {_KSGlobalRetainLock, "KSLock"},          {_KSUniqueCStringLock, "KSLock"},
      {_KSMethodSignatureTableLock, "KSLock"},  {_KSCharacterSetLock, "KSLock"},
      {_KSTimeZoneLock, "KSRecursiveLock"},     {_KSLanguageContextLock, "KSRecursiveLock"},
      {_KSLogLock, "KSRecursiveLock"},
  };
  for (const Global& g : globals) {
    ASSERT_NE(g.lock, nullptr) << g.className;
    EXPECT_STREQ(g.lock->isa->name, g.className);
  }
}

}  // namespace lock_test
