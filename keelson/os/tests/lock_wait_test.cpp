// The lock classes with real threads: waits with a date limit, the
// condition lock's values, the recursive lock's unlock rules and the
// reader-writer lock's writer priority and unlock rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSCondition.h"
#include "keelson/os/KSConditionLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSMultiReadUniWriteLock.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"

namespace lock_wait_test {

namespace {

using Clock = std::chrono::steady_clock;

template <class L>
L* newLock() {
  return L::class_()->alloc()->init();
}

KSDate* inSeconds(double seconds) { return KSDate::class_()->dateWithTimeIntervalSinceNow(seconds); }

std::string describe(id object) { return ks::rootFace(object)->description()->cString(); }

// Waits (bounded) until the description shows text.
bool waitForDescription(id object, const std::string& text) {
  auto limit = Clock::now() + std::chrono::seconds(10);
  while (describe(object).find(text) == std::string::npos)
    if (Clock::now() > limit) return false;
    else usleep(200);
  return true;
}

struct DateLockCase {
  const char* name;
  std::function<id()> make;
  std::function<BOOL(id, KSDate*)> lockBeforeDate;
};

std::vector<DateLockCase> dateLockCases() {
  return {
      {"KSLock", [] { return id(newLock<KSLock>()); },
       [](id l, KSDate* d) { return static_cast<KSLock*>(l)->lockBeforeDate(d); }},
      {"KSRecursiveLock", [] { return id(newLock<KSRecursiveLock>()); },
       [](id l, KSDate* d) { return static_cast<KSRecursiveLock*>(l)->lockBeforeDate(d); }},
      {"KSConditionLock", [] { return id(newLock<KSConditionLock>()); },
       [](id l, KSDate* d) { return static_cast<KSConditionLock*>(l)->lockBeforeDate(d); }},
  };
}

}  // namespace

TEST(LockThreads, LockBeforeDateOnFreeAndHeldLocks) {
  for (const DateLockCase& c : dateLockCases()) {
    SCOPED_TRACE(c.name);
    id lock = c.make();
    EXPECT_TRUE(c.lockBeforeDate(lock, inSeconds(-10))) << "a free lock is taken even with a past date";
    ks::send<void>(lock, ks::sel<"unlock">());
    // Held by a thread that has ended without unlocking.
    KSDate* later = inSeconds(10);
    onNewThread([&] { EXPECT_TRUE(c.lockBeforeDate(lock, later)); });
    auto before = Clock::now();
    EXPECT_FALSE(c.lockBeforeDate(lock, inSeconds(-10)));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(50)) << "a past date waits not at all";
    before = Clock::now();
    EXPECT_FALSE(c.lockBeforeDate(lock, inSeconds(0.05)));
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(40)) << "a near date waits until it";
    ks::send<void>(lock, ks::sel<"release">());
  }
}

// An unlock signals only when a thread waits: a thread that waits for a
// held lock is woken by the unlock, long before its date.
TEST(LockThreads, AnUnlockWakesTheThreadWaitingForTheLock) {
  ks::AutoreleasePool pool;
  for (const DateLockCase& c : dateLockCases()) {
    SCOPED_TRACE(c.name);
    id lock = c.make();
    for (int round = 0; round < 2; round++) {
      ASSERT_TRUE(c.lockBeforeDate(lock, inSeconds(10)));
      std::atomic<bool> waiting{false};
      BOOL taken = NO;
      Clock::duration waited{};
      onThreads(
          1,
          [&](int) {
            ks::AutoreleasePool threadPool;
            waiting = true;
            auto before = Clock::now();
            taken = c.lockBeforeDate(lock, inSeconds(6));
            waited = Clock::now() - before;
            if (taken) ks::send<void>(lock, ks::sel<"unlock">());
          },
          [&] {
            while (!waiting) std::this_thread::yield();
            usleep(20000);  // into its wait, most likely; an earlier unlock is also fine
            ks::send<void>(lock, ks::sel<"unlock">());
          });
      EXPECT_TRUE(taken);
      EXPECT_LT(waited, std::chrono::seconds(3)) << "woken by the unlock, not by the date";
    }
    ks::send<void>(lock, ks::sel<"release">());
  }
}

TEST(LockThreads, ConditionLockTakesOnlyTheWantedValue) {
  KSConditionLock* lock = KSConditionLock::class_()->alloc()->initWithCondition(3);
  EXPECT_EQ(lock->condition(), 3);
  EXPECT_FALSE(lock->tryLockWhenCondition(4)) << "free, but another value";
  EXPECT_TRUE(lock->tryLockWhenCondition(3));
  EXPECT_FALSE(lock->tryLockWhenCondition(3)) << "held";
  EXPECT_NE(describe(lock).find("locked: YES  condition: 3"), std::string::npos) << describe(lock);
  lock->unlockWithCondition(7);
  EXPECT_FALSE(lock->lockWhenConditionBeforeDate(3, inSeconds(0.02)));
  std::atomic<bool> taken{false};
  _KSBecomeMultiThreaded();
  std::thread waiter([&] {
    lock->lockWhenCondition(9);
    taken = true;
    lock->unlockWithCondition(10);
  });
  lock->lock();
  lock->unlockWithCondition(8);
  usleep(20000);
  EXPECT_FALSE(taken.load()) << "8 is not the value waited for";
  lock->lock();
  lock->unlockWithCondition(9);
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(lock->condition(), 10);
  lock->release();
}

TEST(LockThreads, RecursiveLockUnlockRules) {
  KSRecursiveLock* lock = newLock<KSRecursiveLock>();
  for (int i = 0; i < 3; i++) lock->lock();
  BOOL takenElsewhere = YES;
  for (int i = 0; i < 2; i++) lock->unlock();
  onNewThread([&] { takenElsewhere = lock->tryLock(); });
  EXPECT_FALSE(takenElsewhere) << "two unlocks of three leave it held";
  lock->unlock();
  lock->unlock();
  EXPECT_NE(describe(lock).find("locked: NO  recursion count: 0"), std::string::npos) << describe(lock);
  lock->lock();
  {
    LogCapture log;
    onNewThread([&] { lock->unlock(); });
    ASSERT_EQ(log.captured.size(), 1u);
    EXPECT_NE(log.captured[0].find("unlocked by thread"), std::string::npos) << log.captured[0];
    EXPECT_NE(log.captured[0].find("while thread"), std::string::npos) << log.captured[0];
  }
  lock->release();
}

TEST(LockThreads, ConditionWaitsForASignalOrTheDate) {
  KSCondition* condition = newLock<KSCondition>();
  condition->lock();
  EXPECT_FALSE(condition->waitUntilDate(inSeconds(-1)));
  EXPECT_FALSE(condition->waitUntilDate(inSeconds(0.02)));
  bool ready = false;
  _KSBecomeMultiThreaded();
  std::thread signaller([&] {
    condition->lock();
    ready = true;
    condition->signal();
    condition->unlock();
  });
  while (!ready) condition->wait();
  condition->unlock();
  signaller.join();
  condition->release();
}

TEST(LockThreads, ReaderArrivingWhileAWriterWaitsWaitsBehindIt) {
  KSMultiReadUniWriteLock* lock = newLock<KSMultiReadUniWriteLock>();
  _KSBecomeMultiThreaded();
  lock->lockForReading();
  std::atomic<int> order{0};
  int writerAt = 0, readerAt = 0;
  std::thread writer([&] {
    lock->lockForWriting();
    writerAt = ++order;
    lock->unlock();
  });
  ASSERT_TRUE(waitForDescription(lock, "waiting writers: 1"));
  EXPECT_FALSE(lock->tryLockForReading());
  std::thread reader([&] {
    lock->lockForReading();
    readerAt = ++order;
    lock->unlock();
  });
  ASSERT_TRUE(waitForDescription(lock, "waiting readers: 1"));
  lock->unlock();
  writer.join();
  reader.join();
  EXPECT_EQ(writerAt, 1);
  EXPECT_EQ(readerAt, 2);
  lock->release();
}

TEST(LockThreads, WriterUnlockWithBothWaitingLetsAllReadersThrough) {
  KSMultiReadUniWriteLock* lock = newLock<KSMultiReadUniWriteLock>();
  _KSBecomeMultiThreaded();
  lock->lockForWriting();
  std::atomic<int> readersIn{0}, writersIn{0};
  std::atomic<bool> letReadersGo{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; i++)
    threads.emplace_back([&] {
      lock->lockForWriting();
      writersIn++;
      lock->unlock();
    });
  ASSERT_TRUE(waitForDescription(lock, "waiting writers: 2"));
  for (int i = 0; i < 3; i++)
    threads.emplace_back([&] {
      lock->lockForReading();
      readersIn++;
      while (!letReadersGo) usleep(100);
      lock->unlock();
    });
  ASSERT_TRUE(waitForDescription(lock, "waiting readers: 3"));
  lock->unlock();
  ASSERT_TRUE(waitForDescription(lock, "{\n  readers: 3\n"));
  EXPECT_EQ(readersIn.load(), 3);
  EXPECT_EQ(writersIn.load(), 0);
  EXPECT_NE(describe(lock).find("waiting writers: 2"), std::string::npos);
  letReadersGo = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(writersIn.load(), 2);
  lock->release();
}

}  // namespace lock_wait_test
