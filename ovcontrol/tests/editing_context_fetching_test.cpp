// Tests of an editing context fetching through its parent store and serving
// a nested context: fetch specifications, the delegate's answer and fetch
// errors, faults by global ID, objects copied into a child, the nested save
// seen from the child, locking before the first change, and the child
// counts that keep the parent's objects alive while a child holds them.
#include <gtest/gtest.h>

#include <string>

#include "in_memory_store.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "made_strings.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovcontrol_fixtures.h"
#include "saving_fixtures.h"

namespace editing_context_fetching_test {

// Answers editingContext:shouldFetchObjectsDescribedByFetchSpecification: with _answer.
struct FetchDelegate : KSObject {
  KS_CLASS_FACE(FetchDelegate)
  KSArray* _answer;  // not retained
  int _asked;
};

// A child context that counts the store-change notifications of its parent
// and passes them on to the editing context's own handler where there is one.
struct CountingChild : OVEditingContext {
  KS_CLASS_FACE(CountingChild)
  int _storeChanges;
};

namespace {

using ks::sel;
using ks::str;

bool isFault(id object) { return OVFault::class_()->isFault(object); }

std::string joinedNames(KSArray* objects) {
  std::string names;
  for (uint32_t i = 0, n = objects->count(); i < n; i++) names += (i ? "," : "") + nameOf(objects->objectAtIndex(i));
  return names;
}

uint32_t childCount(OVEditingContext* context, OVGlobalID* gid) {
  _OVObjectRecord* record = context->recordForGID(gid);
  return record ? record->flags / OVEditingContext::kRecordChildUnit : 0;
}

// People 1 Ann (40, boss 2), 2 Bob (50, reports [3]), 3 Carl (30): no
// cycles, so every object is freed with its last holder.
class EditingContextFetching : public ::testing::Test {
 protected:
  void SetUp() override {
    ks::AutoreleasePool pool;
    store = KSRetain(makeInMemoryStore());
    people = KSRetain(makeSaveDescription("Person", {"name", "age"}, {"boss"}, {"reports"}));
    row(1, "Ann", 40, 2, {});
    row(2, "Bob", 50, 0, {3});
    row(3, "Carl", 30, 0, {});
    parent = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
  }
  void TearDown() override {
    {
      ks::AutoreleasePool pool;
      KSRelease(child);
      KSRelease(parent);
    }
    KSRelease(people);
    KSRelease(store);
  }
  void row(int number, const char* name, int age, int boss, std::initializer_list<int> reports) {
    KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
    // Mutable, so that a copy is a different object.
    values->setObject_forKey(KSMutableString::class_()->stringWithUTF8String(name), str<"name">());
    values->setObject_forKey(KSNumber::class_()->numberWithInt(age), str<"age">());
    if (boss) values->setObject_forKey(person(boss), str<"boss">());
    if (reports.size()) {
      KSMutableArray* ids = KSMutableArray::class_()->array();
      for (int r : reports) ids->addObject(person(r));
      values->setObject_forKey(ids, str<"reports">());
    }
    storeValues(store, person(number), people, values);
  }
  static OVGlobalID* person(int number) { return keyGlobalID("Person", number); }
  KSArray* fetch(const char* entity, const char* format = nullptr, const char* sortKey = nullptr) {
    OVQualifier* qualifier = format ? OVQualifier::class_()->qualifierWithQualifierFormat(stringOf(format)) : nullptr;
    KSArray* orderings = sortKey ? KSArray::class_()->arrayWithObject(OVSortOrdering::class_()->sortOrderingWithKey_selector(
                                       stringOf(sortKey), sel<"compareAscending:">()))
                                 : nullptr;
    return parent->objectsWithFetchSpecification(
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(stringOf(entity),
                                                                                                 qualifier, orderings));
  }
  OVEditingContext* makeChild() {
    child = CountingChild::class_()->alloc()->initWithParentObjectStore(parent);
    return child;
  }
  void freeChild() {
    ks::AutoreleasePool pool;
    KSRelease(child);
    child = nullptr;
  }

  InMemoryStore* store = nullptr;
  SaveDescription* people = nullptr;
  OVEditingContext* parent = nullptr;
  OVEditingContext* child = nullptr;
};

struct FetchCase {
  const char* name;
  const char* entity;
  const char* qualifier;
  const char* sortKey;
  const char* expected;
};

TEST_F(EditingContextFetching, FetchesWhatTheFetchDescribesRegisteredInTheContext) {
  const FetchCase cases[] = {
      {"all by name", "Person", nullptr, "name", "Ann,Bob,Carl"},
      {"qualified", "Person", "age > 35", "name", "Ann,Bob"},
      {"by age", "Person", nullptr, "age", "Carl,Ann,Bob"},
      {"nothing qualifies", "Person", "age > 99", nullptr, ""},
      {"another entity", "Nobody", nullptr, nullptr, ""},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    KSArray* found = fetch(c.entity, c.qualifier, c.sortKey);
    EXPECT_EQ(joinedNames(found), c.expected);
    for (uint32_t i = 0, n = found->count(); i < n; i++) {
      id object = found->objectAtIndex(i);
      EXPECT_FALSE(isFault(object));
      EXPECT_EQ(parent->objectForGlobalID(parent->globalIDForObject(object)), object);
    }
  }
  ks::AutoreleasePool pool;
  KSArray* first = fetch("Person", nullptr, "name");
  KSArray* again = fetch("Person", nullptr, "name");
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(again->objectAtIndex(i), first->objectAtIndex(i)) << i;
}

struct DelegateCase {
  const char* name;
  bool delegateAnswers;
  bool storeFails;
  bool messageHandler;
  const char* expected;  // names fetched, or "raised: <reason>"
  uint32_t storeFetches;
};

TEST_F(EditingContextFetching, TheDelegatesAnswerAndFetchErrors) {
  const DelegateCase cases[] = {
      {"delegate answers", true, false, false, "Kim", 0},
      {"delegate answers nil", false, false, false, "Ann,Bob,Carl", 1},
      {"error presented", false, true, true, "", 0},
      {"error raised", false, true, false, "raised: fetch refused", 0},
  };
  for (const DelegateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    store->_fetches = 0;
    FetchDelegate* delegate = FetchDelegate::class_()->new_()->autorelease();
    if (c.delegateAnswers) delegate->_answer = KSArray::class_()->arrayWithObject(makeSaveRecord(people, "Kim"));
    SaveListener* handler = makeListener("handler");
    parent->setDelegate(delegate);
    parent->setMessageHandler(c.messageHandler ? handler : nil);
    if (c.storeFails)
      failNextFetch(store, KSException::class_()->exceptionWithName_reason_userInfo(str<"Refused">(),
                                                                                     str<"fetch refused">(), nil));
    std::string outcome;
    Raised raised = raisedBy([&] { outcome = joinedNames(fetch("Person", nullptr, "name")); });
    if (!raised.name.empty()) outcome = "raised: " + raised.reason;
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(delegate->_asked, 1);
    EXPECT_EQ(store->_fetches, c.storeFetches);
    EXPECT_EQ(handler->_messages->count(), c.messageHandler ? 1u : 0u);
    parent->setDelegate(nil);
    parent->setMessageHandler(nil);
  }
}

TEST_F(EditingContextFetching, ARegisteredGlobalIDOnTheContextsOwnBehalfNeverReachesTheParent) {
  ks::AutoreleasePool pool;
  KSArray* found = fetch("Person", nullptr, "name");
  store->_faultRequests = 0;
  EXPECT_EQ(parent->faultForGlobalID_editingContext(person(1), parent), found->objectAtIndex(0));
  EXPECT_EQ(store->_faultRequests, 0u);
  id unknown = parent->faultForGlobalID_editingContext(person(9), parent);
  EXPECT_EQ(unknown, nil);
  EXPECT_EQ(store->_faultRequests, 1u);
}

TEST_F(EditingContextFetching, AChildGetsANewInstanceForAnObjectInsertedInTheParent) {
  ks::AutoreleasePool pool;
  SaveRecord* mine = makeSaveRecord(people, "New");
  parent->insertObject(mine);
  OVGlobalID* gid = parent->globalIDForObject(mine);
  ASSERT_TRUE(gid->isTemporary());
  uint32_t held = ks::rootFace(mine)->retainCount();
  makeChild();
  id theirs = child->faultForGlobalID_editingContext(gid, child);
  ASSERT_NE(theirs, nil);
  EXPECT_NE(theirs, static_cast<id>(mine));
  EXPECT_EQ(ks::rootFace(theirs)->isa, ks::rootFace(mine)->isa);
  EXPECT_TRUE(child->globalIDForObject(theirs)->isEqual(gid));
  EXPECT_EQ(nameOf(theirs), "New");
  EXPECT_EQ(childCount(parent, gid), 1u);
  EXPECT_EQ(ks::rootFace(mine)->retainCount(), held + 1);
  EXPECT_EQ(child->faultForGlobalID_editingContext(gid, child), theirs);  // counted once
  EXPECT_EQ(childCount(parent, gid), 1u);
  freeChild();
  EXPECT_EQ(childCount(parent, gid), 0u);
  EXPECT_EQ(ks::rootFace(mine)->retainCount(), held);
}

TEST_F(EditingContextFetching, AChildsObjectIsCopiedFromTheParentsObject) {
  ks::AutoreleasePool pool;
  KSArray* found = fetch("Person", nullptr, "name");  // Ann, Bob, Carl
  makeChild();
  id ann = child->faultForGlobalID_editingContext(person(1), child);
  ASSERT_NE(ann, found->objectAtIndex(0));
  EXPECT_TRUE(isFault(ann));
  id parentName = ks::rootFace(found->objectAtIndex(0))->storedValueForKey(str<"name">());
  id childName = ks::rootFace(ann)->storedValueForKey(str<"name">());  // fires
  EXPECT_TRUE(ks::rootFace(childName)->isEqual(parentName));
  EXPECT_NE(childName, parentName);
  id boss = ks::rootFace(ann)->storedValueForKey(str<"boss">());
  EXPECT_EQ(boss, child->objectForGlobalID(person(2)));
  EXPECT_NE(boss, found->objectAtIndex(1));
  EXPECT_EQ(nameOf(boss), "Bob");
  id reports = ks::rootFace(boss)->storedValueForKey(str<"reports">());
  EXPECT_TRUE(isFault(reports));
  KSArray* members = ks::as<KSArray>(reports);
  ASSERT_EQ(members->count(), 1u);  // fires
  EXPECT_EQ(members->objectAtIndex(0), child->objectForGlobalID(person(3)));
  EXPECT_NE(members->objectAtIndex(0), found->objectAtIndex(2));
  EXPECT_EQ(nameOf(members->objectAtIndex(0)), "Carl");
  for (int p : {1, 2, 3}) EXPECT_EQ(childCount(parent, person(p)), 1u) << p;
  freeChild();
  for (int p : {1, 2, 3}) EXPECT_EQ(childCount(parent, person(p)), 0u) << p;
}

TEST_F(EditingContextFetching, AChildsSaveReachesTheStoreOnlyWhenTheParentSaves) {
  ks::AutoreleasePool pool;
  KSArray* found = fetch("Person", nullptr, "name");
  makeChild();
  SaveRecord* kid = makeSaveRecord(people, "Kid");
  child->insertObject(kid);
  OVGlobalID* gid = child->globalIDForObject(kid);
  id ann = child->faultForGlobalID_editingContext(person(1), child);
  setName(ann, "Anna");
  child->saveChanges();

  id parentKid = parent->objectForGlobalID(gid);
  ASSERT_NE(parentKid, nil);
  EXPECT_NE(parentKid, static_cast<id>(kid));
  EXPECT_EQ(nameOf(parentKid), "Kid");
  EXPECT_EQ(nameOf(found->objectAtIndex(0)), "Anna");
  EXPECT_GT(ks::as<CountingChild>(child)->_storeChanges, 0);  // the parent processed what it took
  EXPECT_EQ(store->_saves->count(), 0u);
  EXPECT_EQ(text(ks::as<KSString>(storedValues(store, person(1))->objectForKey(str<"name">()))), "Ann");

  setName(kid, "Kid2");
  uint32_t registered = parent->registeredObjects()->count();
  child->saveChanges();
  EXPECT_EQ(parent->objectForGlobalID(gid), parentKid);  // updated, not made again
  EXPECT_EQ(parent->registeredObjects()->count(), registered);
  EXPECT_EQ(nameOf(parentKid), "Kid2");
  EXPECT_EQ(store->_saves->count(), 0u);

  // The child shares the parent's new object until it is freed.
  EXPECT_EQ(childCount(parent, gid), 1u);
  freeChild();
  EXPECT_EQ(childCount(parent, gid), 0u);
  for (int p : {1, 2, 3}) EXPECT_EQ(childCount(parent, person(p)), 0u) << p;
  parent->saveChanges();
  ASSERT_EQ(store->_saves->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(storedValues(store, person(1))->objectForKey(str<"name">()))), "Anna");
  ASSERT_NE(storedValues(store, gid), nullptr);
  EXPECT_EQ(text(ks::as<KSString>(storedValues(store, gid)->objectForKey(str<"name">()))), "Kid2");
}

TEST_F(EditingContextFetching, TheFirstChangeAfterAFetchLocksTheObjectWhenAsked) {
  for (bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "locking" : "not locking");
    ks::AutoreleasePool pool;
    parent->setLocksObjectsBeforeFirstModification(locks);
    store->_locked->removeAllObjects();
    id carl = fetch("Person", "age < 35")->objectAtIndex(0);
    setName(carl, "Carlo");
    EXPECT_EQ(store->_locked->count(), locks ? 1u : 0u);
    if (locks) {
      EXPECT_TRUE(ks::rootFace(store->_locked->objectAtIndex(0))->isEqual(person(3)));
    }
    setName(carl, "Carlos");
    EXPECT_EQ(store->_locked->count(), locks ? 1u : 0u);
    parent->saveChanges();
  }
}

TEST_F(EditingContextFetching, LockingAnUnregisteredObjectRaises) {
  ks::AutoreleasePool pool;
  SaveRecord* loose = makeSaveRecord(people, "Loose");
  Raised raised = raisedBy([&] { parent->lockObject(loose); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("lockObject:: OVEditingContext 0x"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find("with nil globalID"), std::string::npos) << raised.reason;
  EXPECT_EQ(store->_locked->count(), 0u);
}

TEST_F(EditingContextFetching, AForgetWithoutAChildCountGoesToTheParentStore) {
  ks::AutoreleasePool pool;
  fetch("Person");
  uint32_t before = store->_forgotten->count();
  makeChild();
  parent->editingContext_didForgetObjectWithGlobalID(child, person(2));
  EXPECT_EQ(childCount(parent, person(2)), 0u);
  ASSERT_EQ(store->_forgotten->count(), before + 1);
  EXPECT_TRUE(ks::rootFace(store->_forgotten->lastObject())->isEqual(person(2)));
}

KSArray* delegateShouldFetch(FetchDelegate* self, SEL, id, id) {
  self->_asked++;
  return self->_answer;
}

void childStoreChanged(CountingChild* self, SEL cmd, KSNotification* notification) {
  self->_storeChanges++;
  if (OVEditingContext::class_()->instancesRespondToSelector(cmd))
    ks::sendSuper<void>(&CountingChild::_obrt_class, self, cmd, notification);
}

}  // namespace

KS_CLASS_DEFINITION(CountingChild, OVEditingContext);
KS_REGISTER_CLASS(CountingChild, {ks::method<childStoreChanged>("_objectsChangedInStore:")});
KS_CLASS_DEFINITION(FetchDelegate, KSObject);
KS_REGISTER_CLASS(FetchDelegate, {ks::method<delegateShouldFetch>(
                                      "editingContext:shouldFetchObjectsDescribedByFetchSpecification:")});

}  // namespace editing_context_fetching_test
