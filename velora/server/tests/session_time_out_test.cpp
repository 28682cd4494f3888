// The ordered heap and the session time-outs it orders, on the manager's
// clock set by the test: a session used since its record was filed gets a
// later look, a due one leaves the store and ends, one firing handles one
// record, and a due session that is checked out stays for its next
// check-in.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSTimer.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLOrderedHeap.h"
#include "velora/server/VLServerSessionStore.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLSessionTimeOut.h"
#include "velora/server/VLSessionTimeOutManager.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

void* item(intptr_t value) { return reinterpret_cast<void*>(value); }  // the default compare reads items as numbers

TEST(VLOrderedHeap, GrowsToTwiceItsCapacityPlusOne) {
  VLOrderedHeap* heap = VLCreateOrderedHeapFromZone(nullptr, 0, KSDefaultMallocZone());
  EXPECT_EQ(heap->capacity, 0u);
  EXPECT_EQ(VLRemoveMinimumOfOrderedHeap(heap), nullptr);
  EXPECT_EQ(VLMinimumOfOrderedHeap(heap), nullptr);
  EXPECT_EQ(VLCountOrderedHeap(heap), 0u);
  std::vector<uint32_t> capacities;
  const intptr_t values[] = {9, 4, 7, 1, 8, 2, 6, 3, 5, 0, 11, 10, 13, 12, 14};
  for (intptr_t v : values) {
    VLAddToOrderedHeap(heap, item(v));
    if (capacities.empty() || capacities.back() != heap->capacity) capacities.push_back(heap->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 3, 7, 15}));
  for (intptr_t expected = 0; expected < 15; expected++)
    EXPECT_EQ(VLRemoveMinimumOfOrderedHeap(heap), item(expected));
  EXPECT_EQ(VLCountOrderedHeap(heap), 0u);
  VLFreeOrderedHeap(heap);
}

// Items {key, arrival} compared by key alone.
struct Keyed {
  int key, arrival;
};
int byKey(VLOrderedHeap*, void* a, void* b) { return static_cast<Keyed*>(a)->key - static_cast<Keyed*>(b)->key; }

TEST(VLOrderedHeap, AnEqualItemDoesNotPassTheOneBeforeIt) {
  Keyed first{5, 1}, second{5, 2}, smaller{3, 3};
  VLOrderedHeap* heap = VLCreateOrderedHeapFromZone(byKey, 2, nullptr);
  VLAddToOrderedHeap(heap, &first);
  VLAddToOrderedHeap(heap, &second);
  EXPECT_EQ(VLMinimumOfOrderedHeap(heap), &first);
  VLAddToOrderedHeap(heap, &smaller);
  EXPECT_EQ(VLRemoveMinimumOfOrderedHeap(heap), &smaller);
  EXPECT_EQ(VLMinimumOfOrderedHeap(heap), &first);
  VLFreeOrderedHeap(heap);
}

std::atomic<double> timeOutClockNow{0};
double timeOutClock() { return timeOutClockNow.load(); }

class VLSessionTimeOutTest : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();
  VLServerSessionStore* store = nullptr;

  void SetUp() override {
    velora::setSessionTimeOutClock(timeOutClock);
    timeOutClockNow = 0;
    app->_isMultiThreadedFlag = YES;  // a store that keeps checked-out IDs
    app->_isMTProtectedFlag = NO;
    store = VLServerSessionStore::class_()->alloc()->init();
    app->_isMultiThreadedFlag = NO;
  }
  void TearDown() override {
    KSRelease(store);
    velora::setSessionTimeOutClock(nullptr);
  }
  VLSessionTimeOutManager* manager() { return store->_timeOut_manager; }
  VLSession* session(double timeOut) {
    VLSession* made = KSAutorelease(VLSession::class_()->alloc()->init());
    made->setTimeOut(timeOut);
    return made;
  }
  // A check-in of session at time t (the store's save under its lock).
  void checkIn(VLSession* session, double t) {
    timeOutClockNow = t;
    VLContext* context = VLContext::class_()->contextWithRequest(nil);
    context->_setSession(session);
    store->lock();
    store->saveSessionForContext(context);
    store->unlock();
  }
  bool stored(VLSession* session) { return store->_sessions->objectForKey(session->sessionID()) == session; }
  VLSessionTimeOut* record(VLSession* session) {
    return ks::as<VLSessionTimeOut>(manager()->_sessionTimeOuts->objectForKey(session->sessionID()));
  }
  void fireAt(double t) {
    timeOutClockNow = t;
    manager()->handleTimer(manager()->_timer);
  }
};

TEST_F(VLSessionTimeOutTest, ASessionUsedSinceItsRecordWasFiledGetsALaterLook) {
  EXPECT_EQ(manager()->_timer, nil) << "no timer with an empty heap";
  VLSession* s = session(100);
  checkIn(s, 0);
  ASSERT_NE(manager()->_timer, nil);
  EXPECT_EQ(record(s)->interestingTime(), 100);
  checkIn(s, 50);
  EXPECT_EQ(record(s)->interestingTime(), 100) << "a known session's check-in does not reorder";
  fireAt(100);
  EXPECT_TRUE(stored(s));
  EXPECT_EQ(record(s)->interestingTime(), 150);
  EXPECT_FALSE(s->isTerminating());
  fireAt(150);
  EXPECT_FALSE(stored(s));
  EXPECT_TRUE(s->isTerminating());
  EXPECT_EQ(record(s), nil);
  EXPECT_EQ(manager()->_timer, nil);
  EXPECT_EQ(VLCountOrderedHeap(manager()->_sortedTimeOuts), 0u);
}

TEST_F(VLSessionTimeOutTest, AShortenedTimeOutKeepsTheFirstLook) {
  VLSession* s = session(100);
  checkIn(s, 0);
  s->setTimeOut(30);
  checkIn(s, 10);
  EXPECT_EQ(record(s)->interestingTime(), 100);
  fireAt(100);
  EXPECT_FALSE(stored(s));
}

TEST_F(VLSessionTimeOutTest, SessionsDueTogetherTakeOneFiringEach) {
  VLSession* a = session(100);
  VLSession* b = session(100);
  checkIn(a, 0);
  checkIn(b, 0);
  fireAt(100);
  EXPECT_NE(stored(a), stored(b)) << "one firing, one session";
  ASSERT_NE(manager()->_timer, nil);
  EXPECT_LE(manager()->_timer->fireDate()->timeIntervalSinceNow(), 0.001) << "the next firing is at once";
  fireAt(100);
  EXPECT_FALSE(stored(a));
  EXPECT_FALSE(stored(b));
  EXPECT_EQ(manager()->_timer, nil);
}

TEST_F(VLSessionTimeOutTest, ADueSessionThatIsCheckedOutStaysAndIsFiledAgainAtCheckIn) {
  VLSession* s = session(100);
  checkIn(s, 0);
  ks::AutoreleasePool pool;
  VLSession* out = store->checkOutSessionWithID_request(s->sessionID(), nil);
  ASSERT_EQ(out, s);
  fireAt(200);
  EXPECT_TRUE(stored(s));
  EXPECT_FALSE(s->isTerminating());
  EXPECT_EQ(record(s), nil) << "the record is dropped";
  EXPECT_EQ(store->removeSessionWithID(s->sessionID()), nil);
  timeOutClockNow = 210;
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  context->_setSession(s);
  store->checkInSessionForContext(context);
  ASSERT_NE(record(s), nil);
  EXPECT_EQ(record(s)->interestingTime(), 310);
  EXPECT_FALSE(store->_isSessionIDCheckedOut(s->sessionID()));
}

TEST_F(VLSessionTimeOutTest, ATerminatedSessionLeavesAtCheckInWithoutANewTimeOut) {
  VLSession* s = session(100);
  s->terminate();
  checkIn(s, 0);
  EXPECT_FALSE(stored(s));
  EXPECT_EQ(record(s), nil);
  EXPECT_EQ(manager()->_timer, nil);
  EXPECT_TRUE(s->isDistributionEnabled()) << "a terminating session's distribution flag follows it";
}

TEST_F(VLSessionTimeOutTest, ANilIDAndTheRecordsTextsAreAsDocumented) {
  EXPECT_EQ(vltest::raised([&] { manager()->updateTimeOutForSessionWithID_timeOut(nil, 5); }),
            "KSInvalidArgumentException: VLSessionTimeOutManager: updateTimeOutForSessionWithID:timeOut: -  nil "
            "argument!");
  VLSessionTimeOut* r = VLSessionTimeOut::class_()->timeOutWithSessionID_interestingTime_lastAccessTime_sessionTimeOut(
      vltest::S("abc"), 0, 0, 10);
  std::string text = vltest::text(r->description());
  EXPECT_EQ(text.rfind("<VLSessionTimeOut sessionID=abc interestingTime=2001-01-01", 0), 0u) << text;
  EXPECT_NE(text.back(), '>');
}

// Check-ins on worker threads while another thread fires the timer: the
// records stay consistent under the store's lock, and no thread but the
// loop's touches a timer; they mark it stale, and the loop's renewal
// timer renews it.
class VLSessionTimeOutThreads : public VLSessionTimeOutTest {};

TEST_F(VLSessionTimeOutThreads, CheckInsOnWorkersAndFiringsShareTheRecords) {
  constexpr int kWorkers = 4, kRounds = 200;
  checkIn(session(1000), 0);  // the first check-in on the loop's thread: its timer is on the loop
  KSTimer* onLoop = manager()->_timer;
  ASSERT_NE(onLoop, nil);
  std::atomic<int> workersDone{0};
  VLSession* made[kWorkers] = {};
  vltest::onThreads(kWorkers + 1, [&](int t) {
    if (t == kWorkers) {
      // Firings on another thread than the loop's, until the workers are done.
      do {
        ks::AutoreleasePool pool;
        manager()->handleTimer(nil);
      } while (workersDone.load() < kWorkers);
      return;
    }
    ks::AutoreleasePool pool;
    VLSession* mine = VLSession::class_()->alloc()->init();  // released at the end of the test
    made[t] = mine;
    mine->setTimeOut(500 + t);  // earlier than the first: its record becomes the minimum
    for (int round = 0; round < kRounds; round++) {
      ks::AutoreleasePool inner;
      if (round) {
        ASSERT_EQ(store->checkOutSessionWithID_request(mine->sessionID(), nil), mine);
      }
      VLContext* context = VLContext::class_()->contextWithRequest(nil);
      context->_setSession(mine);
      store->checkInSessionForContext(context);
    }
    workersDone++;
  });
  for (VLSession* s : made) {
    ASSERT_NE(s, nil);
    EXPECT_TRUE(stored(s));
    EXPECT_NE(record(s), nil);
  }
  EXPECT_EQ(manager()->_timer, onLoop) << "no other thread replaced the loop's timer";
  EXPECT_TRUE(manager()->_timerStale);
  manager()->_renewTimerIfStale(manager()->_renewalTimer);
  EXPECT_FALSE(manager()->_timerStale);
  ASSERT_NE(manager()->_timer, onLoop);
  EXPECT_TRUE(manager()->_timer->isValid());
  EXPECT_FALSE(onLoop->isValid());
  // Far past every time-out, one firing a record until none is left.
  for (int firing = 0; firing < 20 && manager()->_timer; firing++) fireAt(1e9);
  EXPECT_EQ(manager()->_timer, nil);
  for (VLSession* s : made) {
    EXPECT_FALSE(stored(s));
    EXPECT_TRUE(s->isTerminating());
    KSRelease(s);
  }
}

}  // namespace
