// Session stores with real threads: one request at a time per session ID,
// IDs given back by unknown and raising restores and by a renewal, the
// bounded wait for a session another request holds, and a store without
// concurrent dispatch that never waits; also the in-memory store's filing
// and removal and its texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLServerSessionStore.h"
#include "velora/server/VLSession.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

// A store whose restore raises for the ID "bad" and counts its restores.
struct VLRaisingSessionStore : VLServerSessionStore {
  KS_CLASS_FACE(VLRaisingSessionStore)
};

namespace {

VLSession* raisingRestore(VLRaisingSessionStore* self, SEL _cmd, KSString* sessionID, VLRequest* request) {
  if (text(sessionID) == "bad") ks::raise(KSGenericException, "the store is out of order");
  return ks::sendSuper<VLSession*>(&VLRaisingSessionStore::_obrt_class, self, _cmd, sessionID, request);
}

class VLSessionStoreThreads : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();

  // A new store, made while the application dispatches concurrently or not.
  template <class Store = VLServerSessionStore>
  Store* makeStore(bool concurrent) {
    app->_isMultiThreadedFlag = concurrent ? YES : NO;
    app->_isMTProtectedFlag = NO;
    Store* store = KSAutorelease(Store::class_()->alloc()->init());
    app->_isMultiThreadedFlag = NO;
    return store;
  }
  // A session filed in store as a finished request leaves it.
  VLSession* stored(VLSessionStore* store, VLSession* session = nil) {
    if (!session) session = KSAutorelease(VLSession::class_()->alloc()->init());
    VLContext* context = VLContext::class_()->contextWithRequest(nil);
    context->_setSession(session);
    store->lock();
    store->saveSessionForContext(context);
    store->unlock();
    return session;
  }
  static void checkIn(VLSessionStore* store, VLSession* session) {
    VLContext* context = VLContext::class_()->contextWithRequest(nil);
    context->_setSession(session);
    store->checkInSessionForContext(context);
  }
};

TEST_F(VLSessionStoreThreads, ASecondRequestGetsTheSessionOnlyAfterTheFirstCheckedItIn) {
  VLServerSessionStore* store = makeStore(true);
  VLSession* session = stored(store);
  KSString* sessionID = session->sessionID();
  std::atomic<int> firstHolds{0}, firstCheckedIn{0};
  std::atomic<bool> secondSawCheckIn{false};
  VLSession* seen[2] = {nullptr, nullptr};
  vltest::onThreads(2, [&](int t) {
    ks::AutoreleasePool pool;
    if (t == 0) {
      seen[0] = store->checkOutSessionWithID_request(sessionID, nil);
      firstHolds = 1;
      usleep(150 * 1000);
      firstCheckedIn = 1;
      checkIn(store, seen[0]);
    } else {
      while (!firstHolds.load()) usleep(100);
      seen[1] = store->checkOutSessionWithID_request(sessionID, nil);
      secondSawCheckIn = firstCheckedIn.load() == 1;
      checkIn(store, seen[1]);
    }
  });
  EXPECT_TRUE(secondSawCheckIn.load());
  EXPECT_EQ(seen[0], session);
  EXPECT_EQ(seen[1], session);
  EXPECT_FALSE(store->_isSessionIDCheckedOut(sessionID));
}

// A session renewed while another request waits for its old ID: the
// check-in frees the old ID, so the waiter goes on at once and finds
// nothing, and the new ID reaches the session.
TEST_F(VLSessionStoreThreads, ARenewalFreesTheOldIDAndLeavesItNamingNothing) {
  VLServerSessionStore* store = makeStore(true);
  store->_checkOutTimeOut = 5;
  VLSession* session = stored(store);
  KSString* oldID = KSAutorelease(KSRetain(session->sessionID()));
  std::atomic<int> firstHolds{0};
  std::atomic<bool> waiterRaised{false};
  VLSession* waited = session;
  vltest::onThreads(2, [&](int t) {
    ks::AutoreleasePool pool;
    if (t == 0) {
      VLSession* held = store->checkOutSessionWithID_request(oldID, nil);
      held->renewSessionID();
      firstHolds = 1;
      usleep(150 * 1000);
      checkIn(store, held);
    } else {
      while (!firstHolds.load()) usleep(100);
      KS_DURING
        waited = store->checkOutSessionWithID_request(oldID, nil);
      KS_HANDLER
        waiterRaised = true;
      KS_ENDHANDLER
    }
  });
  EXPECT_FALSE(waiterRaised.load()) << "the old ID was given back";
  EXPECT_EQ(waited, nil);
  EXPECT_NE(text(session->sessionID()), text(oldID));
  EXPECT_FALSE(store->_isSessionIDCheckedOut(oldID));
  EXPECT_EQ(store->removeSessionWithID(oldID), nil);
  EXPECT_EQ(store->removeSessionWithID(session->sessionID()), session);
}

TEST_F(VLSessionStoreThreads, AWaitForAHeldSessionIsBounded) {
  VLServerSessionStore* store = makeStore(true);
  store->_checkOutTimeOut = 0.2;
  VLSession* session = stored(store);
  KSString* sessionID = session->sessionID();
  std::atomic<int> holding{0}, release{0};
  std::string raised;
  double waited = 0;
  vltest::onThreads(2, [&](int t) {
    ks::AutoreleasePool pool;
    if (t == 0) {
      VLSession* held = store->checkOutSessionWithID_request(sessionID, nil);
      holding = 1;
      while (!release.load()) usleep(1000);
      checkIn(store, held);
    } else {
      while (!holding.load()) usleep(100);
      auto start = std::chrono::steady_clock::now();
      raised = vltest::raised([&] { store->checkOutSessionWithID_request(sessionID, nil); });
      waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_TRUE(store->_isSessionIDCheckedOut(sessionID)) << "the session stays with the request that holds it";
      release = 1;
    }
  });
  EXPECT_EQ(raised,
            "KSGenericException: VLServerSessionStore: a session is still in use by another request after 0.2 "
            "seconds; this request gives up");
  EXPECT_GE(waited, 0.19);
  EXPECT_LT(waited, 5.0);
  ks::AutoreleasePool pool;
  EXPECT_EQ(store->checkOutSessionWithID_request(sessionID, nil), session) << "free again after the holder's check-in";
  checkIn(store, session);
}

TEST_F(VLSessionStoreThreads, RestoresThatFindNothingOrRaiseGiveTheIDBack) {
  VLRaisingSessionStore* store = makeStore<VLRaisingSessionStore>(true);
  ks::AutoreleasePool pool;
  EXPECT_EQ(store->checkOutSessionWithID_request(S("unknown"), nil), nil);
  EXPECT_FALSE(store->_isSessionIDCheckedOut(S("unknown")));
  for (int attempt = 0; attempt < 2; attempt++) {  // the second would wait if the first kept the ID
    EXPECT_EQ(vltest::raised([&] { store->checkOutSessionWithID_request(S("bad"), nil); }),
              "KSGenericException: the store is out of order");
    EXPECT_FALSE(store->_isSessionIDCheckedOut(S("bad")));
  }
  // The mutex was given back too: a known session is checked out and in.
  VLSession* session = stored(store);
  EXPECT_EQ(store->checkOutSessionWithID_request(session->sessionID(), nil), session);
  EXPECT_TRUE(store->_isSessionIDCheckedOut(session->sessionID()));
  EXPECT_EQ(store->removeSessionWithID(session->sessionID()), nil) << "a checked-out session is not removed";
  EXPECT_EQ(store->restoreSessionWithID_request(session->sessionID(), nil), session);
  checkIn(store, session);
  EXPECT_EQ(store->removeSessionWithID(session->sessionID()), session);
  EXPECT_EQ(store->restoreSessionWithID_request(session->sessionID(), nil), nil);
}

TEST_F(VLSessionStoreThreads, SavingFilesTheSessionGivenUnderItsID) {
  VLServerSessionStore* store = makeStore(true);
  ks::AutoreleasePool pool;
  VLSession* first = stored(store);
  KSString* sessionID = first->sessionID();
  stored(store, first);  // again, as after each of its requests
  VLSession* second = KSAutorelease(VLSession::class_()->alloc()->_initWithSessionID(sessionID));
  ASSERT_NE(second, nil);
  stored(store, second);
  EXPECT_EQ(store->removeSessionWithID(sessionID), second) << "another session under the same ID replaces the first";
  EXPECT_EQ(store->removeSessionWithID(sessionID), nil) << "filed once";
  EXPECT_EQ(text(first->sessionID()), text(sessionID));
}

TEST_F(VLSessionStoreThreads, WithoutConcurrentDispatchNothingWaits) {
  VLServerSessionStore* store = makeStore(false);
  EXPECT_EQ(store->_usedIDs, nil);
  VLSession* session = stored(store);
  ks::AutoreleasePool pool;
  EXPECT_EQ(store->checkOutSessionWithID_request(session->sessionID(), nil), session);
  EXPECT_FALSE(store->_isSessionIDCheckedOut(session->sessionID()));
  EXPECT_EQ(store->checkOutSessionWithID_request(session->sessionID(), nil), session) << "no wait for itself";
  checkIn(store, session);
  checkIn(store, session);
}

TEST_F(VLSessionStoreThreads, TheBaseStoreRestoresNothingAndSavingNeedsASession) {
  VLSessionStore* base = makeStore<VLSessionStore>(true);
  VLServerSessionStore* store = makeStore(true);
  VLSession* session = stored(store);
  ks::AutoreleasePool pool;
  EXPECT_EQ(base->checkOutSessionWithID_request(session->sessionID(), nil), nil);
  EXPECT_FALSE(base->_isSessionIDCheckedOut(session->sessionID()));
  std::string raised = vltest::raised([&] { store->saveSessionForContext(VLContext::class_()->contextWithRequest(nil)); });
  EXPECT_EQ(raised.rfind("KSInvalidArgumentException: <VLServerSessionStore: 0x", 0), 0u) << raised;
  EXPECT_TRUE(raised.ends_with(": Cannot save session because the current context has no session.")) << raised;
  EXPECT_NE(raised.find(" _sessions=0x"), std::string::npos) << raised;
  VLSessionStore* made = VLSessionStore::class_()->serverSessionStore();
  EXPECT_TRUE(made->isKindOfClass(VLServerSessionStore::class_()));
}

}  // namespace

KS_CLASS_DEFINITION(VLRaisingSessionStore, VLServerSessionStore);
KS_REGISTER_CLASS(VLRaisingSessionStore, {ks::method<raisingRestore>("restoreSessionWithID:request:")}, {}, {});
