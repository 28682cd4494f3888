// Tests of the data sources: the abstract interface, the array data source,
// the detail data source over a department's employees and an employee's
// department, the proxy data source and its delegate, and their archives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "class_description_fixtures.h"
#include "editing_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "made_strings.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVProxyDataSource.h"
#include "ovcontrol_fixtures.h"

namespace data_source_test {

// A description whose instances are test records of itself.
struct CreatingDescription : TestDescription {
  KS_CLASS_FACE(CreatingDescription)
};

// A delegate of a proxy data source that logs what it is sent.
struct ProxyDelegate : KSObject {
  KS_CLASS_FACE(ProxyDelegate)
};
// The same without a delete method.
struct UndeletingDelegate : KSObject {
  KS_CLASS_FACE(UndeletingDelegate)
};

namespace {

using ks::sel;
using ks::str;

std::vector<std::string>& sent() {
  static std::vector<std::string> log;
  return log;
}

id createInstance(CreatingDescription* self, SEL, id, id, KSZone*) {
  return TestRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, self, nil)->autorelease();
}

KSArray* delegateFetch(ProxyDelegate*, SEL _cmd) {
  sent().push_back(sel_getName(_cmd));
  return KSArray::class_()->arrayWithObject(str<"fetched">());
}
id delegateCreate(ProxyDelegate*, SEL _cmd) {
  sent().push_back(sel_getName(_cmd));
  return str<"created">();
}
void delegateTake(ProxyDelegate*, SEL _cmd, id object) {
  sent().push_back(std::string(sel_getName(_cmd)) + " " + text(ks::as<KSString>(object)));
}
id delegateContext(ProxyDelegate*, SEL _cmd) {
  sent().push_back(sel_getName(_cmd));
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(CreatingDescription, TestDescription);
KS_REGISTER_CLASS(CreatingDescription, {ks::method<createInstance>("createInstanceWithEditingContext:globalID:zone:")});
KS_CLASS_DEFINITION(ProxyDelegate, KSObject);
KS_REGISTER_CLASS(ProxyDelegate,
                  {ks::method<delegateFetch>("fetchObjects"), ks::method<delegateFetch>("currentObjects"),
                   ks::method<delegateCreate>("createObject"), ks::method<delegateTake>("insertObject:"),
                   ks::method<delegateTake>("deleteObject:"), ks::method<delegateTake>("dropObject:"),
                   ks::method<delegateContext>("editingContext")});
KS_CLASS_DEFINITION(UndeletingDelegate, KSObject);
KS_REGISTER_CLASS(UndeletingDelegate, {ks::method<delegateCreate>("createObject")});

namespace {

// Departments hold employees (to-many "employees"), each employee one
// department (to-one "department"); both descriptions make test records.
struct Model {
  CreatingDescription* departments;
  CreatingDescription* employees;
};

CreatingDescription* creating(const char* entity, std::initializer_list<const char*> toOne,
                              std::initializer_list<const char*> toMany) {
  TestDescription* d = makeDescription(entity, {"name"}, toOne, toMany);
  d->isa = CreatingDescription::class_();  // the subclass adds no fields, only the one method
  return ks::asUnchecked<CreatingDescription>(d);
}

Model model() {
  Model m{creating("DSDepartment", {}, {"employees"}), creating("DSEmployee", {"department"}, {})};
  setInverse(m.departments, "employees", "department");
  setInverse(m.employees, "department", "employees");
  setDestination(m.departments, "employees", m.employees);
  setDestination(m.employees, "department", m.departments);
  return m;
}

TestRecord* record(OVClassDescription* description, const char* name) {
  TestRecord* r = makeRecord(description);
  r->takeStoredValue_forKey(stringOf(name), str<"name">());
  return r;
}

std::vector<std::string> names(KSArray* objects) {
  std::vector<std::string> found;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; i++) {
    id object = objects->objectAtIndex(i);
    auto* string = ks::asIfInstance<KSString>(object);
    found.push_back(string ? text(string) : nameOf(object));
  }
  return found;
}

KSArray* strings(std::initializer_list<const char*> texts) { return keys(texts); }

OVArrayDataSource* arraySource(OVClassDescription* description = nullptr, OVEditingContext* ec = nullptr) {
  return OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(description, ec)->autorelease();
}

OVDetailDataSource* detailSource(OVClassDescription* master, const char* key) {
  return OVDetailDataSource::class_()
      ->alloc()
      ->initWithMasterClassDescription_detailKey(master, key ? stringOf(key) : nullptr)
      ->autorelease();
}

class DataSources : public ::testing::Test {
 protected:
  void SetUp() override { sent().clear(); }
  // The two descriptions name each other as destinations.
  void TearDown() override {
    m.departments->_destinations->removeAllObjects();
    m.employees->_destinations->removeAllObjects();
  }
  ks::AutoreleasePool pool;
  Model m = model();
};

TEST_F(DataSources, TheAbstractClassAnswersNeutrallyAndRaisesForWhatEveryKindDefines) {
  OVDataSource* source = OVDataSource::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(source->fetchObjects(), nullptr);
  EXPECT_EQ(source->editingContext(), nullptr);
  EXPECT_EQ(source->classDescriptionForObjects(), nullptr);
  EXPECT_FALSE(source->canDelete());
  EXPECT_EQ(source->coerceValue_forKey(str<"value">(), str<"key">()), static_cast<id>(str<"value">()));
  EXPECT_EQ(source->createObject(), nil);
  struct Case {
    const char* selector;
    std::function<void()> call;
  } cases[] = {{"insertObject:", [&] { source->insertObject(str<"x">()); }},
               {"deleteObject:", [&] { source->deleteObject(str<"x">()); }},
               {"qualifyWithRelationshipKey:ofObject:", [&] { source->qualifyWithRelationshipKey_ofObject(nullptr, nil); }},
               {"dataSourceQualifiedByKey:", [&] { source->dataSourceQualifiedByKey(nullptr); }}};
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.selector;
    EXPECT_NE(raised.reason.find(c.selector), std::string::npos) << raised.reason;
    EXPECT_NE(raised.reason.find("OVDataSource"), std::string::npos) << raised.reason;
  }
}

TEST_F(DataSources, AnArraySourceHoldsACopyAndAnswersSnapshots) {
  OVArrayDataSource* source = arraySource();
  // Never given an array: no objects, and inserts go nowhere.
  source->insertObject(str<"lost">());
  EXPECT_EQ(source->fetchObjects(), nullptr);

  KSMutableArray* given = KSMutableArray::class_()->arrayWithArray(strings({"a", "b"}));
  source->setArray(given);
  given->addObject(str<"not seen">());
  KSArray* first = source->fetchObjects();
  EXPECT_EQ(source->fetchObjects(), first);  // the same copy until a change
  source->insertObject(str<"c">());
  EXPECT_EQ(names(first), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(names(source->fetchObjects()), (std::vector<std::string>{"a", "b", "c"}));

  // An object present twice goes at once; deleting it again changes nothing.
  id twice = stringOf("twice");
  source->setArray(KSArray::class_()->arrayWithObjects(twice, str<"kept">(), twice));
  source->deleteObject(stringOf("twice"));  // equal but not identical: stays
  EXPECT_EQ(source->fetchObjects()->count(), 3u);
  source->deleteObject(twice);
  EXPECT_EQ(names(source->fetchObjects()), (std::vector<std::string>{"kept"}));
  source->deleteObject(twice);
  EXPECT_EQ(names(source->fetchObjects()), (std::vector<std::string>{"kept"}));

  auto* qualified = ks::as<OVDetailDataSource>(source->dataSourceQualifiedByKey(str<"employees">()));
  EXPECT_EQ(qualified->masterDataSource(), static_cast<OVDataSource*>(source));
  EXPECT_EQ(text(qualified->detailKey()), "employees");
}

TEST_F(DataSources, DetailFetchesReadTheMastersValue) {
  TestRecord* sales = record(m.departments, "sales");
  TestRecord* ann = record(m.employees, "ann");
  TestRecord* bob = record(m.employees, "bob");
  sales->takeStoredValue_forKey(KSArray::class_()->arrayWithObjects(ann, bob), str<"employees">());
  ann->takeStoredValue_forKey(sales, str<"department">());
  struct Case {
    const char* what;
    id master;
    const char* key;
    std::vector<std::string> expect;
  } cases[] = {{"no master object", nil, "employees", {}},
               {"the key self", sales, "self", {"sales"}},
               {"no key", sales, nullptr, {"sales"}},
               {"a to-many key", sales, "employees", {"ann", "bob"}},
               {"a to-one key", ann, "department", {"sales"}},
               {"a nil to-one value", bob, "department", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVDetailDataSource* source = detailSource(m.departments, c.key);
    source->qualifyWithRelationshipKey_ofObject(c.key ? stringOf(c.key) : nullptr, c.master);
    KSArray* fetched = source->fetchObjects();
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(names(fetched), c.expect);
  }
  // A to-many value comes back as a new array: changing the relationship
  // afterwards leaves it as it was.
  OVDetailDataSource* source = detailSource(m.departments, "employees");
  source->qualifyWithRelationshipKey_ofObject(str<"employees">(), sales);
  KSArray* fetched = source->fetchObjects();
  EXPECT_NE(fetched, ks::as<KSArray>(sales->storedValueForKey(str<"employees">())));
  ann->takeStoredValue_forKey(nil, str<"department">());  // the two held each other
}

TEST_F(DataSources, DetailInsertAndDeleteKeepBothSidesAndNeedAMasterAndKey) {
  TestRecord* sales = record(m.departments, "sales");
  TestRecord* ann = record(m.employees, "ann");
  OVDetailDataSource* source = detailSource(m.departments, "employees");
  struct Case {
    const char* what;
    id master;
    const char* key;
  } refused[] = {{"no master object", nil, "employees"}, {"no detail key", sales, "self"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    source->qualifyWithRelationshipKey_ofObject(stringOf(c.key), c.master);
    for (const char* verb : {"insert", "delete"}) {
      Raised raised = raisedBy([&] {
        if (verb[0] == 'i')
          source->insertObject(ann);
        else
          source->deleteObject(ann);
      });
      char address[32];
      snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(ks::pointerBits(source)));
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
      EXPECT_EQ(raised.reason, std::string(verb) + "Object:: OVDetailDataSource " + address + " attempt to " + verb +
                                   " object in DetailDataSource without a masterObject or detailKey");
    }
  }
  source->qualifyWithRelationshipKey_ofObject(str<"employees">(), sales);
  source->insertObject(ann);
  EXPECT_EQ(names(source->fetchObjects()), (std::vector<std::string>{"ann"}));
  EXPECT_EQ(ann->storedValueForKey(str<"department">()), static_cast<id>(sales));
  source->deleteObject(ann);
  EXPECT_EQ(source->fetchObjects()->count(), 0u);
  EXPECT_EQ(ann->storedValueForKey(str<"department">()), nil);
}

TEST_F(DataSources, DetailDescriptionsManyAndContext) {
  OVEditingContext* ec = newContext();
  TestRecord* sales = record(m.departments, "sales");
  ec->insertObject(sales);
  OVDetailDataSource* byDescription = detailSource(m.departments, "employees");
  EXPECT_EQ(byDescription->masterClassDescription(), nullptr);  // the entity is not registered
  OVClassDescription::class_()->registerClassDescription_forClass(m.departments, nullptr);
  EXPECT_EQ(byDescription->masterClassDescription(), static_cast<OVClassDescription*>(m.departments));
  EXPECT_EQ(byDescription->classDescriptionForObjects(), static_cast<OVClassDescription*>(m.employees));
  EXPECT_EQ(detailSource(m.departments, "self")->classDescriptionForObjects(),
            static_cast<OVClassDescription*>(m.departments));

  OVArrayDataSource* masters = arraySource(m.departments, ec);
  auto* byMaster = ks::as<OVDetailDataSource>(masters->dataSourceQualifiedByKey(str<"employees">()));
  EXPECT_EQ(byMaster->masterClassDescription(), static_cast<OVClassDescription*>(m.departments));
  EXPECT_EQ(byMaster->editingContext(), ec);
  OVDetailDataSource* byObject = detailSource(m.departments, "employees");
  byObject->qualifyWithRelationshipKey_ofObject(str<"employees">(), sales);
  EXPECT_EQ(byObject->editingContext(), ec);
  auto* nested = ks::as<OVDetailDataSource>(byObject->dataSourceQualifiedByKey(str<"department">()));
  EXPECT_EQ(nested->masterDataSource(), static_cast<OVDataSource*>(byObject));

  struct Case {
    const char* key;
    BOOL many;
  } cases[] = {{"employees", YES}, {"name", NO}, {"self", NO}};
  for (const Case& c : cases) {
    byObject->qualifyWithRelationshipKey_ofObject(stringOf(c.key), sales);
    EXPECT_EQ(byObject->isToMany(), c.many) << c.key;
  }
  OVClassDescription::class_()->invalidateClassDescriptionCache();
}

TEST_F(DataSources, CreateObjectInsertsIntoTheEditingContextOnly) {
  OVEditingContext* ec = newContext();
  TestRecord* sales = record(m.departments, "sales");
  ec->insertObject(sales);
  OVArrayDataSource* array = arraySource(m.employees, ec);
  array->setArray(KSArray::class_()->array());
  OVDetailDataSource* detail = detailSource(m.departments, "employees");
  detail->qualifyWithRelationshipKey_ofObject(str<"employees">(), sales);
  OVClassDescription::class_()->registerClassDescription_forClass(m.departments, nullptr);
  for (OVDataSource* source : {static_cast<OVDataSource*>(array), static_cast<OVDataSource*>(detail)}) {
    SCOPED_TRACE(class_getName(source->isa));
    id created = source->createObject();
    ASSERT_NE(created, nil);
    EXPECT_EQ(ks::as<TestRecord>(created)->classDescription(), static_cast<OVClassDescription*>(m.employees));
    EXPECT_TRUE(ec->insertedObjects()->containsObject(created));
    EXPECT_EQ(source->fetchObjects()->count(), 0u);
  }
  OVClassDescription::class_()->invalidateClassDescriptionCache();
}

TEST_F(DataSources, CanDeleteOfEachKind) {
  OVDetailDataSource* detail = detailSource(m.departments, "employees");
  ProxyDelegate* deleting = ProxyDelegate::class_()->new_()->autorelease();
  UndeletingDelegate* undeleting = UndeletingDelegate::class_()->new_()->autorelease();
  struct Case {
    const char* what;
    OVDataSource* source;
    BOOL expect;
  } cases[] = {
      {"array", arraySource(), NO},
      {"detail", detail, NO},
      {"proxy without a delete method", OVProxyDataSource::class_()->alloc()->initWithDelegate(undeleting)->autorelease(), NO},
      {"proxy with one", OVProxyDataSource::class_()->alloc()->initWithDelegate(deleting)->autorelease(), YES},
  };
  for (const Case& c : cases) EXPECT_EQ(c.source->canDelete(), c.expect) << c.what;
}

TEST_F(DataSources, AProxyPassesEachOperationThroughItsSelector) {
  ProxyDelegate* delegate = ProxyDelegate::class_()->new_()->autorelease();
  OVProxyDataSource* source = OVProxyDataSource::class_()->alloc()->initWithDelegate(delegate)->autorelease();
  EXPECT_EQ(source->delegate(), static_cast<id>(delegate));
  EXPECT_EQ(source->fetchSelector(), sel<"fetchObjects">());
  EXPECT_EQ(source->editingContextSelector(), sel<"editingContext">());
  EXPECT_EQ(names(source->fetchObjects()), (std::vector<std::string>{"fetched"}));
  EXPECT_EQ(source->createObject(), static_cast<id>(str<"created">()));
  source->insertObject(str<"in">());
  source->deleteObject(str<"out">());
  EXPECT_EQ(source->editingContext(), nullptr);
  source->setFetchSelector(sel<"currentObjects">());
  source->setDeleteSelector(sel<"dropObject:">());
  source->fetchObjects();
  source->deleteObject(str<"gone">());
  EXPECT_EQ(sent(), (std::vector<std::string>{"fetchObjects", "createObject", "insertObject: in", "deleteObject: out",
                                              "editingContext", "currentObjects", "dropObject: gone"}));
  source->setDeleteSelector(sel<"noSuchMethod:">());
  EXPECT_FALSE(source->canDelete());
}

TEST_F(DataSources, ArrayAndDetailSourcesRoundTripThroughTypedStreams) {
  OVEditingContext* ec = newContext();
  OVArrayDataSource* masters = arraySource(nullptr, ec);
  masters->setArray(strings({"x", "y"}));
  auto* detail = ks::as<OVDetailDataSource>(masters->dataSourceQualifiedByKey(str<"employees">()));
  KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(detail);
  auto* read = ks::as<OVDetailDataSource>(KSUnarchiver::class_()->unarchiveObjectWithData(archive));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(text(read->detailKey()), "employees");
  EXPECT_EQ(read->masterObject(), nil);
  auto* readMasters = ks::as<OVArrayDataSource>(read->masterDataSource());
  ASSERT_NE(readMasters, nullptr);
  EXPECT_EQ(names(readMasters->fetchObjects()), (std::vector<std::string>{"x", "y"}));
  EXPECT_NE(readMasters->editingContext(), nullptr);
  EXPECT_NE(readMasters->editingContext(), ec);
  // The objects are again in an array that hands out snapshots.
  KSArray* before = readMasters->fetchObjects();
  readMasters->insertObject(str<"z">());
  EXPECT_EQ(before->count(), 2u);
  EXPECT_EQ(readMasters->fetchObjects()->count(), 3u);
}

TEST_F(DataSources, ADetailSourceInAKeyValueArchiveNamesItsMastersEntity) {
  auto* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->encodeObject_forKey(detailSource(m.departments, "employees"), str<"source">());
  auto* entry = ks::as<KSDictionary>(archiver->dictionary()->objectForKey(str<"source">()));
  EXPECT_EQ(text(ks::as<KSString>(entry->objectForKey(str<"detailKey">()))), "employees");
  EXPECT_EQ(text(ks::as<KSString>(entry->objectForKey(str<"masterClassDescription">()))), "DSDepartment");

  TestDescription* registered = makeDescription("DSDepartment", {"name"}, {}, {"employees"});
  OVClassDescription::class_()->registerClassDescription_forClass(registered, nullptr);
  auto* reader = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archiver->dictionary())->autorelease();
  auto* read = ks::as<OVDetailDataSource>(reader->decodeObjectForKey(str<"source">()));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->masterClassDescription(), static_cast<OVClassDescription*>(registered));
  EXPECT_EQ(text(read->detailKey()), "employees");
  EXPECT_EQ(read->masterObject(), nil);
  OVClassDescription::class_()->invalidateClassDescriptionCache();
}

}  // namespace

}  // namespace data_source_test
