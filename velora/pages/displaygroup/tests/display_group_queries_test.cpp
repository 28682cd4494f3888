// The web display group's queries, query mode, fetch, master-detail and
// both archive forms, over the array data source of the fixture.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "keelson/objects/KSException.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVArrayDataSource.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVFlatMutableDictionary.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "velora/pages/displaygroup/VLDisplayGroup.h"
#include "velora/pages/displaygroup/tests/display_group_test_support.h"
#include "velora/server/tests/velora_test_support.h"

// Counts the notifications it hears and keeps the last one's object.
struct DGListener : KSObject {
  KS_CLASS_FACE(DGListener)
  int _heard;
  id _object;  // not retained
};

namespace {

void heard(DGListener* self, SEL, KSNotification* notification) {
  self->_heard++;
  self->_object = notification->object();
}

}  // namespace

KS_CLASS_DEFINITION(DGListener, KSObject);
KS_REGISTER_CLASS(DGListener, {ks::method<heard>("heard:")}, {}, {});

namespace {

using dgtest::DisplayGroupTest;
using dgtest::indexes;
using dgtest::names;
using dgtest::stringOfUTF8;
using dgtest::valuesOf;

std::string descriptionOrNil(id object) {
  return object ? dgtest::utf8Text(ks::rootFace(object)->description()) : "nil";
}

// The query values and the qualifier they make: maximum first, then
// minimum, then the matches; a string matched for equality becomes the
// default match of its format, and an unknown operator drops its key with
// a log line.
TEST_F(DisplayGroupTest, QualifiersFromQueryValues) {
  struct Case {
    const char* match;
    const char* operators;
    const char* min;
    const char* max;
    const char* expected;  // qualifier text; nullptr for none
    const char* logged;    // a line the log must hold; nullptr for none
  };
  const Case cases[] = {
      {"{name = Jo; }", "{}", "{}", "{}", "name caseInsensitiveLike 'Jo*'", nullptr},
      {"{name = Jo; }", "{name = \"=\"; }", "{}", "{}", "name caseInsensitiveLike 'Jo*'", nullptr},
      {"{name = Jo; }", "{name = like; }", "{}", "{}", "name like 'Jo'", nullptr},
      {"{age = 30; }", "{}", "{}", "{}", "age = 30", nullptr},
      {"{}", "{}", "{age = 18; }", "{age = 65; }", "(age <= 65) and (age >= 18)", nullptr},
      {"{}", "{}", "{}", "{}", nullptr, nullptr},
      {"{name = \"\"; }", "{}", "{}", "{}", nullptr, nullptr},
      {"{name = Jo; age = 30; }", "{name = about; }", "{}", "{}", "age = 30",
       "***Error: unknown operator. Discarding query parameter name about Jo."},
      {"{age = 30; }", "{age = \">\"; }", "{age = 18; }", "{}", "(age >= 18) and (age > 30)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.match);
    group->queryMatch()->setDictionary(valuesOf(c.match));
    group->queryOperator()->setDictionary(valuesOf(c.operators));
    group->queryMin()->setDictionary(valuesOf(c.min));
    group->queryMax()->setDictionary(valuesOf(c.max));
    vltest::LogCapture log;
    OVQualifier* made = group->qualifierFromQueryValues();
    EXPECT_EQ(descriptionOrNil(made), c.expected ? descriptionOrNil(dgtest::qualifierOf(c.expected)) : "nil");
    bool found = false;
    for (const std::string& line : log.captured) found = found || line.find(c.logged ? c.logged : "") != std::string::npos;
    EXPECT_EQ(found, c.logged != nullptr);
  }
  EXPECT_EQ(descriptionOrNil(group->queryOperator()->objectForKey(stringOfUTF8("absent"))), "");
  // No values: the group shows everything.
  for (KSMutableDictionary* values : {static_cast<KSMutableDictionary*>(group->queryMatch()), static_cast<KSMutableDictionary*>(group->queryOperator()),
                                      static_cast<KSMutableDictionary*>(group->queryMin()), static_cast<KSMutableDictionary*>(group->queryMax())})
    values->removeAllObjects();
  group->qualifyDisplayGroup();
  EXPECT_EQ(group->qualifier(), nil);
  EXPECT_EQ(group->displayedObjects()->count(), 25u);
  // The operator lists.
  EXPECT_EQ(group->relationalQualifierOperators()->count(), 6u);
  EXPECT_EQ(group->allQualifierOperators()->count(), 8u);
  // A format of the program's: the typed text is its argument only.
  group->setDefaultStringMatchFormat(stringOfUTF8("*%@*"));
  group->queryMatch()->setObject_forKey(stringOfUTF8("o 1"), stringOfUTF8("name"));
  group->qualifyDisplayGroup();
  EXPECT_EQ(names(group->displayedObjects()), "Jo 10,Jo 15");
}

// Query mode shows only the queryMatch dictionary, selected, so a form on
// the selected object edits the query; leaving it brings the objects back.
TEST_F(DisplayGroupTest, QueryMode) {
  group->setSelectionIndexes(dgtest::numbers({4}));
  group->setInQueryMode(YES);
  EXPECT_TRUE(group->inQueryMode());
  ASSERT_EQ(group->displayedObjects()->count(), 1u);
  EXPECT_EQ(group->displayedObjects()->objectAtIndex(0), static_cast<id>(group->queryMatch()));
  EXPECT_EQ(group->selectedObject(), static_cast<id>(group->queryMatch()));
  ks::rootFace(group->selectedObject())->takeValue_forKey(stringOfUTF8("Jo"), stringOfUTF8("name"));
  group->setInQueryMode(YES);  // no change
  EXPECT_EQ(group->displayedObjects()->count(), 1u);
  group->setInQueryMode(NO);
  EXPECT_FALSE(group->inQueryMode());
  EXPECT_EQ(group->displayedObjects()->count(), 25u);
  // Qualifying leaves query mode and narrows the shown objects.
  group->setInQueryMode(YES);
  group->qualifyDisplayGroup();
  EXPECT_FALSE(group->inQueryMode());
  EXPECT_EQ(names(group->displayedObjects()), "Jo 05,Jo 10,Jo 15,Jo 20,Jo 25");
}

// A fetch posts the will-fetch notification with the group, drops the
// undo actions aimed at the group and passes the query bindings on.
TEST_F(DisplayGroupTest, FetchPostsItsNotificationAndDropsTheGroupsUndoActions) {
  DGListener* listener = KSAutorelease(DGListener::class_()->alloc()->init());
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(listener, ks::sel<"heard:">(), VLDisplayGroupWillFetchNotification, nil);
  EXPECT_EQ(descriptionOrNil(VLDisplayGroupWillFetchNotification), "VLDisplayGroupWillFetch");
  KSUndoManager* undo = group->undoManager();
  group->setSelectionIndexes(dgtest::numbers({2}));
  undo->registerUndoWithTarget_selector_object(group, ks::sel<"selectNext">(), nil);
  group->fetch();
  center->removeObserver(listener);
  EXPECT_EQ(listener->_heard, 1);
  EXPECT_EQ(listener->_object, static_cast<id>(group));
  undo->undo();
  EXPECT_EQ(indexes(group->selectionIndexes()), "2");
  EXPECT_TRUE(group->_flags & VLDisplayGroup::kHaveFetched);
}

// Master-detail: the group's detail key and master object are its detail
// data source's; a new master object is qualified and fetched.
TEST_F(DisplayGroupTest, MasterDetailThroughADetailDataSource) {
  EXPECT_FALSE(group->hasDetailDataSource());
  EXPECT_EQ(group->detailKey(), nil);
  EXPECT_EQ(group->masterObject(), nil);

  KSMutableDictionary* team = KSMutableDictionary::class_()->dictionary();
  team->setObject_forKey(KSArray::class_()->arrayWithObjects(at(3), at(8)), stringOfUTF8("members"));
  OVDetailDataSource* members =
      KSAutorelease(OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(source, stringOfUTF8("members")));
  group->setDataSource(members);
  group->setFetchesOnLoad(YES);
  EXPECT_TRUE(group->hasDetailDataSource());
  EXPECT_EQ(dgtest::utf8Text(group->detailKey()), "members");
  group->setMasterObject(team);
  EXPECT_EQ(group->masterObject(), static_cast<id>(team));
  EXPECT_EQ(names(group->allObjects()), dgtest::personName(4) + "," + dgtest::personName(9));
}

// ---- Archives

VLDisplayGroup* fromKeyValueArchive(KSDictionary* archive) {
  OVKeyValueUnarchiver* reader = KSAutorelease(OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive));
  auto* read = ks::as<VLDisplayGroup>(reader->decodeObjectForKey(stringOfUTF8("group")));
  reader->finishInitializationOfObjects();
  reader->awakeObjects();
  return read;
}

// A group read from a key-value archive that holds next to nothing: the
// default like format, no first selection after a fetch.
TEST_F(DisplayGroupTest, KeyValueArchiveDefaults) {
  VLDisplayGroup* read = fromKeyValueArchive(ks::as<KSDictionary>(stringOfUTF8("{group = {class = VLDisplayGroup; }; }")->propertyList()));
  ASSERT_NE(read, nil);
  EXPECT_EQ(dgtest::utf8Text(read->defaultStringMatchFormat()), "%@*");
  EXPECT_EQ(dgtest::utf8Text(read->defaultStringMatchOperator()), "caseInsensitiveLike");
  EXPECT_FALSE(read->selectsFirstObjectAfterFetch());
  EXPECT_FALSE(read->fetchesOnLoad());
  EXPECT_EQ(read->numberOfObjectsPerBatch(), 0u);
  read->setDataSource(source);
  read->fetch();
  EXPECT_EQ(read->displayedObjects()->count(), 25u);
  EXPECT_EQ(indexes(read->selectionIndexes()), "");
}

// Both forms keep the batch size, the flags, the qualifier and the
// orderings; the typed stream also the objects and the selection.
TEST_F(DisplayGroupTest, KeyValueAndTypedStreamRoundTrips) {
  KSMutableArray* rows = KSMutableArray::class_()->array();
  for (int i = 1; i <= 12; i++) rows->addObject(valuesOf(ks::format("{name = \"Row %02d\"; age = %d; }", i, i % 4)->UTF8String()));
  OVArrayDataSource* rowSource =
      KSAutorelease(OVArrayDataSource::class_()->alloc()->initWithClassDescription_editingContext(nullptr, nullptr));
  rowSource->setArray(rows);
  VLDisplayGroup* written = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
  written->setDataSource(rowSource);
  written->setNumberOfObjectsPerBatch(3);
  written->setFetchesOnLoad(YES);
  written->setValidatesChangesImmediately(YES);
  written->setSelectsFirstObjectAfterFetch(NO);
  written->setLocalKeys(KSArray::class_()->arrayWithObjects(stringOfUTF8("extra"), stringOfUTF8("more")));
  written->setQualifier(dgtest::qualifierOf("age > 0"));
  written->setSortOrderings(KSArray::class_()->arrayWithObjects(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(stringOfUTF8("age"), ks::sel<"compareDescending:">()),
      OVSortOrdering::class_()->sortOrderingWithKey_selector(stringOfUTF8("name"), ks::sel<"compareAscending:">())));
  written->setDefaultStringMatchFormat(stringOfUTF8("*%@"));
  written->setInsertedObjectDefaultValues(valuesOf("{age = 1; }"));
  written->fetch();
  written->setSelectionIndexes(dgtest::numbers({4}));
  written->displayNextBatch();
  written->setSelectionIndexes(dgtest::numbers({4}));
  const std::string shownNames = "Row 02,Row 06,Row 10";  // batch 2 of age 3 3 3, 2 2 2, 1 1 1 sorted by name

  // Key-value: settings, qualifier and orderings; the data source is not
  // an archivable one here, so it is set again.
  OVKeyValueArchiver* archiver = KSAutorelease(OVKeyValueArchiver::class_()->alloc()->init());
  archiver->encodeObject_forKey(written, stringOfUTF8("group"));
  auto* entries = ks::as<KSDictionary>(archiver->dictionary()->objectForKey(stringOfUTF8("group")));
  EXPECT_EQ(descriptionOrNil(entries->objectForKey(stringOfUTF8("numberOfObjectsPerBatch"))), "3");
  EXPECT_EQ(descriptionOrNil(entries->objectForKey(stringOfUTF8("formatForLikeQualifier"))), "*%@");
  EXPECT_EQ(entries->objectForKey(stringOfUTF8("selectsFirstObjectAfterFetch")), nil);
  VLDisplayGroup* fromKeyValues = fromKeyValueArchive(archiver->dictionary());
  ASSERT_NE(fromKeyValues, nil);
  fromKeyValues->setDataSource(rowSource);
  fromKeyValues->fetch();

  // The delegate written is read back, and the group keeps it: nothing
  // else holds it once the reading's pool is gone.
  written->setDelegate(ks::format("the %s", "delegate"));
  KSData* stream = KSArchiver::class_()->archivedDataWithRootObject(written);
  dgtest::keepAsSeed(stream, "group_over_array_source");
  written->setDelegate(nullptr);
  VLDisplayGroup* fromStream = nullptr;
  {
    ks::AutoreleasePool reading;
    fromStream = KSRetain(ks::as<VLDisplayGroup>(KSUnarchiver::class_()->unarchiveObjectWithData(stream)));
  }
  KSAutorelease(fromStream);
  ASSERT_NE(fromStream, nil);
  EXPECT_EQ(descriptionOrNil(fromStream->delegate()), "the delegate");

  for (VLDisplayGroup* read : {fromKeyValues, fromStream}) {
    bool typed = read == fromStream;
    SCOPED_TRACE(typed ? "typed stream" : "key-value archive");
    EXPECT_EQ(read->numberOfObjectsPerBatch(), 3u);
    EXPECT_TRUE(read->fetchesOnLoad());
    EXPECT_TRUE(read->validatesChangesImmediately());
    EXPECT_FALSE(read->selectsFirstObjectAfterFetch());
    EXPECT_EQ(descriptionOrNil(read->localKeys()), descriptionOrNil(written->localKeys()));
    EXPECT_EQ(descriptionOrNil(read->qualifier()), descriptionOrNil(written->qualifier()));
    EXPECT_EQ(descriptionOrNil(read->sortOrderings()), descriptionOrNil(written->sortOrderings()));
    EXPECT_EQ(read->allObjects()->count(), 12u);
    if (typed) {
      EXPECT_EQ(read->currentBatchIndex(), 2u);
      EXPECT_EQ(names(read->displayedObjects()), shownNames);
      EXPECT_EQ(indexes(read->selectionIndexes()), "4");
      EXPECT_EQ(read->selectedObject() != nil, true);
      // The query values and match defaults are not stored in a stream.
      EXPECT_EQ(read->queryMatch(), nil);
      EXPECT_EQ(read->defaultStringMatchFormat(), nil);
    } else {
      EXPECT_EQ(dgtest::utf8Text(read->defaultStringMatchFormat()), "*%@");
      EXPECT_EQ(descriptionOrNil(read->insertedObjectDefaultValues()), descriptionOrNil(written->insertedObjectDefaultValues()));
      EXPECT_EQ(read->currentBatchIndex(), 1u);
      EXPECT_EQ(names(read->displayedObjects()), "Row 03,Row 07,Row 11");
    }
  }
}

// A group's typed stream holds its data source whole: a database data
// source's fetch specification, auxiliary qualifier and fetch name (read back
// partly set up, to be awakened), a detail data source's master and key.
TEST_F(DisplayGroupTest, TypedStreamsOfGroupsOverDatabaseAndDetailDataSources) {
  OVDatabaseDataSource* employees = KSAutorelease(
      OVDatabaseDataSource::class_()->alloc()->_initWithEditingContext_entityName_fetchSpecificationName(
          nullptr, stringOfUTF8("Employee"), nullptr));
  employees->fetchSpecification()->setQualifier(dgtest::qualifierOf("deptID < $limit"));
  employees->fetchSpecification()->setSortOrderings(KSArray::class_()->arrayWithObject(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(stringOfUTF8("name"), ks::sel<"compareCaseInsensitiveAscending:">())));
  employees->setAuxiliaryQualifier(dgtest::qualifierOf("name caseInsensitiveLike 'Jo*'"));
  OVDetailDataSource* projects =
      KSAutorelease(OVDetailDataSource::class_()->alloc()->initWithMasterDataSource_detailKey(employees, stringOfUTF8("projects")));
  struct Case {
    OVDataSource* source;
    const char* seed;
  };
  const Case cases[] = {{employees, "group_over_database_source"}, {projects, "group_over_detail_source"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    VLDisplayGroup* written = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
    written->setDataSource(c.source);
    written->setNumberOfObjectsPerBatch(10);
    written->setFetchesOnLoad(YES);
    KSData* stream = KSArchiver::class_()->archivedDataWithRootObject(written);
    dgtest::keepAsSeed(stream, c.seed);
    auto* read = ks::as<VLDisplayGroup>(KSUnarchiver::class_()->unarchiveObjectWithData(stream));
    ASSERT_NE(read, nil);
    EXPECT_EQ(read->numberOfObjectsPerBatch(), 10u);
    EXPECT_TRUE(read->fetchesOnLoad());
    OVDataSource* source = read->dataSource();
    if (auto* detail = ks::asIfInstance<OVDetailDataSource>(source)) {
      EXPECT_EQ(dgtest::utf8Text(detail->detailKey()), "projects");
      source = detail->masterDataSource();
    }
    auto* database = ks::as<OVDatabaseDataSource>(source);
    ASSERT_NE(database, nil);
    EXPECT_NE(database, employees);
    EXPECT_EQ(dgtest::utf8Text(database->fetchSpecification()->entityName()), "Employee");
    EXPECT_EQ(descriptionOrNil(database->fetchSpecification()->qualifier()), descriptionOrNil(employees->fetchSpecification()->qualifier()));
    EXPECT_EQ(descriptionOrNil(database->fetchSpecification()->sortOrderings()),
              descriptionOrNil(employees->fetchSpecification()->sortOrderings()));
    EXPECT_EQ(descriptionOrNil(database->auxiliaryQualifier()), descriptionOrNil(employees->auxiliaryQualifier()));
    EXPECT_EQ(descriptionOrNil(database->qualifierBindingKeys()), "(limit)");
  }
}

// Whether a key may be null is the data source's entity's answer; a data
// source without an entity allows none.
TEST_F(DisplayGroupTest, AllowsNullForKeyAsksTheDataSourcesEntity) {
  OVModel* model = KSAutorelease(OVModel::class_()->alloc()->init());
  model->setName(stringOfUTF8("Staffing"));
  model->_addEntityWithPropertyList(ks::as<KSDictionary>(
      stringOfUTF8("{name = Staffer; className = OVGenericRecord; externalName = STAFFER; primaryKeyAttributes = (number); "
        "attributes = ({name = number; columnName = NUMBER; externalType = INTEGER; allowsNull = N; }, "
        "{name = nickname; columnName = NICKNAME; externalType = VARCHAR; allowsNull = Y; }); }")
          ->propertyList()));
  OVModelGroup* group = KSAutorelease(OVModelGroup::class_()->alloc()->init());
  group->addModel(model);
  OVModelGroup* saved = KSRetain(OVModelGroup::class_()->defaultGroup());
  OVModelGroup::class_()->setDefaultGroup(group);
  OVDatabaseDataSource* staff = KSAutorelease(
      OVDatabaseDataSource::class_()->alloc()->_initWithEditingContext_entityName_fetchSpecificationName(
          nullptr, stringOfUTF8("Staffer"), nullptr));
  VLDisplayGroup* staffGroup = KSAutorelease(VLDisplayGroup::class_()->alloc()->init());
  staffGroup->setDataSource(staff);
  struct Case {
    VLDisplayGroup* group;
    const char* key;
    bool allowsNull;
  };
  const Case cases[] = {
      {staffGroup, "nickname", true}, {staffGroup, "number", false}, {staffGroup, "missing", false},
      {this->group, "name", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.group->_allowsNullForKey(stringOfUTF8(c.key)) == YES, c.allowsNull) << c.key;
  OVModelGroup::class_()->setDefaultGroup(saved);
  KSRelease(saved);
}

// The editing context's save answers its failure instead of raising it.
TEST_F(DisplayGroupTest, TryToSaveChangesAnswersTheFailure) {
  OVEditingContext* unchanged = KSAutorelease(OVEditingContext::class_()->alloc()->init());
  EXPECT_EQ(ks::send<id>(unchanged, ks::sel<"tryToSaveChanges">()), nil);
  ks::rootFace(at(3))->takeValue_forKey(KSNumber::class_()->numberWithInt(-4), stringOfUTF8("age"));
  std::string raised = vltest::raised([&] { ec->saveChanges(); });
  ASSERT_FALSE(raised.empty());
  id failure = ks::send<id>(ec, ks::sel<"tryToSaveChanges">());
  ASSERT_NE(failure, nil);
  EXPECT_EQ(dgtest::utf8Text(ks::as<KSException>(failure)->name()) + ": " + dgtest::utf8Text(ks::as<KSException>(failure)->reason()),
            raised);
}

}  // namespace
