// Fetching: the will-fetch notice and the delegate's say, what a fetch
// without a data source or from one answering nil leaves, the group's undo
// actions dropped, and the query bindings handed to a data source that
// takes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/tests/display_group_test_support.h"

// Notes each will-fetch notice's object.
struct DGFetchWatcher : KSObject {
  KS_CLASS_FACE(DGFetchWatcher)
};

// A dictionary data source that keeps the bindings it was given last
// (retained) and can be told to answer nil.
struct DGBindingsSource : OVDictionaryDataSource {
  KS_CLASS_FACE(DGBindingsSource)
  KSDictionary* _bindings;
  BOOL _answersNil;
};

namespace {

std::vector<id> notices;

void willFetch(DGFetchWatcher*, SEL, KSNotification* notification) { notices.push_back(notification->object()); }

void setBindings(DGBindingsSource* self, SEL, KSDictionary* bindings) {
  KSRetain(bindings);
  KSRelease(self->_bindings);
  self->_bindings = bindings;
}
KSArray* fetchOrNil(DGBindingsSource* self, SEL cmd) {
  if (self->_answersNil) return nil;
  return ks::sendSuper<KSArray*>(&DGBindingsSource::_obrt_class, self, cmd);
}
void bindingsDealloc(DGBindingsSource* self, SEL cmd) {
  KSRelease(self->_bindings);
  ks::sendSuper<void>(&DGBindingsSource::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(DGFetchWatcher, KSObject);
KS_REGISTER_CLASS(DGFetchWatcher, {ks::method<willFetch>("willFetch:")}, {}, {});
KS_CLASS_DEFINITION(DGBindingsSource, OVDictionaryDataSource);
KS_REGISTER_CLASS(DGBindingsSource,
                  {ks::method<setBindings>("setQualifierBindings:"), ks::method<fetchOrNil>("fetchObjects"),
                   ks::method<bindingsDealloc>("dealloc")},
                  {}, {});

namespace {

using ovitest::names;
using ovitest::S;

class DisplayGroupFetch : public ovitest::DisplayGroupTest {
 protected:
  void SetUp() override {
    DisplayGroupTest::SetUp();
    watcher = DGFetchWatcher::class_()->alloc()->init();
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        watcher, ks::sel<"willFetch:">(), OVDisplayGroupWillFetchNotification, nil);
    notices.clear();
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(watcher);
    KSRelease(watcher);
    DisplayGroupTest::TearDown();
  }
  DGFetchWatcher* watcher = nullptr;
};

TEST_F(DisplayGroupFetch, OneNoticeAndTheDelegateToldWithEveryObject) {
  EXPECT_EQ(ovitest::text(OVDisplayGroupWillFetchNotification), "OVDisplayGroupWillFetch");
  DGDelegate* d = delegateRefusing({});
  source->setArray(KSArray::class_()->arrayWithObjects(people->objectAtIndex(4), people->objectAtIndex(0)));
  EXPECT_TRUE(group->fetch());
  EXPECT_EQ(notices, std::vector<id>{group});
  EXPECT_EQ(names(group->allObjects()), "Eve,Ann");
  // Ann stays selected, now at row 1.
  EXPECT_EQ(d->told(),
            (std::vector<std::string>{"displayGroupShouldFetch:", "displayGroup:shouldChangeSelectionToIndexes:",
                                      "displayGroupDidChangeSelection:", "displayGroup:didFetchObjects:"}));
}

// Each row: what the fetch answers, whether the notice went out and the
// objects after it (the group held all five before).
TEST_F(DisplayGroupFetch, WhatAFetchThatCannotHappenLeaves) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool answer;
    size_t notices;
    const char* objects;
  } cases[] = {
      {"no data source", [&] { group->setDataSource(nil); }, true, 0, ""},
      {"the delegate refuses", [&] { delegateRefusing({"displayGroupShouldFetch:"}); }, false, 0,
       "Ann,Bob,Cid,Dee,Eve"},
      {"the data source answers nil",
       [&] {
         DGBindingsSource* empty = DGBindingsSource::class_()->alloc()->init()->autorelease();
         empty->_answersNil = YES;
         group->setDataSource(empty);
         group->setObjectArray(people);
       },
       false, 1, ""},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    group->_flags &= ~uint32_t(OVDisplayGroup::kHaveFetched);
    c.arrange();
    EXPECT_EQ(bool(group->fetch()), c.answer) << c.name;
    EXPECT_EQ(notices.size(), c.notices) << c.name;
    EXPECT_EQ(names(group->allObjects()), c.objects) << c.name;
    EXPECT_TRUE(group->_flags & OVDisplayGroup::kHaveFetched) << c.name;
  }
}

TEST_F(DisplayGroupFetch, TheQueryBindingsReachADataSourceThatTakesThem) {
  DGBindingsSource* taking = DGBindingsSource::class_()->alloc()->init()->autorelease();
  taking->setArray(people);
  group->setDataSource(taking);
  group->queryBindings()->setObject_forKey(S("Ann"), S("name"));
  EXPECT_TRUE(group->fetch());
  ASSERT_NE(taking->_bindings, nullptr);
  EXPECT_EQ(ovitest::text(ks::as<KSString>(taking->_bindings->objectForKey(S("name")))), "Ann");
  EXPECT_EQ(group->allObjects()->count(), 5u);
}

// The group's undo actions belong to the objects it fetched before.
TEST_F(DisplayGroupFetch, AFetchDropsTheGroupsUndoActions) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVArrayDataSource* inContext =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec)->autorelease();
  inContext->setArray(people);
  group->setDataSource(inContext);
  KSUndoManager* undo = group->undoManager();
  ASSERT_EQ(undo, ec->undoManager());
  undo->setGroupsByEvent(NO);
  undo->beginUndoGrouping();
  undo->registerUndoWithTarget_selector_object(group, ks::sel<"setObjectArray:">(), nil);
  undo->endUndoGrouping();
  EXPECT_TRUE(undo->canUndo());
  EXPECT_TRUE(group->fetch());
  // Undoing now would empty the group, were the action still there.
  if (undo->canUndo()) undo->undo();
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  group->setDataSource(nil);
}

}  // namespace
