// The desktop display group over a dictionary data source of five people:
// the computed displayed objects and what leaves them alone, filtering and
// sorting that raise, the selection kept across new objects, the alerts and
// their strings table, the observer cycle, and the two ways a group used to
// follow or haunt the observer machinery after letting go.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/_OVObserverInfo.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVInterfaceLocalization.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSAlertPanel.h"

namespace {

using ks::str;
using ovitest::indexes;
using ovitest::names;
using ovitest::numbers;
using ovitest::orderedBy;
using ovitest::S;

class DisplayGroup : public ovitest::DisplayGroupTest {};

OVQualifier* where(const char* format) { return OVQualifier::class_()->qualifierWithQualifierFormat(S(format)); }

// Each row a rule of the displayed objects; the group starts fetched with
// Ann, Bob, Cid, Dee, Eve and Ann selected.
TEST_F(DisplayGroup, DisplayedObjectsFollowTheirRules) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* displayed;
    const char* all;
  } cases[] = {
      {"a qualifier and orderings set wait for an update",
       [&] {
         group->setQualifier(where("age > 2"));
         group->setSortOrderings(orderedBy("age", false));
       },
       "Ann,Bob,Cid,Dee,Eve", "Ann,Bob,Cid,Dee,Eve"},
      {"then the update filters and sorts",
       [&] {
         group->setQualifier(where("age > 2"));
         group->setSortOrderings(orderedBy("age", false));
         group->updateDisplayedObjects();
       },
       "Cid,Eve,Ann,Bob", "Ann,Bob,Cid,Dee,Eve"},
      {"the delegate's display array bypasses both",
       [&] {
         DGDelegate* d = delegateRefusing({});
         d->_offersDisplay = YES;
         d->_display =
             KSArray::class_()->arrayWithObjects(people->objectAtIndex(3), people->objectAtIndex(0))->retain();
         group->setQualifier(where("age > 2"));
         group->setSortOrderings(orderedBy("age"));
         group->updateDisplayedObjects();
       },
       "Dee,Ann", "Ann,Bob,Cid,Dee,Eve"},
      {"a delegate answering nil shows nothing",
       [&] {
         delegateRefusing({})->_offersDisplay = YES;
         group->updateDisplayedObjects();
       },
       "", "Ann,Bob,Cid,Dee,Eve"},
      {"setObjectArray: nil empties both arrays", [&] { group->setObjectArray(nil); }, "", ""},
      {"the same data source again changes nothing",
       [&] {
         group->setObjectArray(KSArray::class_()->arrayWithObject(people->objectAtIndex(2)));
         group->setDataSource(source);
       },
       "Cid", "Cid"},
      {"another data source empties the group", [&] { group->setDataSource(nil); }, "", ""},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    c.act();
    EXPECT_EQ(names(group->displayedObjects()), c.displayed) << c.name;
    EXPECT_EQ(names(group->allObjects()), c.all) << c.name;
  }
}

TEST_F(DisplayGroup, SettingTheDataSourceTellsTheDelegateOnlyForAChange) {
  DGDelegate* d = delegateRefusing({});
  group->setDataSource(source);
  EXPECT_TRUE(d->told().empty());
  OVDictionaryDataSource* other = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
  group->setDataSource(other);
  EXPECT_EQ(d->told().back(), "displayGroupDidChangeDataSource:");
  EXPECT_EQ(group->dataSource(), other);
}

// New objects keep the selected ones selected where they still are; when
// none is left, the first is selected, or without that setting the old
// indexes below the new count, or the last row when none is below it.
TEST_F(DisplayGroup, NewObjectsKeepWhatTheyCanOfTheSelection) {
  struct Case {
    const char* name;
    bool selectsFirst;
    std::initializer_list<unsigned> selected;
    std::initializer_list<int> kept;  // people of the new array, in order
    const char* selection;
  } cases[] = {
      {"the selected person still there", true, {2}, {4, 2, 0}, "1"},
      {"none kept, selecting the first", true, {2}, {4, 3}, "0"},
      {"none kept, old indexes below the count", false, {0, 1}, {4, 3, 2}, "0,1"},
      {"none kept, every old index beyond: the last row", false, {3, 4}, {2, 1}, "1"},
      {"none kept and nothing displayed", true, {2}, {}, ""},
  };
  for (const Case& c : cases) {
    group->setObjectArray(people);
    group->setSelectsFirstObjectAfterFetch(c.selectsFirst);
    ASSERT_TRUE(group->setSelectionIndexes(numbers(c.selected))) << c.name;
    KSMutableArray* next = KSMutableArray::class_()->array();
    for (int i : c.kept) next->addObject(people->objectAtIndex(i));
    source->setArray(next);
    EXPECT_TRUE(group->fetch()) << c.name;
    EXPECT_EQ(indexes(group->selectionIndexes()), c.selection) << c.name;
    EXPECT_EQ(group->selectedObjects()->count(), group->selectionIndexes()->count()) << c.name;
  }
}

TEST_F(DisplayGroup, SelectionIndexesAreSortedAndCheckedBeforeAnyChange) {
  EXPECT_TRUE(group->setSelectionIndexes(numbers({3, 1})));
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  EXPECT_EQ(names(group->selectedObjects()), "Bob,Dee");
  bool raised = false;
  KS_DURING
    group->setSelectionIndexes(numbers({9}));
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(indexes(group->selectionIndexes()), "1,3");
  EXPECT_TRUE(group->setSelectionIndexes(nil));
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  DGDelegate* d = delegateRefusing({"displayGroup:shouldChangeSelectionToIndexes:"});
  EXPECT_FALSE(group->setSelectionIndexes(numbers({2})));
  EXPECT_EQ(indexes(group->selectionIndexes()), "");
  EXPECT_EQ(d->told(), std::vector<std::string>{"displayGroup:shouldChangeSelectionToIndexes:"});
}

// The step that raised leaves what the steps before it made: all objects
// when filtering failed, the filtered ones when sorting did; the alert
// carries the reason.
TEST_F(DisplayGroup, FilteringAndSortingThatRaiseShowAnAlertAndKeepTheArrayBefore) {
  KSMutableArray* withBomb = people->mutableCopy()->autorelease();
  withBomb->addObject(DGBomb::class_()->alloc()->init()->autorelease());
  struct Case {
    const char* name;
    const char* qualifier;
    bool sorted;
    const char* displayed;
  } cases[] = {
      {"filtering raised", "age > 2", true, "Ann,Bob,Cid,Dee,Eve,Bomb"},
      {"sorting raised", "name like '*'", true, "Ann,Bob,Cid,Dee,Eve,Bomb"},
      {"sorting raised after a filter", "name like '*o*'", true, "Bob,Bomb"},
  };
  gw::ScriptedDriver driver(application);
  // A qualifier that names no operator (as an archive may) raises too.
  driver.answerAlert("OK");
  group->setQualifier(OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(S("age"), nullptr,
                                                                                                 nil)->autorelease());
  group->setSortOrderings(nil);
  group->setObjectArray(people);
  EXPECT_EQ(names(group->displayedObjects()), "Ann,Bob,Cid,Dee,Eve");
  ASSERT_EQ(driver.alerts().size(), 1u);
  EXPECT_EQ(driver.alerts()[0].message, "Error evaluating qualifier on 'age': it has no operator.");
  for (const Case& c : cases) {
    group->setQualifier(where(c.qualifier));
    group->setSortOrderings(c.sorted ? orderedBy("age") : nil);
    driver.answerAlert("OK");
    group->setObjectArray(withBomb);
    EXPECT_EQ(names(group->displayedObjects()), c.displayed) << c.name;
  }
  ASSERT_EQ(driver.alerts().size(), 4u);
  for (const auto& alert : std::vector<gw::ScriptedDriver::Alert>(driver.alerts().begin() + 1, driver.alerts().end())) {
    EXPECT_EQ(alert.title, "Error when Sorting or Filtering");
    EXPECT_EQ(alert.message, "no age to read");
  }
}

TEST_F(DisplayGroup, AlertsComeFromTheStringsTableUnlessTheDelegateDeclines) {
  // A key the table has and one it lacks.
  EXPECT_EQ(ovitest::text(_OVLocalString(S("Data source unable to provide new object."))),
            "The data source could not provide a new object.");
  EXPECT_EQ(ovitest::text(_OVLocalString(S("No such text 100%"))), "No such text 100%");
  gw::ScriptedDriver driver(application);
  driver.answerAlert("OK");
  group->_presentAlertWithTitle_message(S("Trouble"), S("Data source unable to provide new object."));
  ASSERT_EQ(driver.alerts().size(), 1u);
  EXPECT_EQ(driver.alerts()[0].title, "Trouble");
  EXPECT_EQ(driver.alerts()[0].message, "The data source could not provide a new object.");
  EXPECT_EQ(driver.alerts()[0].buttons, std::vector<std::string>{"OK"});
  // A delegate answering no: no panel (the driver would raise for it).
  DGDelegate* d = delegateRefusing({"displayGroup:shouldDisplayAlertWithTitle:message:"});
  group->_presentAlertWithTitle_message(S("Trouble"), S("again"));
  EXPECT_EQ(driver.alerts().size(), 1u);
  EXPECT_EQ(d->told(), std::vector<std::string>{"displayGroup:shouldDisplayAlertWithTitle:message:"});
}

TEST_F(DisplayGroup, TheThreeButtonAlertAnswersTheButtonChosen) {
  struct Case {
    const char* button;
    int answer;
  } cases[] = {{"Yes", KSAlertDefaultReturn}, {"No", KSAlertAlternateReturn}, {"Fetch All", KSAlertOtherReturn}};
  gw::ScriptedDriver driver(application);
  DGDelegate* d = delegateRefusing({"displayGroup:shouldDisplayAlertWithTitle:message:"});
  for (const Case& c : cases) {
    driver.answerAlert(c.button);
    EXPECT_EQ(group->_presentAlertWithTitle_message_defaultButton_alternateButton_otherButton(
                  nil, S("Go on?"), S("Yes"), S("No"), S("Fetch All")),
              c.answer)
        << c.button;
  }
  ASSERT_EQ(driver.alerts().size(), 3u);
  EXPECT_EQ(driver.alerts()[0].title, "");
  EXPECT_EQ(driver.alerts()[0].buttons, (std::vector<std::string>{"Yes", "No", "Fetch All"}));
  EXPECT_TRUE(d->told().empty());  // the delegate is not asked
}

TEST_F(DisplayGroup, TheDeprecatedAccessorsLogOnceAndActAsThePluralForms) {
  KSArray* orderings = orderedBy("age");
  ovitest::LogCapture log;
  for (int round = 0; round < 2; round++) {
    group->setSortOrdering(orderings);
    EXPECT_EQ(group->sortOrderings(), orderings);
    EXPECT_EQ(group->sortOrdering(), orderings);
  }
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("*** [OVDisplayGroup setSortOrdering:] is deprecated OVF API. Use [OVDisplayGroup "
                              "setSortOrderings:] (note the s) instead."),
            std::string::npos)
      << log.lines[0];
  EXPECT_NE(log.lines[1].find("*** [OVDisplayGroup sortOrdering] is deprecated OVF API. Use [OVDisplayGroup "
                              "sortOrderings:] (note the s) instead."),
            std::string::npos)
      << log.lines[1];
}

}  // namespace

// An observer of priority 3 standing for an association: notes the order
// and what the group says changed.
struct DGCycleNotes : KSObject {
  KS_CLASS_FACE(DGCycleNotes)
};

namespace {

std::vector<std::string> cycle;
OVDisplayGroup* watched = nullptr;

void noteAssociation(id, SEL, id) {
  cycle.push_back(std::string("association ") + (watched->contentsChanged() ? "contents " : "") +
                  (watched->selectionChanged() ? "selection " : "") + std::to_string(watched->updatedObjectIndex()) +
                  " of " + std::to_string(watched->allObjects()->count()));
}

}  // namespace

KS_CLASS_DEFINITION(DGCycleNotes, KSObject);
KS_REGISTER_CLASS(DGCycleNotes, {ks::method<noteAssociation>("association:")}, {}, {});

namespace {

// The observer at 3 is told once per event however many changes, sees what
// changed, and the end proxy has cleared it all after the cycle (the begin
// proxy's turn before it is shown by the fetch on load below).
TEST_F(DisplayGroup, OneCycleAnEventInPriorityOrder) {
  DGCycleNotes* notes = DGCycleNotes::class_()->alloc()->init()->autorelease();
  OVObserverProxy* association = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      notes, ks::sel<"association:">(), 3)->autorelease();
  OVObserverCenter::class_()->addObserver_forObject(association, group);
  watched = group;
  cycle.clear();
  group->_notifyRowChanged(2);
  group->setSelectionIndexes(numbers({1}));
  group->_notifyRowChanged(2);
  endOfEvent();
  EXPECT_EQ(cycle, (std::vector<std::string>{"association contents selection 2 of 5"}));
  EXPECT_FALSE(group->contentsChanged());
  EXPECT_FALSE(group->selectionChanged());
  EXPECT_EQ(group->updatedObjectIndex(), -2);
  cycle.clear();
  group->_notifyRowChanged(2);
  group->_notifyRowChanged(4);
  endOfEvent();
  EXPECT_EQ(cycle, (std::vector<std::string>{"association contents -1 of 5"}));
  OVObserverCenter::class_()->removeObserver_forObject(association, group);
}

// A group fetching on load fetches in the begin proxy of its first cycle,
// before the observers of priority 3 look, and only once.
TEST_F(DisplayGroup, FetchOnLoadRunsInTheBeginProxy) {
  DGCycleNotes* notes = DGCycleNotes::class_()->alloc()->init()->autorelease();
  OVDisplayGroup* loaded = OVDisplayGroup::class_()->alloc()->_init()->autorelease();
  loaded->setDataSource(source);
  loaded->setFetchesOnLoad(YES);
  OVObserverProxy* association = OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(
      notes, ks::sel<"association:">(), 3)->autorelease();
  OVObserverCenter::class_()->addObserver_forObject(association, loaded);
  watched = loaded;
  cycle.clear();
  loaded->awakeFromNib();
  EXPECT_EQ(loaded->allObjects()->count(), 0u);
  endOfEvent();
  EXPECT_EQ(names(loaded->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  // The observer at 3 already saw the fetched objects, the first selected.
  EXPECT_EQ(cycle, (std::vector<std::string>{"association contents selection -1 of 5"}));
  loaded->redisplay();
  source->setArray(nil);
  endOfEvent();
  EXPECT_EQ(loaded->allObjects()->count(), 5u);  // no second fetch
  OVObserverCenter::class_()->removeObserver_forObject(association, loaded);
}

// A group that moved to another data source no longer follows the old
// editing context: a deletion there leaves its objects alone.
TEST_F(DisplayGroup, LeavingADataSourceStopsFollowingItsEditingContext) {
  OVEditingContext* oldContext = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVEditingContext* newContext = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVArrayDataSource* oldSource =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, oldContext)->autorelease();
  OVArrayDataSource* newSource =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, newContext)->autorelease();
  oldSource->setArray(people);
  newSource->setArray(people);
  group->setDataSource(oldSource);
  EXPECT_EQ(oldContext->messageHandler(), static_cast<id>(group));
  group->setDataSource(newSource);
  group->fetch();
  EXPECT_EQ(oldContext->messageHandler(), nil);
  EXPECT_EQ(newContext->messageHandler(), static_cast<id>(group));
  KSDictionary* deleted = KSDictionary::class_()->dictionaryWithObject_forKey(
      KSArray::class_()->arrayWithObject(people->objectAtIndex(1)), str<"deleted">());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, oldContext, deleted);
  EXPECT_EQ(names(group->allObjects()), "Ann,Bob,Cid,Dee,Eve");
  // The new context's deletion does reach it.
  center->postNotificationName_object_userInfo(OVObjectsChangedInEditingContextNotification, newContext, deleted);
  EXPECT_EQ(names(group->allObjects()), "Ann,Cid,Dee,Eve");
  group->setDataSource(nil);
}

// Set up for its editing context twice (an interface file sets the data
// source, then awakes the group), the group is its editor once, and none
// once it has let go.
TEST_F(DisplayGroup, AGroupWokenAfterItsDataSourceIsTheContextsEditorOnce) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVArrayDataSource* inContext =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec)->autorelease();
  OVDisplayGroup* woken = OVDisplayGroup::class_()->alloc()->_init()->autorelease();
  woken->setDataSource(inContext);
  woken->awakeFromNib();
  auto editorsNamingTheGroup = [&] {
    int n = 0;
    for (uint32_t i = 0, count = ec->editors()->count(); i < count; i++)
      if (ec->editors()->objectAtIndex(i) == static_cast<id>(woken)) n++;
    return n;
  };
  EXPECT_EQ(editorsNamingTheGroup(), 1);
  woken->setDataSource(nil);
  EXPECT_EQ(editorsNamingTheGroup(), 0);
  endOfEvent();
}

// A group freed, even one that announced itself in the same event, is not
// left as the thread's last announced object: an object made later at its
// address would have its first announcement skipped.
TEST_F(DisplayGroup, AFreedGroupIsNotTheLastAnnouncedObject) {
  struct Case {
    const char* name;
    bool announcedFirst;
  } cases[] = {{"letting go of its data source", false}, {"after announcing itself", true}};
  for (const Case& c : cases) {
    OVDisplayGroup* doomed = OVDisplayGroup::class_()->alloc()->init();
    doomed->setDataSource(source);
    endOfEvent();
    if (c.announcedFirst) doomed->redisplay();
    id address = doomed;
    KSRelease(doomed);
    EXPECT_NE(ov::currentObserverInfo()->_lastWillChangeObject, address) << c.name;
    endOfEvent();
  }
}

}  // namespace

namespace {

// The fetch-limit prompt: at each multiple of the limit, "Yes" goes on,
// "No" stops, "Fetch All" goes on without asking again until the next
// fetch (whose first question, at most the limit, clears it).
TEST_F(DisplayGroup, TheFetchLimitPromptComesAtEachMultipleOfTheLimit) {
  struct Step {
    uint32_t count;
    const char* answer;  // the button clicked, nullptr when no prompt comes
    bool goesOn;
  } steps[] = {
      {100, "Yes", true},   {101, nullptr, true}, {200, "Yes", true}, {300, "Fetch All", true},
      {400, nullptr, true}, {50, nullptr, true},  {100, "No", false},
  };
  gw::ScriptedDriver driver(application);
  size_t prompts = 0;
  for (const Step& s : steps) {
    if (s.answer) driver.answerAlert(s.answer);
    BOOL goesOn = ks::send<BOOL>(
        group, ks::sel<"editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:">(),
        static_cast<id>(nil), s.count, 100u, static_cast<id>(nil));
    EXPECT_EQ(bool(goesOn), s.goesOn) << s.count;
    if (s.answer) prompts++;
    EXPECT_EQ(driver.alerts().size(), prompts) << s.count;
  }
  ASSERT_FALSE(driver.alerts().empty());
  EXPECT_EQ(driver.alerts()[0].title, "Fetching Objects");
  EXPECT_EQ(driver.alerts()[0].message,
            "Fetched 100 objects. More objects are left to fetch. Fetch the next 100 objects?");
  EXPECT_EQ(driver.alerts()[0].buttons, (std::vector<std::string>{"Yes", "No", "Fetch All"}));
}

// With optimistic refresh a change notice marks only the one displayed row
// it updated; 20 updated of 50 displayed (product 1 000) redisplay all.
TEST_F(DisplayGroup, OptimisticRefreshMarksTheRowItUpdated) {
  OVEditingContext* ec = OVEditingContext::class_()->alloc()->init()->autorelease();
  OVArrayDataSource* inContext =
      OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nil, ec)->autorelease();
  KSMutableArray* fifty = KSMutableArray::class_()->array();
  for (int i = 0; i < 50; i++) fifty->addObject(ovitest::person(("P" + std::to_string(i)).c_str(), i));
  inContext->setArray(fifty);
  group->setDataSource(inContext);
  group->setUsesOptimisticRefresh(YES);
  group->fetch();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  struct Case {
    const char* name;
    std::vector<int> updated;  // indexes into fifty; -1 for an object not displayed
    int32_t row;               // updatedObjectIndex after the notice; -2 none
  } cases[] = {
      {"one displayed row", {7}, 7},
      {"two rows", {7, 9}, -1},
      {"nothing displayed", {-1}, -2},
      // One displayed among the updated: 19 times 50 is below 1 000, 20 times 50 is not.
      {"19 updated of 50 displayed", {7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 7},
      {"20 updated of 50 displayed",
       {7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, -1},
  };
  for (const Case& c : cases) {
    endOfEvent();
    KSMutableArray* updated = KSMutableArray::class_()->array();
    for (int i : c.updated) updated->addObject(i < 0 ? ovitest::person("Stranger", 1) : fifty->objectAtIndex(i));
    center->postNotificationName_object_userInfo(
        OVObjectsChangedInEditingContextNotification, ec,
        KSDictionary::class_()->dictionaryWithObject_forKey(updated, str<"updated">()));
    EXPECT_EQ(group->updatedObjectIndex(), c.row) << c.name;
  }
  group->setDataSource(nil);
}

}  // namespace
