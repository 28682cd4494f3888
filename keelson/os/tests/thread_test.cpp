// The thread object: lookups on the first thread and on others, the switch
// to multithreaded mode from a thread start and from a foreign thread's
// lookup, the end of foreign and started threads, and sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

KSThread* lookUp() { return KSThread::class_()->currentThread(); }

}  // namespace

TEST(Thread, FirstThreadLookupMakesItsObjectOnce) {
  if (ostest::ranInOwnProcess()) return;
  KSThread* first = lookUp();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lookUp(), first);
  EXPECT_EQ(_KSCurrentThread(), first);
  EXPECT_FALSE(KSThread::class_()->isMultiThreaded()) << "a lookup on the first thread switches nothing";
  EXPECT_EQ(first->threadDictionary(), first->threadDictionary());
  first->_setThreadName(ks::str<"name">());
  EXPECT_EQ(first->_threadName(), nullptr);
  EXPECT_EQ(std::string(ks::rootFace(first)->description()->cString()).rfind("Thread ", 0), 0u);
}

TEST(Thread, TwoThreadsAlternatingLookupsGetTheirOwn) {
  _KSBecomeMultiThreaded();
  KSThread* mine = lookUp();
  std::atomic<int> turn{0};
  KSThread* theirs = nullptr;
  bool theirsStable = true;
  std::thread other([&] {
    for (int round = 0; round < 50; round++) {
      while (turn.load() != 1) std::this_thread::yield();
      KSThread* t = lookUp();
      if (!theirs) theirs = t;
      theirsStable = theirsStable && t == theirs;
      turn.store(0);
    }
  });
  for (int round = 0; round < 50; round++) {
    EXPECT_EQ(lookUp(), mine);
    turn.store(1);
    while (turn.load() != 0) std::this_thread::yield();
  }
  other.join();
  EXPECT_TRUE(theirsStable);
  EXPECT_NE(theirs, mine);
}

TEST(Thread, ForeignThreadLookingItselfUpFirstSwitchesAndIsReleasedAtItsEnd) {
  if (ostest::ranInOwnProcess()) return;
  ASSERT_FALSE(KSThread::class_()->isMultiThreaded());
  LogCapture log;
  KSThread* seen = nullptr;
  std::thread foreign([&] { seen = KSRetain(lookUp()); });
  foreign.join();
  EXPECT_TRUE(KSThread::class_()->isMultiThreaded());
  EXPECT_EQ(log.count("_KSBecomeMultiThreaded"), 1u);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->retainCount(), 1u) << "the ended thread gave up its reference";
  seen->release();
}

TEST(Thread, StartedThreadRunsTheSelectorAndReleasesItsStartRecord) {
  if (ostest::ranInOwnProcess()) return;
  KSLock* lock = KSLock::class_()->alloc()->init();
  lock->lock();
  EXPECT_FALSE(KSThread::class_()->isMultiThreaded());
  // The new thread's unlock is what lets the second lock through.
  KSThread::class_()->detachNewThreadSelectorToTargetWithObject(ks::sel<"unlock">(), lock, nil);
  EXPECT_TRUE(KSThread::class_()->isMultiThreaded());
  lock->lock();
  lock->unlock();
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lock->retainCount() != 1 && std::chrono::steady_clock::now() < limit) usleep(1000);
  EXPECT_EQ(lock->retainCount(), 1u) << "the thread's end released the target";
  lock->release();
}

TEST(Thread, SleepingReturnsAtOnceForNothingLeft) {
  struct Case {
    double seconds;
    bool useDate;
  } cases[] = {{0, false}, {-1, false}, {-1e12, false}, {0, true}, {-5, true}};
  for (const Case& c : cases) {
    auto before = std::chrono::steady_clock::now();
    if (c.useDate)
      KSThread::class_()->sleepUntilDate(KSDate::class_()->dateWithTimeIntervalSinceNow(c.seconds));
    else
      KSThread::class_()->sleepForTimeInterval(c.seconds);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50)) << c.seconds;
  }
  auto before = std::chrono::steady_clock::now();
  KSThread::class_()->sleepForTimeInterval(0.03);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
}
