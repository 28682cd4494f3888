// The editing context's locking with real threads: store notifications
// queued for the lock holder, the outermost unlock, the switch to
// multithreaded mode, the lock-debugging check, and a context given back
// whole when what its unlock runs raises. Also the collaborators and the
// single-threaded forms of the same operations.
#include <gtest/gtest.h>

#include "editing_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol_fixtures.h"

namespace editing_context_thread_test {

namespace {

using ks::str;

SEL testHandler() { return ks::sel<"_testHandler:">(); }

KSNotification* storeNote(bool raises) {
  KSDictionary* info = raises ? KSDictionary::class_()->dictionaryWithObject_forKey(str<"yes">(), str<"raise">())
                              : KSDictionary::class_()->dictionaryWithObject_forKey(str<"v">(), str<"k">());
  return KSNotification::class_()->notificationWithName_object_userInfo(str<"ECStoreNote">(), nil, info);
}

// Whether another thread can take the context's lock now.
bool freeForOthers(OVEditingContext* ec) {
  std::atomic<bool> taken{false};
  SideThread other([&] {
    if (ec->tryLock()) {
      taken = true;
      ec->unlock();
    }
  });
  other.wait();
  return taken.load();
}

class EditingContextThreads : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  ECTestContext* ec = nullptr;

  void SetUp() override {
    becomeMultiThreaded();
    ec = ks::as<ECTestContext>(newContext(ECTestContext::class_()));
    ASSERT_NE(ec->_lock, nullptr);
  }
  id changedItem(int key) {
    id item = makeItem("before");
    ec->recordObject_globalID(item, itemGID(key));
    setName(item, "after");
    return item;
  }
};

TEST_F(EditingContextThreads, ANotificationFromAnotherThreadRunsOnceInTheHoldersUnlock) {
  KSNotification* note = storeNote(false);  // made outside the lock's pool
  ec->lock();
  id item = changedItem(1);
  SideThread poster([&] { ec->_sendOrEnqueueNotification_selector(note, testHandler()); });
  poster.wait();
  EXPECT_EQ(ec->_handled, 0);
  EXPECT_TRUE(inSet(ec->_unprocessedChanges, item));
  ec->unlock();
  EXPECT_EQ(ec->_handled, 1);
  EXPECT_EQ(ec->_unprocessedAtHandler, 0);  // the holder's changes came first
  EXPECT_TRUE(ks::rootFace(ec->_lastInfo)->isEqual(note->userInfo()));
  EXPECT_TRUE(inSet(ec->_changedObjects, item));
  ec->lock();
  ec->unlock();
  EXPECT_EQ(ec->_handled, 1);
}

TEST_F(EditingContextThreads, ANotificationWithoutAHolderRunsAtOnceOnThePostingThread) {
  SideThread poster([&] { ec->_sendOrEnqueueNotification_selector(storeNote(false), testHandler()); });
  poster.wait();
  EXPECT_EQ(ec->_handled, 1);
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_TRUE(freeForOthers(ec));
}

TEST_F(EditingContextThreads, OnlyTheOutermostUnlockProcessesAndReleasesThePool) {
  ec->lock();
  KSAutoreleasePool* pool = ec->_lockPool;
  ASSERT_NE(pool, nullptr);
  ec->lock();
  EXPECT_EQ(ec->_lockCount, 2);
  EXPECT_EQ(ec->_lockPool, pool);
  id item = changedItem(1);
  id held = KSRetain(makeItem("held"));  // autoreleased into the lock's pool
  uint32_t count = ks::rootFace(held)->retainCount();
  ec->unlock();
  EXPECT_EQ(ec->_lockCount, 1);
  EXPECT_TRUE(inSet(ec->_unprocessedChanges, item));
  EXPECT_EQ(ks::rootFace(held)->retainCount(), count);
  ec->unlock();
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_EQ(ec->_lockPool, nullptr);
  EXPECT_TRUE(inSet(ec->_changedObjects, item));
  EXPECT_EQ(ks::rootFace(held)->retainCount(), count - 1);
  KSRelease(held);
}

TEST_F(EditingContextThreads, AnEndOfEventWhoseLockIsHeldElsewhereLeavesTheWorkToTheHolder) {
  id item = changedItem(1);
  EXPECT_NE(ec->_flags & OVEditingContext::kRegisteredForCallback, 0u);
  std::atomic<bool> locked{false}, go{false};
  SideThread holder([&] {
    ec->lock();
    locked = true;
    waitFor(go);
    ec->unlock();
  });
  waitFor(locked);
  ec->_processEndOfEventNotification(nullptr);
  EXPECT_TRUE(inSet(ec->_unprocessedChanges, item));
  go = true;
  holder.wait();
  EXPECT_FALSE(inSet(ec->_unprocessedChanges, item));
  EXPECT_TRUE(inSet(ec->_changedObjects, item));
  EXPECT_EQ(ec->_flags & OVEditingContext::kRegisteredForCallback, 0u);
}

// Mended: the outermost unlock gives back its count, pool and lock before
// an exception of the queued work passes on.
TEST_F(EditingContextThreads, AnUnlockWhoseQueuedWorkRaisesGivesTheContextBack) {
  ec->lock();
  SideThread poster([&] { ec->_sendOrEnqueueNotification_selector(storeNote(true), testHandler()); });
  poster.wait();
  Raised r = raisedBy([&] { ec->unlock(); });
  EXPECT_EQ(r.reason, "handler raised");
  EXPECT_EQ(ec->_handled, 1);
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_EQ(ec->_lockPool, nullptr);
  EXPECT_TRUE(freeForOthers(ec));
}

// Mended: a poster whose handler raised (and who swallows the exception)
// does not keep the context locked.
TEST_F(EditingContextThreads, APosterWhoseHandlerRaisesLeavesTheContextUnlocked) {
  std::string reason;
  SideThread poster([&] {
    reason = raisedBy([&] { ec->_sendOrEnqueueNotification_selector(storeNote(true), testHandler()); }).reason;
  });
  poster.wait();
  EXPECT_EQ(reason, "handler raised");
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_EQ(ec->_lockPool, nullptr);
  EXPECT_TRUE(freeForOthers(ec));
  ec->lock();  // and the holder's work runs normally again
  changedItem(2);
  ec->unlock();
  EXPECT_EQ(KSCountHashTable(ec->_changedObjects), 1u);
}

// An end of event whose processing raises (an error nobody presents)
// gives the lock back before the exception passes on.
TEST_F(EditingContextThreads, AnEndOfEventThatRaisesGivesTheLockBack) {
  id item = changedItem(1);
  ec->_failDeletes = YES;
  Raised r = raisedBy([&] { ec->_processEndOfEventNotification(nullptr); });
  EXPECT_EQ(r.reason, "deletes refused");
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_EQ(ec->_lockPool, nullptr);
  EXPECT_TRUE(freeForOthers(ec));
  EXPECT_EQ(nameOf(item), "before");  // the event's change was undone
  EXPECT_FALSE(inSet(ec->_unprocessedChanges, item));
  EXPECT_EQ(ec->_flags & (OVEditingContext::kProcessingChanges | OVEditingContext::kRegisteredForCallback), 0u);
}

TEST_F(EditingContextThreads, ANestedContextSharesItsParentsLock) {
  OVEditingContext* child = OVEditingContext::class_()->alloc()->initWithParentObjectStore(ec)->autorelease();
  EXPECT_EQ(child->_lock, ec->_lock);
  child->lock();
  EXPECT_EQ(child->_lockCount, 1);
  EXPECT_EQ(ec->_lockCount, 1);
  EXPECT_EQ(child->_lockPool, nullptr);  // the parent's pool serves both
  EXPECT_NE(ec->_lockPool, nullptr);
  EXPECT_FALSE(freeForOthers(ec));
  child->unlock();
  EXPECT_EQ(ec->_lockCount, 0);
  EXPECT_TRUE(freeForOthers(child));
}

TEST_F(EditingContextThreads, LockDebuggingLogsAccessWithoutTheLockOnce) {
  static std::vector<std::string> lines;
  _OVDebugLocking = YES;
  _KSSetLogCStringFunction([](const char* t, uint32_t length, BOOL) { lines.emplace_back(t, length); });
  EXPECT_FALSE(ec->hasChanges());
  ec->lock();
  EXPECT_FALSE(ec->hasChanges());
  ec->unlock();
  size_t afterOwnThread = lines.size();
  std::atomic<bool> locked{false}, go{false};
  SideThread holder([&] {
    ec->lock();
    locked = true;
    waitFor(go);
    ec->unlock();
  });
  waitFor(locked);
  ec->_assertSafeMultiThreadedAccess(ks::sel<"registeredObjects">());
  go = true;
  holder.wait();
  _KSSetLogCStringFunction(nullptr);
  _OVDebugLocking = NO;
  ASSERT_EQ(afterOwnThread, 1u);
  EXPECT_NE(lines[0].find("OVF lock violation in:[ECTestContext<"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" hasChanges] Thread:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(": Access with no lock. Lock count is:0  (break on"), std::string::npos) << lines[0];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(": Access when other thread holds lock  (break on"), std::string::npos) << lines[1];
}

// Before the switch the registry follows the unset class setting; the
// switch sets it and makes the registry retain what it holds.
TEST(EditingContextSwitchThread, TheSwitchMakesTheLockAndARetainingRegistry) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  OVEditingContext* ec = newContext();
  EXPECT_EQ(ec->_lock, nullptr);
  EXPECT_EQ(ec->_flags & OVEditingContext::kRetainsAllRegisteredObjects, 0u);
  id item = makeItem("a");
  ec->recordObject_globalID(item, itemGID(1));
  uint32_t count = ks::rootFace(item)->retainCount();
  becomeMultiThreaded();
  EXPECT_NE(ec->_lock, nullptr);
  EXPECT_NE(ec->_notificationQueue, nullptr);
  EXPECT_NE(ec->_flags & OVEditingContext::kRetainsAllRegisteredObjects, 0u);
  EXPECT_TRUE(OVEditingContext::class_()->instancesRetainRegisteredObjects());
  EXPECT_EQ(ks::rootFace(item)->retainCount(), count + 1);
  EXPECT_EQ(ec->objectForGlobalID(itemGID(1)), item);
  ec->forgetObject(item);
  EXPECT_EQ(ks::rootFace(item)->retainCount(), count);
}

TEST(EditingContextSingleThread, LockingDoesNothingAndNotificationsRunAtOnce) {
  if (ostest::ranInOwnProcess()) return;
  ks::AutoreleasePool pool;
  auto* ec = ks::as<ECTestContext>(newContext(ECTestContext::class_()));
  EXPECT_EQ(ec->_lock, nullptr);
  EXPECT_TRUE(ec->tryLock());
  ec->lock();
  EXPECT_EQ(ec->_lockCount, 0);
  ec->_sendOrEnqueueNotification_selector(storeNote(false), testHandler());
  EXPECT_EQ(ec->_handled, 1);
  ec->unlock();
  _OVDebugLocking = YES;  // no lock: nothing to check
  static int logged = 0;
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) { logged++; });
  ec->hasChanges();
  _KSSetLogCStringFunction(nullptr);
  _OVDebugLocking = NO;
  EXPECT_EQ(logged, 0);
}

TEST(EditingContextCollaborators, EditorsDelegateAndMessageHandler) {
  ks::AutoreleasePool pool;
  OVEditingContext* ec = newContext();
  id a = makeItem("a");
  id b = makeItem("b");
  uint32_t count = ks::rootFace(a)->retainCount();
  ec->addEditor(a);
  ec->addEditor(b);
  ec->addEditor(a);
  EXPECT_EQ(ks::rootFace(a)->retainCount(), count);  // not retained
  ec->removeEditor(a);  // the later entry goes
  {
    ks::AutoreleasePool inner;  // the arrays answered hold the editors
    KSArray* editors = ec->editors();
    ASSERT_EQ(editors->count(), 2u);
    EXPECT_EQ(editors->objectAtIndex(0), a);
    EXPECT_EQ(editors->objectAtIndex(1), b);
    ec->removeEditor(makeItem("never added"));
    EXPECT_EQ(ec->editors()->count(), 2u);
  }
  ec->setDelegate(a);
  ec->setMessageHandler(b);
  EXPECT_EQ(ec->delegate(), a);
  EXPECT_EQ(ec->messageHandler(), b);
  EXPECT_EQ(ks::rootFace(a)->retainCount(), count);
  EXPECT_EQ(text(ec->classInspectorClassName()), "PZCustomClassInspector");
}

}  // namespace

}  // namespace editing_context_thread_test
