// The undo manager on the current thread's run loop: the per-event group
// opened by the first registration of an event and closed when the loop
// has finished it, undo and redo with their notifications, the level
// limit, disabling, action names and menu titles, recording a forwarded
// message, removal by target, and every failure text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/objects/KSUndoObject.h"
#include "keelson/objects/KSUndoStack.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSBundlePrivate.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTimer.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

// A document whose changes register their undo with its manager: setValue:
// through a light action, setNumber: through prepareWithInvocationTarget:.
struct UndoDocument : KSObject {
  KS_CLASS_FACE(UndoDocument)
  KSUndoManager* manager;
  const char* name;
  KSString* value;
  int32_t number;

  void setValue(KSString* v) { ks::send<void>(this, ks::sel<"setValue:">(), v); }
  void setNumber(int32_t n) { ks::send<void>(this, ks::sel<"setNumber:">(), n); }
};

// Records the names of the notifications it observes; its event: runs the
// test's body for the current event.
struct UndoWatcher : KSObject {
  KS_CLASS_FACE(UndoWatcher)
};

namespace {

using ks::sel;
using Log = std::vector<std::string>;

Log& log() {
  static Log entries;
  return entries;
}
std::function<void()> eventBody;
std::function<void()> onCheckpoint;

void setValue(UndoDocument* self, SEL, KSString* v) {
  log().push_back(std::string(self->name) + ".setValue:" + cTextOrNil(v));
  self->manager->registerUndoWithTarget_selector_object(self, sel<"setValue:">(), self->value);
  KSRelease(self->value);
  self->value = KSRetain(v);
}

void setNumber(UndoDocument* self, SEL, int32_t n) {
  log().push_back(std::string(self->name) + ".setNumber:" + std::to_string(n));
  ks::send<void>(self->manager->prepareWithInvocationTarget(self), sel<"setNumber:">(), self->number);
  self->number = n;
}

void redoNow(UndoDocument* self, SEL, id) { self->manager->redo(); }

void documentDealloc(UndoDocument* self, SEL cmd) {
  log().push_back(std::string(self->name) + ".dealloc");
  KSRelease(self->value);
  ks::sendSuper<void>(&UndoDocument::_obrt_class, self, cmd);
}

void observe(UndoWatcher*, SEL, KSNotification* note) {
  std::string name = cTextOrNil(note->name());
  log().push_back(name.substr(std::string("KSUndoManager").size()));
  if (name == "KSUndoManagerCheckpointNotification" && onCheckpoint) onCheckpoint();
}

void event(UndoWatcher*, SEL, id) {
  std::function<void()> body = std::move(eventBody);
  eventBody = nullptr;
  body();
}

}  // namespace

KS_CLASS_DEFINITION(UndoDocument, KSObject);
KS_REGISTER_CLASS(UndoDocument, {
                                    ks::method<setValue>("setValue:"),
                                    ks::method<setNumber>("setNumber:"),
                                    ks::method<redoNow>("redoNow:"),
                                    ks::method<documentDealloc>("dealloc"),
                                });
KS_CLASS_DEFINITION(UndoWatcher, KSObject);
KS_REGISTER_CLASS(UndoWatcher, {ks::method<observe>("observe:"), ks::method<event>("event:")});

namespace {

const Log kNone;

class UndoManagerTest : public ::testing::Test {
 protected:
  std::vector<UndoDocument*> documents;  // before doc, which joins it
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  KSUndoManager* undo = KSUndoManager::class_()->alloc()->init();
  UndoWatcher* watcher = UndoWatcher::class_()->alloc()->init();
  UndoDocument* doc = document("doc");

  UndoManagerTest() {
    log().clear();
    onCheckpoint = nullptr;
    center->addObserver_selector_name_object(watcher, sel<"observe:">(), nil, undo);
  }
  ~UndoManagerTest() override {
    center->removeObserver(watcher);
    KSRelease(undo);
    KSRelease(watcher);
    for (UndoDocument* d : documents) KSRelease(d);
    onCheckpoint = nullptr;
  }

  UndoDocument* document(const char* name) {
    UndoDocument* d = UndoDocument::class_()->alloc()->init();
    d->manager = undo;
    d->name = name;
    d->value = KSRetain(ks::str<"0">());
    documents.push_back(d);
    return d;
  }
  // One pass of the loop: what was scheduled to run after the event that
  // the test body stands for runs first.
  void pass() { loop->limitDateForMode(KSDefaultRunLoopMode); }
  // body runs as an event of the loop (a timer firing), which performs
  // what is due after an event once the body returns.
  void runEvent(std::function<void()> body) {
    eventBody = std::move(body);
    KSTimer::class_()->scheduledTimerWithTimeInterval_target_selector_userInfo_repeats(0, watcher, sel<"event:">(),
                                                                                       nil, NO);
    for (int i = 0; eventBody && i < 1000; i++) {
      if (i) usleep(100);
      pass();
    }
    ASSERT_FALSE(eventBody) << "the timer never fired";
  }
  // The manager's undoable edits as one closed top-level group.
  void edit(std::initializer_list<const char*> values, const char* name = nullptr) {
    for (const char* v : values) doc->setValue(KSString::class_()->stringWithCString(v));
    if (name) undo->setActionName(KSString::class_()->stringWithCString(name));
    pass();
  }
  // Pending end-of-event performs with the manager as target.
  int pendingEnds() {
    int n = 0;
    for (KSPerformTimer* p = loop->_performers; p; p = p->link)
      n += p->target == undo && !(p->flags & KSPerformTimer::invalid);
    return n;
  }
  Log take() {
    Log out = log();
    log().clear();
    return out;
  }
  // What reached the documents since the last take, notifications left out.
  Log calls() {
    Log out;
    for (const std::string& entry : take())
      if (entry.find('.') != std::string::npos) out.push_back(entry);
    return out;
  }
  uint32_t undoGroups() { return undo->_undoStack->count(); }
};

// A reason with the manager's (or stack's) address replaced by "ADDR".
std::string masked(const std::string& reason) {
  return std::regex_replace(reason, std::regex("0x[0-9a-f]+"), "ADDR");
}

TEST_F(UndoManagerTest, WithoutGroupingByEventARegistrationOutsideAGroupRaisesAndRecordsNothing) {
  undo->setGroupsByEvent(NO);
  KSString* old = KSString::class_()->alloc()->initWithCString("old");
  KSRelease(doc->value);
  doc->value = old;
  uint32_t held = old->retainCount();
  Raised r = raisedBy([&] { doc->setValue(ks::str<"1">()); });
  EXPECT_EQ(r.name, "KSInternalInconsistencyException");
  EXPECT_EQ(masked(r.reason),
            "_registerUndoObject:: KSUndoManager ADDR is in invalid state, must begin a group before registering "
            "undo\n");
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(undo->groupingLevel(), 0);
  EXPECT_EQ(old->retainCount(), held) << "the refused entry let its argument go";
  Raised named = raisedBy([&] { undo->setActionName(ks::str<"Name">()); });
  EXPECT_EQ(masked(named.reason),
            "_setGroupIdentifier:: KSUndoManager ADDR is in invalid state, must begin a group before registering "
            "undo\n");
  EXPECT_EQ(take(), (Log{"doc.setValue:1"}));
}

TEST_F(UndoManagerTest, ARegistrationOpensThePerEventGroupAndTheEndOfTheEventClosesIt) {
  int32_t levelInEvent = -1;
  BOOL undoableInEvent = NO;
  runEvent([&] {
    doc->setValue(ks::str<"1">());
    levelInEvent = undo->groupingLevel();
    undoableInEvent = undo->canUndo();
  });
  EXPECT_EQ(levelInEvent, 1);
  EXPECT_TRUE(undoableInEvent);
  EXPECT_EQ(undo->groupingLevel(), 0) << "the loop closed the group once it had handled the event";
  EXPECT_EQ(pendingEnds(), 0);
  EXPECT_EQ(take(), (Log{"doc.setValue:1", "DidOpenUndoGroupNotification", "CheckpointNotification",
                         "WillCloseUndoGroupNotification"}));
  EXPECT_TRUE(undo->canUndo());
  undo->undo();
  EXPECT_EQ(cTextOrNil(doc->value), "0");
}

TEST_F(UndoManagerTest, TheEventGroupEndsOnlyInTheManagersModes) {
  KSMutableArray* modes = KSMutableArray::class_()->arrayWithObject(ks::str<"UndoTestMode">());
  undo->setRunLoopModes(modes);
  modes->addObject(KSDefaultRunLoopMode);
  EXPECT_EQ(undo->runLoopModes()->count(), 1u) << "the manager keeps a copy";
  doc->setValue(ks::str<"1">());
  pass();
  EXPECT_EQ(undo->groupingLevel(), 1);
  loop->limitDateForMode(ks::str<"UndoTestMode">());
  EXPECT_EQ(undo->groupingLevel(), 0);
}

TEST_F(UndoManagerTest, UndoWithinTheEventClosesTheGroupCancelsItsEndAndUndoes) {
  runEvent([&] {
    doc->setValue(ks::str<"1">());
    EXPECT_EQ(pendingEnds(), 1);
    undo->undo();
    EXPECT_EQ(pendingEnds(), 0);
    EXPECT_EQ(undo->groupingLevel(), 0);
  });
  EXPECT_EQ(cTextOrNil(doc->value), "0");
  EXPECT_EQ(undo->groupingLevel(), 0);
  EXPECT_FALSE(undo->canUndo());
  EXPECT_TRUE(undo->canRedo());

  // A group of the caller's own inside the per-event group: level 2.
  runEvent([&] {
    undo->beginUndoGrouping();
    doc->setValue(ks::str<"2">());
    EXPECT_EQ(undo->groupingLevel(), 2);
    Raised r = raisedBy([&] { undo->undo(); });
    EXPECT_EQ(masked(r.reason), "undo: KSUndoManager ADDR is in invalid state, undo was called with too many nested "
                                "undo groups");
    EXPECT_EQ(undo->groupingLevel(), 2);
    undo->endUndoGrouping();
    EXPECT_EQ(undo->groupingLevel(), 1);
  });
  EXPECT_EQ(undo->groupingLevel(), 0);
  undo->undo();
  EXPECT_EQ(cTextOrNil(doc->value), "0");
}

TEST_F(UndoManagerTest, UndoRunsNewestFirstAndRedoReplaysOneGroupNamedLikeTheUndoneOne) {
  edit({"1"}, "First");
  edit({"2", "3", "4"}, "Typing");
  take();
  undo->undo();
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "CheckpointNotification", "WillUndoChangeNotification",
                         "doc.setValue:3", "doc.setValue:2", "doc.setValue:1", "CheckpointNotification",
                         "DidUndoChangeNotification"}));
  EXPECT_EQ(cTextOrNil(undo->redoActionName()), "Typing");
  EXPECT_EQ(cTextOrNil(undo->undoActionName()), "First");
  undo->undo();
  EXPECT_EQ(cTextOrNil(doc->value), "0");
  EXPECT_EQ(cTextOrNil(undo->redoActionName()), "First");
  EXPECT_FALSE(undo->canUndo());
  take();

  undo->redo();
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "WillRedoChangeNotification", "doc.setValue:1",
                         "CheckpointNotification", "CheckpointNotification", "DidRedoChangeNotification"}));
  EXPECT_EQ(cTextOrNil(undo->undoActionName()), "First");
  EXPECT_TRUE(undo->canRedo()) << "the other undone group stays redoable";
  EXPECT_EQ(cTextOrNil(undo->redoActionName()), "Typing");
  take();
  undo->redo();
  EXPECT_EQ(cTextOrNil(doc->value), "4");
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "WillRedoChangeNotification", "doc.setValue:2",
                         "doc.setValue:3", "doc.setValue:4", "CheckpointNotification", "CheckpointNotification",
                         "DidRedoChangeNotification"}));
  EXPECT_FALSE(undo->canRedo());
  undo->undo();
  EXPECT_EQ(cTextOrNil(doc->value), "1") << "the redone group is one undo step again";
}

TEST_F(UndoManagerTest, ANewRegistrationEmptiesTheRedoStackButNamingDoesNot) {
  edit({"1"});
  edit({"2"});
  undo->undo();
  ASSERT_TRUE(undo->canRedo());
  undo->setActionName(ks::str<"Renamed">());
  EXPECT_TRUE(undo->canRedo());
  pass();
  doc->setValue(ks::str<"5">());
  EXPECT_FALSE(undo->canRedo());
}

TEST_F(UndoManagerTest, LevelsOfUndoKeepTheNewestTopLevelGroups) {
  undo->setLevelsOfUndo(2);
  UndoDocument* first = document("first");
  first->setValue(ks::str<"a">());
  pass();
  // A nested group counts as part of its top-level group.
  doc->setValue(ks::str<"1">());
  undo->beginUndoGrouping();
  doc->setValue(ks::str<"2">());
  undo->endUndoGrouping();
  pass();
  EXPECT_EQ(undoGroups(), 2u);
  doc->setValue(ks::str<"3">());
  EXPECT_EQ(undoGroups(), 3u) << "the open group counts; the trim waits for it to close";
  pass();
  EXPECT_EQ(undoGroups(), 2u);
  take();
  undo->undo();
  undo->undo();
  EXPECT_FALSE(undo->canUndo());
  undo->undo();
  EXPECT_EQ(calls(), (Log{"doc.setValue:2", "doc.setValue:1", "doc.setValue:0"}));
  EXPECT_EQ(cTextOrNil(first->value), "a") << "the oldest group was discarded";

  undo->removeAllActions();
  undo->setLevelsOfUndo(0);
  for (const char* v : {"4", "5", "6", "7"}) edit({v});
  EXPECT_EQ(undoGroups(), 4u) << "0 is no limit";
  undo->setLevelsOfUndo(1);
  EXPECT_EQ(undoGroups(), 1u) << "lowering trims at once, oldest first";
  EXPECT_EQ(undo->levelsOfUndo(), 1u);
  undo->setLevelsOfUndo(0);
  EXPECT_EQ(undoGroups(), 1u);
  take();
  undo->undo();
  EXPECT_EQ(calls(), Log{"doc.setValue:6"});
  EXPECT_FALSE(undo->canUndo());
}

TEST_F(UndoManagerTest, DisablingCountsAndDropsRegistrationsAndGroups) {
  undo->disableUndoRegistration();
  undo->disableUndoRegistration();
  undo->enableUndoRegistration();
  EXPECT_FALSE(undo->isUndoRegistrationEnabled());
  KSString* arg = KSString::class_()->alloc()->initWithCString("held only by the action");
  uint32_t held = arg->retainCount();
  undo->registerUndoWithTarget_selector_object(doc, sel<"setValue:">(), arg);
  EXPECT_EQ(arg->retainCount(), held) << "the dropped entry let its argument go";
  KSRelease(arg);
  undo->beginUndoGrouping();
  undo->setActionName(ks::str<"Ignored">());
  EXPECT_EQ(undo->groupingLevel(), 0);
  undo->endUndoGrouping();
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(take(), kNone);
  undo->enableUndoRegistration();
  EXPECT_TRUE(undo->isUndoRegistrationEnabled());
  Raised r = raisedBy([&] { undo->enableUndoRegistration(); });
  EXPECT_EQ(masked(r.reason),
            "enableUndoRegistration: KSUndoManager ADDR is in invalid state, enableUndoRegistration may only be "
            "invoked with matching call to disableUndoRegistration\n");
  EXPECT_TRUE(undo->isUndoRegistrationEnabled());
  edit({"1"});
  EXPECT_TRUE(undo->canUndo());
}

TEST_F(UndoManagerTest, UndoOnAnEmptyManagerPostsOnlyTheCheckpoint) {
  undo->undo();
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "CheckpointNotification"}));
  undo->redo();
  EXPECT_EQ(take(), Log{"CheckpointNotification"});
}

TEST_F(UndoManagerTest, ACheckpointRequestedWhileOneIsPostedIsDropped) {
  int observed = 0;
  onCheckpoint = [&] {
    observed++;
    undo->canRedo();
    if (observed == 1) ks::raise(KSGenericException, "observer failed");
  };
  Raised r = raisedBy([&] { undo->canRedo(); });
  EXPECT_EQ(r.reason, "observer failed");
  EXPECT_EQ(observed, 1);
  undo->canRedo();
  EXPECT_EQ(observed, 2) << "a raising observer does not silence later checkpoints";
}

// The base library's "Undo" table's text for key; "missing" when the
// table lacks the key.
std::string shipped(const char* key) {
  KSBundle* keelson = _KSKeelsonBundle();
  return keelson ? cTextOrNil(keelson->localizedStringForKey_value_table(KSString::class_()->stringWithCString(key),
                                                                   ks::str<"missing">(), ks::str<"Undo">()))
                 : "no bundle";
}

TEST_F(UndoManagerTest, MenuTitlesComeFromTheShippedTable) {
  for (const char* key : {"&Undo", "&Redo", "&Undo %@", "&Redo %@"}) EXPECT_EQ(shipped(key), key);
  // With the switches on, a text the table lacks comes back as the key in
  // capitals, and a text from a table comes back marked.
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  KSDictionary* saved = KSRetain(defaults->volatileDomainForName(KSArgumentDomain));
  KSMutableDictionary* domain = ks::as<KSMutableDictionary>(saved->mutableCopy()->autorelease());
  domain->setObject_forKey(ks::str<"YES">(), ks::str<"KSShowNonLocalizedStrings">());
  domain->setObject_forKey(ks::str<"YES">(), ks::str<"KSShowNonLocalizableStrings">());
  defaults->setVolatileDomain_forName(domain, KSArgumentDomain);
  _KSBundleRereadLocalizationSwitches();
  {
    LogCapture quiet;
    EXPECT_EQ(shipped("&Nothing"), "missing");
    EXPECT_EQ(cTextOrNil(_KSKeelsonBundle()->localizedStringForKey_value_table(ks::str<"&Nothing">(), __KSEmptyString,
                                                                         ks::str<"Undo">())),
              "&NOTHING");
    KSString* title = undo->undoMenuItemTitle();
    EXPECT_EQ(cTextOrNil(title), "&Undo");
    EXPECT_TRUE(_KSIsLocalizedString(title));
    EXPECT_EQ(cTextOrNil(undo->redoMenuTitleForUndoActionName(ks::str<"Typing">())), "&Redo Typing");
    EXPECT_EQ(quiet.count("not found in strings table \"Undo\""), 1u) << "only the missing key was reported";
  }
  defaults->setVolatileDomain_forName(saved, KSArgumentDomain);
  KSRelease(saved);
  _KSBundleRereadLocalizationSwitches();
}

TEST_F(UndoManagerTest, AnActionNameBelongsToTheOutermostGroupAndMakesTheMenuTitles) {
  EXPECT_EQ(cTextOrNil(undo->undoActionName()), "");
  EXPECT_EQ(cTextOrNil(undo->redoActionName()), "");
  EXPECT_EQ(cTextOrNil(undo->undoMenuItemTitle()), shipped("&Undo"));
  EXPECT_EQ(cTextOrNil(undo->redoMenuItemTitle()), shipped("&Redo"));
  undo->beginUndoGrouping();
  undo->beginUndoGrouping();
  EXPECT_EQ(undo->groupingLevel(), 3);
  undo->setActionName(ks::str<"Typing">());
  doc->setValue(ks::str<"1">());
  undo->endUndoGrouping();
  undo->endUndoGrouping();
  EXPECT_EQ(cTextOrNil(undo->undoActionName()), "Typing") << "named on the per-event group";
  pass();
  EXPECT_EQ(cTextOrNil(undo->undoActionName()), "Typing");
  EXPECT_EQ(cTextOrNil(undo->undoMenuItemTitle()), "&Undo Typing");
  undo->undo();
  EXPECT_EQ(cTextOrNil(undo->undoMenuItemTitle()), "&Undo");
  EXPECT_EQ(cTextOrNil(undo->redoMenuItemTitle()), "&Redo Typing");
  EXPECT_EQ(cTextOrNil(undo->redoMenuTitleForUndoActionName(ks::str<"X">())), "&Redo X");
}

TEST_F(UndoManagerTest, OnePreparationRecordsExactlyOneForwardedMessage) {
  doc->setNumber(5);
  pass();
  EXPECT_EQ(doc->number, 5);
  undo->undo();
  EXPECT_EQ(doc->number, 0);
  EXPECT_EQ(calls(), (Log{"doc.setNumber:5", "doc.setNumber:0"}));
  undo->redo();
  EXPECT_EQ(doc->number, 5);

  // The preparation was used up: the next message the manager lacks is
  // not recorded.
  {
    LogCapture quiet;
    Raised second = raisedBy([&] { ks::send<void>(undo, sel<"setNumber:">(), 9); });
    EXPECT_EQ(second.name, "KSInvalidArgumentException");
  }
  // Handed an invocation with no target prepared, the manager says so.
  KSInvocation* invocation =
      KSInvocation::class_()->invocationWithMethodSignature(doc->methodSignatureForSelector(sel<"setNumber:">()));
  invocation->setSelector(sel<"setNumber:">());
  Raised r = raisedBy([&] { undo->forwardInvocation(invocation); });
  EXPECT_EQ(r.name, "KSInternalInconsistencyException");
  EXPECT_EQ(masked(r.reason),
            "forwardInvocation:: KSUndoManager ADDR received forwarded invocation while invocation target is nil. "
            "Call prepareWithInvocationTarget: before invoking setNumber:");
  EXPECT_EQ(doc->number, 5);
}

TEST_F(UndoManagerTest, RemovalByTargetLeavesTheGroupsAndAFreedTargetIsNeverReached) {
  UndoDocument* gone = UndoDocument::class_()->alloc()->init();
  gone->manager = undo;
  gone->name = "gone";
  gone->value = KSRetain(ks::str<"0">());
  gone->setValue(ks::str<"1">());
  pass();
  gone->setValue(ks::str<"2">());
  doc->setValue(ks::str<"1">());
  gone->setNumber(3);
  pass();
  undo->removeAllActionsWithTarget(gone);
  undo->removeAllActionsWithTarget(nil);
  KSRelease(gone);
  EXPECT_EQ(undoGroups(), 2u);
  take();
  undo->undo();
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "CheckpointNotification", "WillUndoChangeNotification",
                         "doc.setValue:0", "CheckpointNotification", "DidUndoChangeNotification"}));
  undo->undo();
  EXPECT_EQ(take(), (Log{"CheckpointNotification", "CheckpointNotification", "WillUndoChangeNotification",
                         "CheckpointNotification", "DidUndoChangeNotification"}))
      << "the emptied group is undone as a step that performs nothing";
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(cTextOrNil(doc->value), "0");
}

TEST_F(UndoManagerTest, AManagerFreedWithItsEventGroupOpenCancelsTheEnd) {
  KSUndoManager* brief = KSUndoManager::class_()->alloc()->init();
  brief->registerUndoWithTarget_selector_object(doc, sel<"setValue:">(), nil);
  KSRelease(brief);
  pass();
  EXPECT_EQ(calls(), kNone);
}

TEST_F(UndoManagerTest, StacksAndEntriesDescribeThemselves) {
  undo->setGroupsByEvent(NO);
  undo->beginUndoGrouping();
  undo->registerUndoWithTarget_selector_object(doc, sel<"setValue:">(), ks::str<"v">());
  undo->registerUndoWithTarget_selector_object(doc, sel<"setValue:">(), nil);
  ks::send<void>(undo->prepareWithInvocationTarget(doc), sel<"setNumber:">(), 1);
  undo->endUndoGrouping();
  EXPECT_EQ(masked(cTextOrNil(undo->_undoStack->description())),
            "Stack: ADDR\n"
            "0: endUndoGrouping\n"
            "1: target: UndoDocument ADDR -- selector:setNumber:\n"
            "2: target: UndoDocument ADDR -- selector:setValue: -- arg:none ADDR\n"
            "3: target: UndoDocument ADDR -- selector:setValue: -- arg:KSConstantString ADDR\n"
            "4: beginUndoGrouping\n");
}

TEST_F(UndoManagerTest, FailuresRaiseTheirTexts) {
  undo->setGroupsByEvent(NO);
  _KSUndoStack* stack = _KSUndoStack::class_()->alloc()->init();
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* reason;
  };
  const Case cases[] = {
      {"end without begin", [&] { undo->endUndoGrouping(); },
       "endUndoGrouping: KSUndoManager ADDR is in invalid state, endUndoGrouping called with no matching begin\n"},
      {"undo with a group open",
       [&] {
         undo->beginUndoGrouping();
         undo->undoNestedGroup();
       },
       "undoNestedGroup: KSUndoManager ADDR is in invalid state, call endUndoGrouping before calling this "
       "method\n"},
      {"stack pushes an end first",
       [&] { stack->push(_KSUndoEndMark::class_()->alloc()->init()); },
       "push: -- _KSUndoStack ADDR pushing more ends than begins onto stack"},
      {"stack names without a begin mark", [&] { stack->setGroupIdentifier(ks::str<"x">()); },
       "setGroupIdentifier:: _KSUndoStack ADDR is in invalid state, calling setGroupIdentifier with no begin group "
       "mark\n"},
      {"abstract entry", [&] { _KSUndoObject::class_()->alloc()->init()->autorelease()->invoke(); },
       "- invoke is Subclass responsability"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.act);
    EXPECT_EQ(r.name, "KSInternalInconsistencyException") << c.what;
    EXPECT_EQ(masked(r.reason), c.reason) << c.what;
  }
  EXPECT_FALSE(undo->isUndoing()) << "undoNestedGroup clears its flag before raising";
  EXPECT_EQ(stack->count(), 0u);
  EXPECT_EQ(stack->nestingLevel(), 0u);

  // A stack with an open group refuses to run it.
  stack->markBegin();
  Raised open = raisedBy([&] { stack->popAndInvoke(); });
  EXPECT_EQ(masked(open.reason), "popAndInvoke: _KSUndoStack ADDR is in invalid state, call endUndoGrouping on undo "
                                 "manager before calling this method\n");
  KSRelease(stack);
}

TEST_F(UndoManagerTest, RedoWhileAnUndoRunsRaises) {
  undo->registerUndoWithTarget_selector_object(doc, sel<"redoNow:">(), nil);
  pass();
  Raised r = raisedBy([&] { undo->undo(); });
  EXPECT_EQ(masked(r.reason),
            "redo: KSUndoManager ADDR is in invalid state, do not invoke this method while undoing\n");
  EXPECT_FALSE(undo->isRedoing());
  EXPECT_TRUE(undo->isUndoing()) << "an exception from an action leaves the undo as it stands";
  undo->removeAllActions();
  EXPECT_FALSE(undo->isUndoing());
  EXPECT_FALSE(undo->canUndo());
  EXPECT_FALSE(undo->canRedo());
}

}  // namespace
