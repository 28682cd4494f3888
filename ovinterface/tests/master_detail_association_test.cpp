// The associations that tie display groups to each other: master-detail
// (and master-peer) refetching the detail group only when the master's
// selection, value or count changed, a key the master lacks, the
// remembered master kept alive while remembered, the order of notices
// against the controls' associations, master copy keeping two groups in
// step both ways, detail selection editing both sides of a relationship,
// the old archived class name, and the layout document's set-up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVDelayedObserver.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovinterface/OVDetailSelectionAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVMasterCopyAssociation.h"
#include "ovinterface/OVMasterDetailAssociation.h"
#include "ovinterface/OVMasterPeerAssociation.h"
#include "ovinterface/tests/display_group_test_support.h"
#include "platform/glasswork/KSApplication.h"
#include "runtime/obrt.h"

// An ordinary data source as a detail group's: qualifying keeps the object
// and the key, fetching counts and answers the object's value for the key
// (as a list), nothing when reading it raises.
struct MDPeerSource : OVDataSource {
  KS_CLASS_FACE(MDPeerSource)
  id _master;  // retained
  KSString* _key;  // retained
  int _fetches;
};

// A layout document answering the operations the associations send it and
// noting them as "attach <object's class> to <parent's class>" and
// "connector <group's class>".
struct MDLayoutDocument : KSObject {
  KS_CLASS_FACE(MDLayoutDocument)
  void* _calls;  // owned std::vector<std::string>
  std::vector<std::string>& calls() { return *static_cast<std::vector<std::string>*>(_calls); }
};

// A record with to-many relationships and inverses: its values in a
// dictionary, the to-many keys given, "members" and "teams" each other's
// inverse; "lead" is a to-one without an inverse.
struct MDRecord : KSObject {
  KS_CLASS_FACE(MDRecord)
  KSMutableDictionary* _values;  // retained
  KSArray* _toMany;              // retained
};

// Notes, at the controls' priority, what the detail group displays each
// time it is told ("|" between times).
struct MDControlWatcher : KSObject {
  KS_CLASS_FACE(MDControlWatcher)
  OVDisplayGroup* _watched;  // not retained
  void* _seen;               // owned std::string
};

namespace {

using ks::sel;
using ks::str;
using ovitest::names;
using ovitest::S;

void replace(id& field, id value) {
  KSRetain(value);
  KSRelease(field);
  field = value;
}

void peerQualify(MDPeerSource* self, SEL, KSString* key, id object) {
  replace(self->_master, object);
  KSRetain(key);
  KSRelease(self->_key);
  self->_key = key;
}

KSArray* peerFetch(MDPeerSource* self, SEL) {
  self->_fetches++;
  if (!self->_master) return KSArray::class_()->array();
  id value = nil;
  KS_DURING
    value = ks::rootFace(self->_master)->valueForKey(self->_key);
  KS_HANDLER
    value = nil;
  KS_ENDHANDLER
  if (!value) return KSArray::class_()->array();
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_()))
    return KSArray::class_()->arrayWithArray(ks::as<KSArray>(value));
  return KSArray::class_()->arrayWithObject(value);
}

void peerDealloc(MDPeerSource* self, SEL) {
  KSRelease(self->_master);
  KSRelease(self->_key);
  ks::sendSuper<void>(&MDPeerSource::_obrt_class, self, sel<"dealloc">());
}

using ovitest::className;

MDLayoutDocument* documentInit(MDLayoutDocument* self, SEL) {
  self = ks::sendSuper<MDLayoutDocument*>(&MDLayoutDocument::_obrt_class, self, sel<"init">());
  self->_calls = new std::vector<std::string>();
  return self;
}

void documentAttach(MDLayoutDocument* self, SEL, id object, id parent) {
  self->calls().push_back("attach " + className(object) + " to " + className(parent));
}

void documentConnector(MDLayoutDocument* self, SEL, id group) {
  self->calls().push_back("connector " + className(group));
}

void documentDealloc(MDLayoutDocument* self, SEL) {
  delete &self->calls();
  ks::sendSuper<void>(&MDLayoutDocument::_obrt_class, self, sel<"dealloc">());
}

KSMutableDictionary* recordValues(MDRecord* self) {
  if (!self->_values) self->_values = KSMutableDictionary::class_()->alloc()->init();
  return self->_values;
}

id recordValue(MDRecord* self, SEL, KSString* key) { return recordValues(self)->objectForKey(key); }

void recordTake(MDRecord* self, SEL, id value, KSString* key) {
  if (value)
    recordValues(self)->setObject_forKey(value, key);
  else
    recordValues(self)->removeObjectForKey(key);
}

KSArray* recordToMany(MDRecord* self, SEL) { return self->_toMany ? self->_toMany : KSArray::class_()->array(); }

id recordInverse(MDRecord*, SEL, KSString* key) {
  if (key->isEqualToString(str<"members">())) return str<"teams">();
  if (key->isEqualToString(str<"teams">())) return str<"members">();
  return nil;
}

void recordDealloc(MDRecord* self, SEL) {
  KSRelease(self->_values);
  KSRelease(self->_toMany);
  ks::sendSuper<void>(&MDRecord::_obrt_class, self, sel<"dealloc">());
}

void watcherSaw(MDControlWatcher* self, SEL, id) {
  auto* seen = static_cast<std::string*>(self->_seen);
  *seen += (seen->empty() ? "" : "|") + names(self->_watched->displayedObjects());
}

}  // namespace

KS_CLASS_DEFINITION(MDPeerSource, OVDataSource);
KS_REGISTER_CLASS(MDPeerSource,
                  {
                      ks::method<peerQualify>("qualifyWithRelationshipKey:ofObject:"),
                      ks::method<peerFetch>("fetchObjects"),
                      ks::method<peerDealloc>("dealloc"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(MDLayoutDocument, KSObject);
KS_REGISTER_CLASS(MDLayoutDocument,
                  {
                      ks::method<documentInit>("init"),
                      ks::method<documentAttach>("attachObject:toParent:"),
                      ks::method<documentConnector>("makePZConnectorForDataSourceOfDisplayGroup:"),
                      ks::method<documentDealloc>("dealloc"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(MDRecord, KSObject);
KS_REGISTER_CLASS(MDRecord,
                  {
                      ks::method<recordValue>("valueForKey:"),
                      ks::method<recordValue>("valueForKeyPath:"),
                      ks::method<recordTake>("takeValue:forKey:"),
                      ks::method<recordToMany>("toManyRelationshipKeys"),
                      ks::method<recordInverse>("inverseForRelationshipKey:"),
                      ks::method<recordDealloc>("dealloc"),
                  },
                  {}, {});
KS_CLASS_DEFINITION(MDControlWatcher, KSObject);
KS_REGISTER_CLASS(MDControlWatcher, {ks::method<watcherSaw>("saw:")}, {}, {});

namespace {

id department(const char* name, std::initializer_list<const char*> staff) {
  KSMutableArray* people = KSMutableArray::class_()->array();
  int age = 20;
  for (const char* who : staff) people->addObject(ovitest::person(who, age++));
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(S(name), str<"name">());
  d->setObject_forKey(people, str<"staff">());
  return d;
}

// A master group of three departments, the first selected, and a detail
// group over an MDPeerSource tied to it by the class under test on key.
class MasterDetailTest : public ::testing::Test {
 public:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    KSApplication::class_()->sharedApplication();
    departments = KSArray::class_()
                      ->arrayWithObjects(department("Sales", {"Ann", "Bob"}), department("Tools", {"Cid"}),
                                         department("Empty", {}))
                      ->retain();
    masters = OVDictionaryDataSource::class_()->alloc()->init();
    masters->setArray(departments);
    master = OVDisplayGroup::class_()->alloc()->init();
    master->setSelectsFirstObjectAfterFetch(NO);
    master->setDataSource(masters);
    master->fetch();
    details = ks::as<MDPeerSource>(MDPeerSource::class_()->alloc()->init());
    detail = OVDisplayGroup::class_()->alloc()->init();
    detail->setSelectsFirstObjectAfterFetch(NO);
    detail->setDataSource(details);
    endOfEvent();
  }
  void TearDown() override {
    if (association) association->breakConnection();
    endOfEvent();
    KSRelease(association);
    KSRelease(detail);
    KSRelease(details);
    KSRelease(master);
    KSRelease(masters);
    KSRelease(departments);
    delete pool;
  }
  void endOfEvent() { OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6); }
  void connect(Class cls, const char* key) {
    association = ks::asClass<OVAssociation>(cls)->alloc()->initWithObject(detail);
    association->bindAspect_displayGroup_key(str<"parent">(), master, key ? S(key) : nullptr);
    association->establishConnection();
  }
  // Selects the department and runs the cycle; the fetches it cost.
  // Inside a pool of its own, so that retain counts read after it count
  // only the holders that last.
  int select(uint32_t row) {
    ks::AutoreleasePool inner;
    int before = details->_fetches;
    master->setSelectionIndexes(ovitest::numbers({row}));
    endOfEvent();
    return details->_fetches - before;
  }
  id departmentAt(uint32_t row) { return departments->objectAtIndex(row); }

  ks::AutoreleasePool* pool = nullptr;
  KSArray* departments = nullptr;
  OVDictionaryDataSource* masters = nullptr;
  OVDisplayGroup* master = nullptr;
  MDPeerSource* details = nullptr;
  OVDisplayGroup* detail = nullptr;
  OVAssociation* association = nullptr;
};

struct RefetchCase {
  const char* name;
  std::function<void(MasterDetailTest&)> change;
  int fetches;
  const char* shown;
};

TEST_F(MasterDetailTest, RefetchesOnlyWhenTheMasterSelectionValueOrCountChanged) {
  const std::vector<RefetchCase> cases = {
      {"a second master", [](MasterDetailTest& t) { t.master->setSelectionIndexes(ovitest::numbers({1})); }, 1,
       "Cid"},
      {"the same master, no change", [](MasterDetailTest& t) { t.master->redisplay(); }, 0, "Ann,Bob"},
      {"the same master reselected",
       [](MasterDetailTest& t) { t.master->setSelectionIndexes(ovitest::numbers({0})); }, 0, "Ann,Bob"},
      {"one more object in the same array",
       [](MasterDetailTest& t) {
         ks::as<KSMutableArray>(ks::rootFace(t.departmentAt(0))->valueForKey(str<"staff">()))
             ->addObject(ovitest::person("Zed", 40));
         t.master->redisplay();
       },
       1, "Ann,Bob,Zed"},
      {"another array of the same count",
       [](MasterDetailTest& t) {
         ks::as<KSMutableDictionary>(t.departmentAt(0))
             ->setObject_forKey(KSMutableArray::class_()->arrayWithObjects(ovitest::person("Dee", 1),
                                                                           ovitest::person("Eve", 2)),
                                str<"staff">());
         t.master->redisplay();
       },
       1, "Dee,Eve"},
      {"no selection", [](MasterDetailTest& t) { t.master->clearSelection(); }, 1, ""},
      {"two selected", [](MasterDetailTest& t) { t.master->setSelectionIndexes(ovitest::numbers({0, 1})); }, 1, ""},
  };
  for (Class cls : {Class(OVMasterDetailAssociation::class_()), Class(OVMasterPeerAssociation::class_())}) {
    for (const RefetchCase& c : cases) {
      SCOPED_TRACE(std::string(class_getName(cls)) + ": " + c.name);
      TearDown();
      association = nullptr;
      SetUp();
      connect(cls, "staff");
      ASSERT_EQ(select(0), 1);
      ASSERT_EQ(names(detail->displayedObjects()), "Ann,Bob");
      int before = details->_fetches;
      c.change(*this);
      endOfEvent();
      EXPECT_EQ(details->_fetches - before, c.fetches);
      EXPECT_EQ(names(detail->displayedObjects()), c.shown);
    }
  }
}

// Reading the key raises: the detail is still qualified with the object
// and fetched, and since nothing was remembered, the next notice fetches
// again while the master that was remembered before is forgotten.
TEST_F(MasterDetailTest, AKeyTheMasterLacksIsCaughtQualifiedAndFetchedRememberingNothing) {
  KSArray* withBomb =
      KSArray::class_()->arrayWithObjects(departmentAt(0), DGBomb::class_()->alloc()->init()->autorelease());
  masters->setArray(withBomb);
  master->fetch();
  endOfEvent();
  connect(OVMasterDetailAssociation::class_(), "age");
  EXPECT_EQ(select(0), 1);
  EXPECT_EQ(select(1), 1);
  EXPECT_EQ(details->_master, withBomb->objectAtIndex(1));
  master->redisplay();
  int before = details->_fetches;
  endOfEvent();
  EXPECT_EQ(details->_fetches - before, 1) << "the failed read remembered the object";
  EXPECT_EQ(select(0), 1);
  EXPECT_EQ(select(0), 0);
}

struct BadInputCase {
  const char* name;
  std::function<void(MasterDetailTest&)> setUp;
  int fetches;
  uint32_t shown;
};

TEST_F(MasterDetailTest, BadInputHasItsDocumentedAnswer) {
  const std::vector<BadInputCase> cases = {
      // No master group bound: nothing to qualify with, nothing asked.
      {"nil master",
       [](MasterDetailTest& t) {
         t.association = OVMasterDetailAssociation::class_()->alloc()->initWithObject(t.detail);
         t.association->bindAspect_displayGroup_key(str<"parent">(), nullptr, str<"staff">());
         t.association->establishConnection();
         t.association->subjectChanged();
       },
       0, 0},
      // An attribute is read as a to-one: its value, as one object.
      {"a key naming an attribute", [](MasterDetailTest& t) { t.connect(OVMasterDetailAssociation::class_(), "name"); },
       1, 1},
      // No relationship to follow: nothing asked.
      {"nil key", [](MasterDetailTest& t) { t.connect(OVMasterDetailAssociation::class_(), nullptr); }, 0, 0},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    association = nullptr;
    SetUp();
    int before = details->_fetches;
    c.setUp(*this);
    master->setSelectionIndexes(ovitest::numbers({0}));
    endOfEvent();
    EXPECT_EQ(details->_fetches - before, c.fetches);
    EXPECT_EQ(detail->displayedObjects()->count(), c.shown);
  }
}

// The value remembered is held while it is remembered: the master may drop
// it, but no other object can be made at its address meanwhile.
TEST_F(MasterDetailTest, TheRememberedMasterAndValueAreHeldUntilReplaced) {
  id sales = departmentAt(0);
  KSArray* staff = ks::as<KSArray>(ks::rootFace(sales)->valueForKey(str<"staff">()))->retain();
  uint32_t staffCount = staff->retainCount();
  uint32_t salesCount = ks::rootFace(sales)->retainCount();
  connect(OVMasterDetailAssociation::class_(), "staff");
  ASSERT_EQ(select(0), 1);
  // Nothing but the department and the association holds the staff array.
  EXPECT_EQ(staff->retainCount(), staffCount + 1);
  EXPECT_GT(ks::rootFace(sales)->retainCount(), salesCount);
  ASSERT_EQ(select(1), 1);
  EXPECT_EQ(staff->retainCount(), staffCount);
  EXPECT_EQ(ks::rootFace(sales)->retainCount(), salesCount);
  ASSERT_EQ(select(0), 1);
  association->breakConnection();
  endOfEvent();
  KSRelease(association);
  association = nullptr;
  EXPECT_EQ(staff->retainCount(), staffCount);
  staff->release();
}

// Priority 2: an association of a control bound to the detail group (3)
// is told once, after the detail was fetched again, in the same cycle.
TEST_F(MasterDetailTest, TheControlsOfTheDetailGroupSeeTheRefetchedObjectsInTheSameCycle) {
  connect(OVMasterDetailAssociation::class_(), "staff");
  select(0);
  std::string seen;
  auto* watcher = ks::as<MDControlWatcher>(MDControlWatcher::class_()->alloc()->init()->autorelease());
  watcher->_watched = detail;
  watcher->_seen = &seen;
  OVObserverProxy* control =
      OVObserverProxy::class_()->alloc()->initWithTarget_action_priority(watcher, sel<"saw:">(), 3);
  OVObserverCenter::class_()->addObserver_forObject(control, detail);
  OVObserverCenter::class_()->addObserver_forObject(control, master);
  master->setSelectionIndexes(ovitest::numbers({1}));
  endOfEvent();
  EXPECT_EQ(seen, "Cid");
  OVObserverCenter::class_()->removeObserver_forObject(control, detail);
  OVObserverCenter::class_()->removeObserver_forObject(control, master);
  control->release();
}

TEST_F(MasterDetailTest, AnArchiveNamingTheOldClassReadsAsAMasterDetailAssociation) {
  // Written under the old name: the archiver is told to name the class so.
  association = OVMasterDetailAssociation::class_()->alloc()->initWithObject(detail);
  association->bindAspect_displayGroup_key(str<"parent">(), master, str<"staff">());
  KSArchiver* archiver =
      KSArchiver::class_()->alloc()->initForWritingWithMutableData(KSMutableData::class_()->data())->autorelease();
  archiver->encodeClassName_intoClassName(str<"OVMasterDetailAssociation">(), str<"OVQualifiedAssociation">());
  archiver->encodeRootObject(association);
  KSData* archive = archiver->archiverData();
  std::string bytes(static_cast<const char*>(archive->bytes()), archive->length());
  ASSERT_NE(bytes.find("OVQualifiedAssociation"), std::string::npos);
  ASSERT_EQ(bytes.find("OVMasterDetailAssociation"), std::string::npos);
  id read = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
  ASSERT_TRUE(read);
  EXPECT_EQ(className(read), "OVMasterDetailAssociation");
  EXPECT_EQ(ovitest::text(ks::as<OVAssociation>(read)->displayGroupKeyForAspect(str<"parent">())), "staff");
}

// ---- Master copy: two groups over one data source.

class MasterCopyTest : public MasterDetailTest {
 public:
  void SetUp() override {
    MasterDetailTest::SetUp();
    detail->setDataSource(nullptr);
    connect(OVMasterCopyAssociation::class_(), nullptr);
    master->fetch();
    endOfEvent();
  }
};

struct CopyCase {
  const char* name;
  std::function<void(MasterCopyTest&)> change;
  const char* masterSelected;
  const char* detailSelected;
};

TEST_F(MasterCopyTest, FetchingAndSelectingEitherGroupDoesTheSameInTheOther) {
  EXPECT_EQ(detail->dataSource(), masters);
  EXPECT_EQ(names(detail->displayedObjects()), "Sales,Tools,Empty");
  const std::vector<CopyCase> cases = {
      {"select in the master", [](MasterCopyTest& t) { t.master->setSelectionIndexes(ovitest::numbers({1})); }, "Tools",
       "Tools"},
      {"select in the detail", [](MasterCopyTest& t) { t.detail->setSelectionIndexes(ovitest::numbers({0, 2})); },
       "Sales,Empty", "Sales,Empty"},
      {"clear the detail", [](MasterCopyTest& t) { t.detail->clearSelection(); }, "", ""},
      {"fetch the master with one more",
       [](MasterCopyTest& t) {
         t.masters->setArray(t.departments->arrayByAddingObject(department("More", {})));
         t.master->fetch();
       },
       "", ""},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*this);
    endOfEvent();
    EXPECT_EQ(names(master->selectedObjects()), c.masterSelected);
    EXPECT_EQ(names(detail->selectedObjects()), c.detailSelected);
  }
  EXPECT_EQ(names(detail->displayedObjects()), "Sales,Tools,Empty,More");
  // And the detail's fetch reaches the master.
  masters->setArray(departments);
  detail->fetch();
  endOfEvent();
  EXPECT_EQ(names(master->displayedObjects()), "Sales,Tools,Empty");
}

TEST_F(MasterCopyTest, ObservesTheDetailGroupOnlyWhileConnected) {
  association->breakConnection();
  endOfEvent();
  detail->setSelectionIndexes(ovitest::numbers({1}));
  endOfEvent();
  EXPECT_EQ(names(master->selectedObjects()), "");
  association->establishConnection();
  detail->setSelectionIndexes(ovitest::numbers({2}));
  endOfEvent();
  EXPECT_EQ(names(master->selectedObjects()), "Empty");
}

TEST_F(MasterCopyTest, ConnectingInALayoutDocumentMakesAttachesAndConnectsTheDetailDataSource) {
  auto* document = ks::as<MDLayoutDocument>(MDLayoutDocument::class_()->alloc()->init()->autorelease());
  ks::as<OVMasterCopyAssociation>(association)->connectionMadeToAspect_document(str<"parent">(), document);
  auto* made = ks::asIfInstance<OVDetailDataSource>(detail->dataSource());
  ASSERT_TRUE(made);
  EXPECT_EQ(made->masterDataSource(), masters);
  EXPECT_EQ(made->detailKey(), nullptr);
  EXPECT_EQ(document->calls(),
            (std::vector<std::string>{"attach OVDetailDataSource to OVDisplayGroup", "connector OVDisplayGroup"}));
}

// ---- Detail selection: the detail group's selection as a relationship.

MDRecord* record(const char* name, std::initializer_list<const char*> toMany) {
  auto* r = ks::as<MDRecord>(MDRecord::class_()->alloc()->init()->autorelease());
  recordTake(r, nullptr, S(name), str<"name">());
  KSMutableArray* keys = KSMutableArray::class_()->array();
  for (const char* key : toMany) {
    keys->addObject(S(key));
    recordTake(r, nullptr, KSMutableArray::class_()->array(), S(key));
  }
  r->_toMany = keys->copy();
  return r;
}

std::string namesFor(id object, const char* key) {
  id value = ks::rootFace(object)->valueForKey(S(key));
  if (!value) return "(nil)";
  if (!ks::rootFace(value)->isKindOfClass(KSArray::class_())) value = KSArray::class_()->arrayWithObject(value);
  return names(ks::as<KSArray>(value));
}

// Teams and people, each a member of its teams: the master group lists the
// teams, the detail group every person.
class DetailSelectionTest : public MasterDetailTest {
 public:
  void SetUp() override {
    MasterDetailTest::SetUp();
    ann = record("Ann", {"teams"});
    bob = record("Bob", {"teams"});
    cid = record("Cid", {"teams"});
    red = record("Red", {"members"});
    blue = record("Blue", {"members"});
    for (MDRecord* who : {ann, bob}) {
      ks::rootFace(red)->addObject_toBothSidesOfRelationshipWithKey(who, str<"members">());
    }
    recordTake(red, nullptr, ann, str<"lead">());
    masters->setArray(KSArray::class_()->arrayWithObjects(red, blue));
    master->fetch();
    auto* everyone = ks::as<OVDictionaryDataSource>(OVDictionaryDataSource::class_()->alloc()->init()->autorelease());
    everyone->setArray(KSArray::class_()->arrayWithObjects(ann, bob, cid));
    detail->setDataSource(everyone);
    detail->fetch();
    endOfEvent();
  }
  // The records hold each other through the relationships.
  void TearDown() override {
    for (MDRecord* r : {ann, bob, cid, red, blue}) recordValues(r)->removeAllObjects();
    MasterDetailTest::TearDown();
  }
  void tie(const char* key) {
    association = OVDetailSelectionAssociation::class_()->alloc()->initWithObject(detail);
    association->bindAspect_displayGroup_key(str<"selectedObjects">(), master, S(key));
    association->establishConnection();
  }
  MDRecord *ann, *bob, *cid, *red, *blue;
};

struct SelectionCase {
  const char* name;
  std::function<void(DetailSelectionTest&)> change;
  const char* selected;  // in the detail group
  const char* redHolds;  // red's value for the key
  const char* cidTeams;
};

TEST_F(DetailSelectionTest, SelectingAndDeselectingEditsBothSidesOfTheRelationship) {
  tie("members");
  const std::vector<SelectionCase> cases = {
      {"select red", [](DetailSelectionTest& t) { t.master->setSelectionIndexes(ovitest::numbers({0})); }, "Ann,Bob",
       "Ann,Bob", ""},
      {"select one more", [](DetailSelectionTest& t) { t.detail->setSelectionIndexes(ovitest::numbers({0, 1, 2})); },
       "Ann,Bob,Cid", "Ann,Bob,Cid", "Red"},
      {"deselect two", [](DetailSelectionTest& t) { t.detail->setSelectionIndexes(ovitest::numbers({2})); }, "Cid",
       "Cid", "Red"},
      {"select blue", [](DetailSelectionTest& t) { t.master->setSelectionIndexes(ovitest::numbers({1})); }, "", "Cid",
       "Red"},
      {"blue given a member elsewhere",
       [](DetailSelectionTest& t) {
         ks::rootFace(t.blue)->addObject_toBothSidesOfRelationshipWithKey(t.ann, str<"members">());
         t.master->redisplay();
       },
       "Ann", "Cid", "Red"},
      {"deselect all", [](DetailSelectionTest& t) { t.detail->clearSelection(); }, "", "Cid", "Red"},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*this);
    endOfEvent();
    EXPECT_EQ(names(detail->selectedObjects()), c.selected);
    EXPECT_EQ(namesFor(red, "members"), c.redHolds);
    EXPECT_EQ(namesFor(cid, "teams"), c.cidTeams);
  }
  EXPECT_EQ(namesFor(blue, "members"), "");
  EXPECT_EQ(namesFor(ann, "teams"), "");
  EXPECT_EQ(namesFor(bob, "teams"), "");
}

TEST_F(DetailSelectionTest, AToOneIsAListOfOne) {
  tie("lead");
  master->setSelectionIndexes(ovitest::numbers({0}));
  endOfEvent();
  EXPECT_EQ(names(detail->selectedObjects()), "Ann");
  detail->setSelectionIndexes(ovitest::numbers({1}));
  endOfEvent();
  EXPECT_EQ(namesFor(red, "lead"), "Bob");
  // Blue has no lead: nothing is selected.
  master->setSelectionIndexes(ovitest::numbers({1}));
  endOfEvent();
  EXPECT_EQ(names(detail->selectedObjects()), "");
}

TEST_F(DetailSelectionTest, ObservesTheDetailGroupOnlyWhileConnected) {
  tie("members");
  master->setSelectionIndexes(ovitest::numbers({0}));
  endOfEvent();
  association->breakConnection();
  detail->setSelectionIndexes(ovitest::numbers({2}));
  endOfEvent();
  EXPECT_EQ(namesFor(red, "members"), "Ann,Bob");
}

}  // namespace
