// Memory across the bridge: the pin of a wrapper follows its object's
// count, an object only Java holds lives until its pool goes, a wrapper
// the collector finalizes releases its object once, on the reaper, the
// death row empties last queued first and waits for the reaper when the
// mode is switched off elsewhere, a class is redirected once, and the
// bridge's recursive lock. Objects of TrestleMortal count their deallocs.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "runtime/obrt_thread.h"
#include "trestle/KSBridgeRecursiveLock.h"
#include "trestle/KSJavaBridge.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleMemory.h"
#include "trestle/tests/TrestleFixture.h"

// A runtime object that records its dealloc: its tag, in order, and the
// thread it ran on.
struct TrestleMortal : KSObject {
  KS_CLASS_FACE(TrestleMortal)
  int _tag;
};

// Classes for the redirection: two below one base, and one that counts by
// its own retain and release (calling KSObject's after counting the call).
struct TrestleRedirectBase : KSObject {
  KS_CLASS_FACE(TrestleRedirectBase)
};
struct TrestleRedirectLeft : TrestleRedirectBase {
  KS_CLASS_FACE(TrestleRedirectLeft)
};
struct TrestleRedirectRight : TrestleRedirectBase {
  KS_CLASS_FACE(TrestleRedirectRight)
};
struct TrestleOwnCounting : KSObject {
  KS_CLASS_FACE(TrestleOwnCounting)
};
struct TrestleGeneratedLike : KSObject {
  KS_CLASS_FACE(TrestleGeneratedLike)
};

namespace {

struct Deaths {
  std::vector<int> tags;
  std::vector<cthread_t> threads;
  std::vector<bool> javaErrorPending;  // at each dealloc, on an attached thread
};
Deaths deaths;
std::mutex deathsLock;
int ownRetains = 0, ownReleases = 0;

void mortalDealloc(TrestleMortal* self, SEL cmd) {
  {
    std::lock_guard<std::mutex> hold(deathsLock);
    deaths.tags.push_back(self->_tag);
    deaths.threads.push_back(cthread_self());
    JNIEnv* ee = javavm::EE();
    deaths.javaErrorPending.push_back(ee && ee->ExceptionCheck());
  }
  ks::sendSuper<void>(&TrestleMortal::_obrt_class, self, cmd);
}

id ownRetain(TrestleOwnCounting* self, SEL cmd) {
  ++ownRetains;
  return ks::sendSuper<id>(&TrestleOwnCounting::_obrt_class, self, cmd);
}
void ownRelease(TrestleOwnCounting* self, SEL cmd) {
  ++ownReleases;
  ks::sendSuper<void>(&TrestleOwnCounting::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(TrestleMortal, KSObject);
KS_REGISTER_CLASS(TrestleMortal, {ks::method<mortalDealloc>("dealloc")}, {}, {ks::ivar<&TrestleMortal::_tag>("_tag")});
KS_CLASS_DEFINITION(TrestleRedirectBase, KSObject);
KS_REGISTER_CLASS(TrestleRedirectBase, {});
KS_CLASS_DEFINITION(TrestleRedirectLeft, TrestleRedirectBase);
KS_REGISTER_CLASS(TrestleRedirectLeft, {});
KS_CLASS_DEFINITION(TrestleRedirectRight, TrestleRedirectBase);
KS_REGISTER_CLASS(TrestleRedirectRight, {});
KS_CLASS_DEFINITION(TrestleOwnCounting, KSObject);
KS_REGISTER_CLASS(TrestleOwnCounting, {ks::method<ownRetain>("retain"), ks::method<ownRelease>("release")});
KS_CLASS_DEFINITION(TrestleGeneratedLike, KSObject);
KS_REGISTER_CLASS(TrestleGeneratedLike, {});

namespace {

class BridgeMemory : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    std::lock_guard<std::mutex> hold(deathsLock);
    deaths = {};
  }
  TrestleMortal* mortal(int tag) {
    TrestleMortal* made = TrestleMortal::class_()->alloc()->init();
    made->_tag = tag;
    return made;
  }
  std::vector<int> deadTags() {
    std::lock_guard<std::mutex> hold(deathsLock);
    return deaths.tags;
  }
  static bool queued(id object) {
    mutex_lock(&_BRIDGEReaperGate);
    bool found = false;
    for (uint32_t i = 0; i < _BRIDGEDeathRowCount; ++i) found = found || _BRIDGEDeathRow[i] == object;
    mutex_unlock(&_BRIDGEReaperGate);
    return found;
  }
  void collectUntil(const std::function<bool()>& done) {
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
    jmethodID runFinalization = env->GetStaticMethodID(system, "runFinalization", "()V");
    for (int i = 0; i < 200 && !done(); ++i) {
      env->CallStaticVoidMethod(system, gc);
      ASSERT_FALSE(env->ExceptionCheck());
      env->CallStaticVoidMethod(system, runFinalization);
      ASSERT_FALSE(env->ExceptionCheck());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    env->DeleteLocalRef(system);
  }
};

TEST_F(BridgeMemory, TheBridgeStartsInSafeModeWithItsStarterAsTheReaper) {
  EXPECT_EQ(__atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE), 1);
  // The machine, and so the bridge, started on this thread (the fixture's first case).
  EXPECT_EQ(_BRIDGEReaperThread, cthread_self());
  EXPECT_EQ(better_cthread_self(), cthread_self());
  EXPECT_TRUE(ks::rootFace(ks::classAsObject(KSJavaBridge::class_()))
                  ->respondsToSelector(ks::sel<"_purgeObjectsQueuedForRelease">()));
  // A thread the runtime did not start gets a record of its own, the same each time.
  cthread_t first = nullptr, second = nullptr;
  std::thread([&] {
    first = better_cthread_self();
    second = better_cthread_self();
  }).join();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, cthread_self());
}

TEST_F(BridgeMemory, AWrapperIsPinnedExactlyWhileRuntimeCodeHoldsItsObject) {
  TrestleMortal* object = mortal(1);
  jobject wrapper = KSIdToJavaHandle(object);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_TRUE(_BRIDGEClassMarks(TrestleMortal::class_()) & BRIDGERedirectedCountingMark);
  struct Step {
    const char* what;
    int change;  // +1 retain, -1 release
    uint32_t count;
    bool pinned;
  };
  EXPECT_EQ(object->retainCount(), 2u);
  EXPECT_TRUE(KSJavaObjectIsRetained(wrapper)) << "passed to Java";
  for (const Step& step : {Step{"retained again", +1, 3, true}, Step{"released to 2", -1, 2, true},
                           Step{"the runtime's last released", -1, 1, false}, Step{"held again", +1, 2, true},
                           Step{"and let go again", -1, 1, false}}) {
    if (step.change > 0)
      object->retain();
    else
      object->release();
    EXPECT_EQ(object->retainCount(), step.count) << step.what;
    EXPECT_EQ(KSJavaObjectIsRetained(wrapper), step.pinned ? YES : NO) << step.what;
  }
  // A thread not attached to the machine moves the pin as well.
  std::thread([object] { object->retain(); }).join();
  EXPECT_EQ(object->retainCount(), 2u);
  EXPECT_TRUE(KSJavaObjectIsRetained(wrapper)) << "retained on a thread not attached";
  std::thread([object] { object->release(); }).join();
  EXPECT_FALSE(KSJavaObjectIsRetained(wrapper)) << "released on a thread not attached";
  EXPECT_EQ(javavm::EE(), env);
  EXPECT_TRUE(deadTags().empty());
  // The Java side gives its reference up: the object goes, once.
  KSJavaRemoveMapping(wrapper, object, YES);
  EXPECT_EQ(deadTags(), std::vector<int>{1});
  EXPECT_FALSE(KSJavaObjectIsRetained(wrapper));
}

TEST_F(BridgeMemory, AnObjectOnlyJavaHoldsLivesUntilThePoolOfItsConversion) {
  TrestleMortal* object = mortal(2);
  _BRIDGEReplaceRetainReleaseMethods(TrestleMortal::class_());
  jclass root = JAVAFindClass(env, "brisen/amberlin/keelson/KSObject");
  jobject handle = env->NewObject(root, env->GetMethodID(root, "<init>", "(ZJ)V"), JNI_FALSE, jlong{0});
  ASSERT_NE(handle, nullptr);
  _KSAssociateJavaObjectNoRetain(handle, object);  // the count of 1 is Java's
  EXPECT_FALSE(KSJavaObjectIsRetained(handle));
  {
    ks::AutoreleasePool pool;
    id converted = KSJavaHandleToId(handle);
    EXPECT_EQ(converted, ks::toId(object));
    EXPECT_EQ(object->retainCount(), 2u);
    EXPECT_TRUE(KSJavaObjectIsRetained(handle)) << "the pool holds it besides Java";
    KSJavaRemoveMapping(handle, object, YES);  // Java lets go meanwhile
    EXPECT_TRUE(deadTags().empty()) << "the pool still holds it";
    EXPECT_FALSE(KSJavaObjectIsRetained(handle)) << "its pin ends with the association";
  }
  EXPECT_EQ(deadTags(), std::vector<int>{2});
}

TEST_F(BridgeMemory, AFinalizedWrapperReleasesItsObjectOnceOnTheReaper) {
  struct Case {
    const char* purge;
    void (*run)();
  };
  int tag = 10;
  for (const Case& c : {Case{"_KSJavaStubExit", [] { _KSJavaStubExit(_KSJavaStubEnter()); }},
                        Case{"+_purgeObjectsQueuedForRelease",
                             [] { KSJavaBridge::class_()->_purgeObjectsQueuedForRelease(); }}}) {
    TrestleMortal* object = mortal(++tag);
    env->PushLocalFrame(8);
    ASSERT_NE(KSIdToJavaHandle(object), nullptr);
    env->PopLocalFrame(nullptr);  // no Java reference is left
    object->release();            // nor a runtime one: the wrapper is unpinned
    collectUntil([&] { return queued(object); });
    ASSERT_TRUE(queued(object)) << c.purge << ": the collector did not finalize the wrapper";
    EXPECT_EQ(KSJavaLookupId(object), nullptr) << c.purge;
    EXPECT_TRUE(deadTags().empty()) << c.purge << ": released off the reaper";
    // Elsewhere than on the reaper a purge releases nothing.
    std::thread([] { _KSJavaStubExit(0); }).join();
    EXPECT_TRUE(deadTags().empty()) << c.purge;
    c.run();
    EXPECT_EQ(deadTags(), std::vector<int>{tag}) << c.purge;
    std::lock_guard<std::mutex> hold(deathsLock);
    ASSERT_EQ(deaths.threads.size(), 1u);
    EXPECT_EQ(deaths.threads[0], _BRIDGEReaperThread) << c.purge;
    deaths = {};
  }
}

TEST_F(BridgeMemory, TheDeathRowEmptiesLastQueuedFirstAndKeepsItsArray) {
  std::vector<TrestleMortal*> objects = {mortal(1), mortal(2), mortal(3)};  // A, B, C
  for (TrestleMortal* each : objects) _KSJavaSafeRelease(each);
  EXPECT_TRUE(deadTags().empty()) << "queued, even on the reaper";
  _KSJavaStubExit(0);
  EXPECT_EQ(deadTags(), (std::vector<int>{3, 2, 1}));
  mutex_lock(&_BRIDGEReaperGate);
  EXPECT_EQ(_BRIDGEDeathRowCount, 0u);
  EXPECT_NE(_BRIDGEDeathRow, nullptr) << "the array is kept for the next row";
  EXPECT_GE(_BRIDGEDeathRowCapacity, 30u);
  mutex_unlock(&_BRIDGEReaperGate);
  // A row that outgrows its first array doubles it.
  for (int i = 0; i < 31; ++i) _KSJavaSafeRelease(mortal(100 + i));
  mutex_lock(&_BRIDGEReaperGate);
  EXPECT_EQ(_BRIDGEDeathRowCount, 31u);
  EXPECT_EQ(_BRIDGEDeathRowCapacity, 60u);
  mutex_unlock(&_BRIDGEReaperGate);
  _KSJavaStubExit(0);
  EXPECT_EQ(deadTags().size(), 34u);
  EXPECT_EQ(deadTags().back(), 100);
}

// A native's guard sets a pending Java error aside only for its own
// level's releases; the reaper's exit sets one aside for the row's, which
// may call Java, and posts the same error again after them.
TEST_F(BridgeMemory, TheReapersExitReleasesTheRowWithNoJavaErrorPending) {
  _KSJavaSafeRelease(mortal(1));
  jclass state = env->FindClass("java/lang/IllegalStateException");
  ASSERT_NE(state, nullptr);
  env->ThrowNew(state, "the native's own");
  jthrowable thrown = env->ExceptionOccurred();
  _KSJavaStubExit(0);
  jthrowable after = env->ExceptionOccurred();
  env->ExceptionClear();
  EXPECT_TRUE(after && env->IsSameObject(after, thrown)) << "the native's error is pending again";
  EXPECT_EQ(deadTags(), std::vector<int>{1});
  std::lock_guard<std::mutex> hold(deathsLock);
  EXPECT_EQ(deaths.javaErrorPending, std::vector<bool>{false});
  env->DeleteLocalRef(after);
  env->DeleteLocalRef(thrown);
  env->DeleteLocalRef(state);
}

TEST_F(BridgeMemory, SwitchedOffElsewhereTheRowWaitsForTheReaper) {
  TrestleMortal* queuedFirst = mortal(1);
  _KSJavaSafeRelease(queuedFirst);
  std::thread([] { _KSJavaEnableSafeDeallocation(NO); }).join();
  EXPECT_EQ(__atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE), 0);
  EXPECT_TRUE(deadTags().empty()) << "the row is the reaper's to release";
  // With the mode off a release happens at once, on the calling thread.
  TrestleMortal* atOnce = mortal(2);
  std::thread([atOnce] { _KSJavaSafeRelease(atOnce); }).join();
  EXPECT_EQ(deadTags(), std::vector<int>{2});
  {
    LogCapture log;
    _KSJavaEnableSafeDeallocation(NO);  // none standing: logged, nothing changes
    EXPECT_EQ(log.count("switched off with no request standing"), 1u);
  }
  EXPECT_EQ(__atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE), 0);
  _KSJavaStubExit(0);
  EXPECT_EQ(deadTags(), (std::vector<int>{2, 1}));
  _KSJavaEnableSafeDeallocation(YES);
  EXPECT_EQ(__atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE), 1);
  // Withdrawn on the reaper, the last request empties the row at once.
  _KSJavaEnableSafeDeallocation(YES);
  _KSJavaSafeRelease(mortal(3));
  _KSJavaEnableSafeDeallocation(NO);
  EXPECT_EQ(deadTags().size(), 2u) << "one request still stands";
  _KSJavaEnableSafeDeallocation(NO);
  EXPECT_EQ(deadTags(), (std::vector<int>{2, 1, 3}));
  _KSJavaEnableSafeDeallocation(YES);
}

int methodLists(Class cls) {
  int lists = 0;
  void* iterator = nullptr;
  while (class_nextMethodList(cls, &iterator)) ++lists;
  return lists;
}

TEST_F(BridgeMemory, AClassIsRedirectedOnce) {
  Class base = TrestleRedirectBase::class_(), left = TrestleRedirectLeft::class_(),
        right = TrestleRedirectRight::class_();
  int baseLists = methodLists(base), leftLists = methodLists(left);
  BOOL shown = BRIDGEShowRetainReleaseReplacements;
  BRIDGEShowRetainReleaseReplacements = YES;
  struct Case {
    Class cls;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{left, {"replace retain/release on TrestleRedirectLeft",
                                    "replace retain/release on TrestleRedirectBase"}},
                        Case{left, {}}, Case{right, {"replace retain/release on TrestleRedirectRight"}}}) {
    LogCapture log;
    _BRIDGEReplaceRetainReleaseMethods(c.cls);
    EXPECT_EQ(log.captured, c.lines) << c.cls->name;
  }
  BRIDGEShowRetainReleaseReplacements = shown;
  for (Class each : {base, left, right}) EXPECT_TRUE(_BRIDGEClassMarks(each) & BRIDGERedirectedCountingMark) << each->name;
  // The base gained the counting methods once; the classes below it have
  // none of their own to wrap and gained nothing.
  EXPECT_EQ(methodLists(base), baseLists + 1);
  EXPECT_EQ(methodLists(left), leftLists);
  // A class marked as counting by itself is left alone; nil is nothing.
  _BRIDGEMarkClass(TrestleGeneratedLike::class_(), BRIDGEGeneratedClassMark);
  _BRIDGEReplaceRetainReleaseMethods(TrestleGeneratedLike::class_());
  EXPECT_FALSE(_BRIDGEClassMarks(TrestleGeneratedLike::class_()) & BRIDGERedirectedCountingMark);
  _BRIDGEReplaceRetainReleaseMethods(nullptr);

  // Objects of a redirected class still count, and the pin follows.
  TrestleRedirectLeft* object = TrestleRedirectLeft::class_()->alloc()->init();
  jobject wrapper = KSIdToJavaHandle(object);
  EXPECT_TRUE(KSJavaObjectIsRetained(wrapper));
  object->release();
  EXPECT_FALSE(KSJavaObjectIsRetained(wrapper));
  EXPECT_EQ(object->retainCount(), 1u);
  KSJavaRemoveMapping(wrapper, object, YES);

  // A class's own retain and release are wrapped: they still run, once each.
  TrestleOwnCounting* own = TrestleOwnCounting::class_()->alloc()->init();
  ownRetains = ownReleases = 0;
  jobject ownWrapper = KSIdToJavaHandle(own);
  EXPECT_EQ(ownRetains, 1) << "the association's retain";
  EXPECT_TRUE(KSJavaObjectIsRetained(ownWrapper));
  own->release();
  EXPECT_EQ(ownReleases, 1);
  EXPECT_FALSE(KSJavaObjectIsRetained(ownWrapper));
  KSJavaRemoveMapping(ownWrapper, own, YES);
  EXPECT_EQ(ownReleases, 2);
}

TEST_F(BridgeMemory, BadInputChangesNothing) {
  _KSJavaSafeRelease(nil);
  trestle::pinFollowsCount(nil);
  TrestleMortal* loose = mortal(5);
  trestle::pinFollowsCount(loose);  // no counterpart: nothing to pin
  EXPECT_EQ(loose->retainCount(), 1u);
  EXPECT_EQ(KSJavaLookupId(loose), nullptr);
  loose->release();
  EXPECT_EQ(deadTags(), std::vector<int>{5});
  mutex_lock(&_BRIDGEReaperGate);
  EXPECT_EQ(_BRIDGEDeathRowCount, 0u);
  mutex_unlock(&_BRIDGEReaperGate);
}

TEST_F(BridgeMemory, TheRecursiveLockHasOneOwnerAtATime) {
  KSBridgeRecursiveLock* lock = KSBridgeRecursiveLock::class_()->alloc()->init();
  auto description = [&] { return std::string(ks::rootFace(lock)->description()->UTF8String()); };
  auto otherThreadTakes = [&] {
    BOOL took = NO;
    std::thread([&] {
      took = lock->tryLock();
      if (took) lock->unlock();
    }).join();
    return took;
  };
  EXPECT_NE(description().find("locked: NO  recursion count: 0"), std::string::npos) << description();
  lock->lock();
  lock->lock();
  EXPECT_NE(description().find("locked: YES  recursion count: 2"), std::string::npos) << description();
  EXPECT_FALSE(lock->tryLock()) << "not even for its owner";
  EXPECT_FALSE(otherThreadTakes());
  EXPECT_FALSE(lock->lockBeforeDate(nullptr));
  lock->unlock();
  EXPECT_FALSE(otherThreadTakes());
  lock->unlock();
  EXPECT_TRUE(otherThreadTakes());

  // A thread that waits in lock gets it when the owner lets go.
  lock->lock();
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    lock->lock();
    got = true;
    lock->unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  lock->unlock();
  waiter.join();
  EXPECT_TRUE(got.load());

  // An unlock more is logged and changes nothing: the lock still works.
  {
    LogCapture log;
    lock->unlock();
    EXPECT_EQ(log.count("while nobody holds it; nothing changed"), 1u);
  }
  EXPECT_NE(description().find("recursion count: 0"), std::string::npos) << description();
  EXPECT_TRUE(lock->tryLock());
  EXPECT_FALSE(otherThreadTakes());
  // Another thread's unlock is logged and counts.
  {
    LogCapture log;
    std::thread([&] { lock->unlock(); }).join();
    EXPECT_EQ(log.count("while thread"), 1u);
  }
  EXPECT_TRUE(otherThreadTakes());

  lock->release();
}

}  // namespace
