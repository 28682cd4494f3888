// The database data source on real SQLite and PostgreSQL databases through
// the ODBC adaptor, with the Company model in the default model group:
// fetches narrowed by the auxiliary qualifier and bindings, detail data
// sources of one object's relationship, what it hands the editing context,
// and (on SQLite only, as they read no rows) the fetch specification it
// fetches with, its binding keys, its failures and its archives of every
// stored version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVDetailDataSource.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"
#include "real_database_fixtures.h"

namespace database_data_source_odbc_test {

// Writes the objects it is given, one by one (nil where it holds nil),
// under the class name and version the test gives it: the layouts of the
// data source's older archives.
struct OldDataSourceWriter : OVDataSource {
  KS_CLASS_FACE(OldDataSourceWriter)
  id _parts[5];
  uint32_t _count;
  uint32_t _version;  // the class version it is written with
};
// A data source of an interface of the layout palette, which adds the
// operation that gives an old data source its editing context; and its
// writer, whose archive names PaletteDataSource above OVDatabaseDataSource.
struct PaletteDataSource : OVDatabaseDataSource {
  KS_CLASS_FACE(PaletteDataSource)
};
struct OldPaletteWriter : OldDataSourceWriter {
  KS_CLASS_FACE(OldPaletteWriter)
};
// The key-value archives' delegate: the test's editing context is written
// and read back as the reference "ec".
struct DataSourceArchiveDelegate : KSObject {
  KS_CLASS_FACE(DataSourceArchiveDelegate)
  OVEditingContext* _ec;  // not retained
};

namespace {

using odbctest::Source;
using realdb::RealDatabaseTest;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

void writeParts(OldDataSourceWriter* self, SEL, KSCoder* coder) {
  for (uint32_t i = 0; i < self->_count; i++) coder->encodeObject(self->_parts[i]);
}
void writerDealloc(OldDataSourceWriter* self, SEL cmd) {
  for (uint32_t i = 0; i < self->_count; i++) KSRelease(self->_parts[i]);
  ks::sendSuper<void>(&OldDataSourceWriter::_obrt_class, self, cmd);
}

OVEditingContext* assignedContext = nullptr;  // what assignEditingContextInPZ gives
void assignEditingContext(PaletteDataSource* self, SEL) { self->setEditingContext(assignedContext); }

id referenceFor(DataSourceArchiveDelegate* self, SEL, id, id object) {
  return object == static_cast<id>(self->_ec) ? static_cast<id>(s("ec")) : object;
}
id objectFor(DataSourceArchiveDelegate* self, SEL, id, id reference) {
  return ks::rootFace(reference)->isEqual(s("ec")) ? static_cast<id>(self->_ec) : nil;
}

}  // namespace

KS_CLASS_DEFINITION(OldDataSourceWriter, OVDataSource);
KS_REGISTER_CLASS(OldDataSourceWriter,
                  {ks::method<writeParts>("encodeWithCoder:"), ks::method<writerDealloc>("dealloc")}, {}, {});
KS_CLASS_DEFINITION(OldPaletteWriter, OldDataSourceWriter);
KS_REGISTER_CLASS(OldPaletteWriter, {}, {}, {});
KS_CLASS_DEFINITION(PaletteDataSource, OVDatabaseDataSource);
KS_REGISTER_CLASS(PaletteDataSource, {ks::method<assignEditingContext>("assignEditingContextInPZ")}, {}, {});
KS_CLASS_DEFINITION(DataSourceArchiveDelegate, KSObject);
KS_REGISTER_CLASS(DataSourceArchiveDelegate,
                  {ks::method<referenceFor>("archiver:referenceToEncodeForObject:"),
                   ks::method<objectFor>("unarchiver:objectForReference:")},
                  {}, {});

namespace {

std::string nameOf(id object) { return text(ks::as<KSString>(ks::rootFace(object)->storedValueForKey(s("name")))); }

// The names of the objects, sorted, joined by commas.
std::string names(KSArray* objects) {
  std::vector<std::string> found;
  for (uint32_t i = 0, n = objects ? objects->count() : 0; i < n; i++) found.push_back(nameOf(objects->objectAtIndex(i)));
  std::sort(found.begin(), found.end());
  std::string joined;
  for (const std::string& name : found) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

OVQualifier* qualifierOf(const char* format) {
  return format ? OVQualifier::class_()->qualifierWithQualifierFormat(s(format)) : nullptr;
}

// A property list's dictionary whose all-digit texts are numbers, as an
// integer column's values are.
KSDictionary* bindingsOf(const char* plist) {
  if (!plist) return nullptr;
  auto* read = ks::as<KSDictionary>(s(plist)->propertyList());
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionary();
  KSArray* keys = read->allKeys();
  for (uint32_t i = 0; i < keys->count(); i++) {
    id key = keys->objectAtIndex(i);
    std::string value = text(ks::as<KSString>(read->objectForKey(key)));
    bool digits = !value.empty() && std::all_of(value.begin(), value.end(), ::isdigit);
    bindings->setObject_forKey(digits ? static_cast<id>(KSNumber::class_()->numberWithInt(std::stoi(value)))
                                      : read->objectForKey(key),
                               key);
  }
  return bindings;
}

// The Company model in the default model group for the test's length.
class DataSourceTest : public RealDatabaseTest {
 protected:
  void SetUp() override {
    RealDatabaseTest::SetUp();
    saved = OVModelGroup::class_()->defaultGroup()->retain();
    OVModelGroup* group = KSAutorelease(OVModelGroup::class_()->alloc()->init());
    group->addModel(model);
    OVModelGroup::class_()->setDefaultGroup(group);
  }
  void TearDown() override {
    OVModelGroup::class_()->setDefaultGroup(saved);
    KSRelease(saved);
    RealDatabaseTest::TearDown();
  }

  OVDatabaseDataSource* dataSource(const char* entity, const char* fetchName = nullptr) {
    return KSAutorelease(OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName_fetchSpecificationName(
        ec, s(entity), fetchName ? s(fetchName) : nullptr));
  }
  OVEntity* entity(const char* name) { return model->entityNamed(s(name)); }

  OVModelGroup* saved = nullptr;
};

using DataSourceOnRealDatabases = DataSourceTest;

// Both qualifiers, their variables filled from the bindings, and-ed into
// the select; a variable left unset by a fetch that does not require all
// of them leaves its clause out of the statement.
TEST_P(DataSourceOnRealDatabases, FetchesNarrowedByTheAuxiliaryQualifierAndBindings) {
  struct Case {
    const char* qualifier;
    const char* auxiliary;
    const char* bindings;
    const char* names;
    const char* absentFromSelect;  // a column the statement's WHERE does not name
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "Employee 1,Employee 10,Employee 2,Employee 3,Employee 4,Employee 5,Employee 6,"
                                  "Employee 7,Employee 8,Employee 9", nullptr},
      {nullptr, "countryCode = 'FI'", nullptr, "Employee 3,Employee 6,Employee 9", nullptr},
      {"deptID < $max", nullptr, "{max = 4; }", "Employee 1,Employee 2,Employee 3", nullptr},
      {"deptID < $max and countryCode = $country", nullptr, "{max = 7; }",
       "Employee 1,Employee 2,Employee 3,Employee 4,Employee 5,Employee 6", "COUNTRY_CODE"},
      {"deptID < $max", "countryCode = $country", "{max = 7; country = NO; }", "Employee 1,Employee 4", nullptr},
  };
  for (const Case& c : cases) {
    OVDatabaseDataSource* source = dataSource("Employee");
    source->fetchSpecification()->setQualifier(qualifierOf(c.qualifier));
    source->setAuxiliaryQualifier(qualifierOf(c.auxiliary));
    source->setQualifierBindings(bindingsOf(c.bindings));
    clearStatements();
    EXPECT_EQ(names(source->fetchObjects()), c.names) << c.qualifier << " / " << c.auxiliary;
    std::vector<std::string> selected = selectStatements();
    ASSERT_EQ(selected.size(), 1u) << c.qualifier;
    if (c.absentFromSelect) {
      std::string where = selected[0].substr(selected[0].find("WHERE"));
      EXPECT_EQ(where.find(c.absentFromSelect), std::string::npos) << where;
    }
  }
  // Switched off, it fetches nothing and sends no statement.
  OVDatabaseDataSource* off = dataSource("Employee");
  off->setFetchEnabled(NO);
  clearStatements();
  EXPECT_EQ(off->fetchObjects()->count(), 0u);
  EXPECT_TRUE(selectStatements().empty());
}

// A detail data source of one department's employees fetches exactly its
// rows, and-ed with the relationship's own auxiliary qualifier; one of a
// department not yet saved fetches nothing until it is qualified again.
TEST_P(DataSourceOnRealDatabases, DetailOfOneObjectsRelationship) {
  execute(R"(INSERT INTO "PERSON" ("PERSON_ID", "KIND", "NAME", "COUNTRY_CODE", "DEPT_ID") VALUES (13, 'E', 'Jo 13', 'NO', 1))");
  execute(R"(INSERT INTO "PERSON" ("PERSON_ID", "KIND", "NAME", "COUNTRY_CODE", "DEPT_ID") VALUES (14, 'E', 'Ann 14', 'NO', 1))");
  id department = fetch(ec, fetchOf("Department", "deptID = 1"))->objectAtIndex(0);
  OVDatabaseDataSource* details = dataSource("Employee");
  details->qualifyWithRelationshipKey_ofObject(s("employees"), department);
  EXPECT_TRUE(details->isFetchEnabled());
  EXPECT_EQ(names(details->fetchObjects()), "Ann 14,Employee 1,Jo 13");
  entity("Department")->relationshipNamed(s("employees"))->setAuxiliaryQualifier(qualifierOf("name like 'Jo*'"));
  details->qualifyWithRelationshipKey_ofObject(s("employees"), department);
  EXPECT_EQ(names(details->fetchObjects()), "Jo 13");
  entity("Department")->relationshipNamed(s("employees"))->setAuxiliaryQualifier(nullptr);

  id unsaved = entity("Department")->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(
      ec, nil, nullptr);
  ec->insertObject(unsaved);
  details->qualifyWithRelationshipKey_ofObject(s("employees"), unsaved);
  EXPECT_FALSE(details->isFetchEnabled());
  EXPECT_EQ(details->fetchSpecification()->qualifier(), nil);
  clearStatements();
  EXPECT_EQ(details->fetchObjects()->count(), 0u);
  EXPECT_TRUE(selectStatements().empty());
  details->qualifyWithRelationshipKey_ofObject(s("employees"), department);
  EXPECT_EQ(names(details->fetchObjects()), "Ann 14,Employee 1,Jo 13");
  // No object switches fetching off and changes nothing else.
  details->qualifyWithRelationshipKey_ofObject(s("employees"), nil);
  EXPECT_FALSE(details->isFetchEnabled());
}

// insertObject: leaves the editing context alone (the display group
// inserts the object there itself); deleteObject: deletes in it.
TEST_P(DataSourceOnRealDatabases, InsertLeavesTheContextAndDeleteDeletesInIt) {
  OVDatabaseDataSource* source = dataSource("Employee");
  id made = source->createObject();
  ASSERT_NE(made, nil);
  EXPECT_EQ(nameOf(made), "");
  ec->processRecentChanges();
  uint32_t inserted = ec->insertedObjects()->count();
  source->insertObject(made);
  ec->processRecentChanges();
  EXPECT_EQ(ec->insertedObjects()->count(), inserted);
  EXPECT_EQ(source->fetchObjects()->count(), 10u);

  OVDatabaseDataSource* departments = dataSource("Department");
  departments->fetchSpecification()->setQualifier(qualifierOf("deptID = 5"));
  id fifth = departments->fetchObjects()->objectAtIndex(0);
  departments->deleteObject(fifth);
  ec->processRecentChanges();
  ASSERT_EQ(ec->deletedObjects()->count(), 1u);
  EXPECT_EQ(ec->deletedObjects()->objectAtIndex(0), fifth);
}

using DataSourceSetUp = DataSourceTest;

// The four answers: nil without a fetch specification; that fetch itself
// while nothing changes it; a copy with the substituted qualifier and-ed
// with the auxiliary one; a copy with whichever is left, or none.
TEST_P(DataSourceSetUp, FetchSpecificationForFetch) {
  struct Case {
    const char* qualifier;
    const char* auxiliary;
    const char* bindings;
    bool itself;
    const char* expected;  // the qualifier of the answer, as text; nullptr for none
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, true, nullptr},
      {"name = 'Jo'", nullptr, nullptr, true, "name = 'Jo'"},
      {"name = 'Jo'", nullptr, "{dept = 1; }", true, "name = 'Jo'"},
      {"name = 'Jo'", "deptID = 2", nullptr, false, "(name = 'Jo') and (deptID = 2)"},
      {"name = $name", "deptID = $dept", "{name = Jo; dept = 2; }", false, "(name = 'Jo') and (deptID = 2)"},
      {nullptr, "deptID = 2", nullptr, false, "deptID = 2"},
      {"name = $name", nullptr, "{name = Ann; }", false, "name = 'Ann'"},
      {"name = $name", nullptr, "{}", false, nullptr},
  };
  for (const Case& c : cases) {
    OVDatabaseDataSource* source = dataSource("Employee");
    OVFetchSpecification* own = source->fetchSpecification();
    own->setQualifier(qualifierOf(c.qualifier));
    source->setAuxiliaryQualifier(qualifierOf(c.auxiliary));
    source->setQualifierBindings(bindingsOf(c.bindings));
    OVFetchSpecification* answer = source->fetchSpecificationForFetch();
    ASSERT_NE(answer, nil);
    EXPECT_EQ(answer == own, c.itself) << c.qualifier << " / " << c.auxiliary;
    EXPECT_EQ(describe(answer->qualifier()), c.expected ? describe(qualifierOf(c.expected)) : "nil")
        << c.qualifier << " / " << c.auxiliary;
    EXPECT_EQ(describe(own->qualifier()), c.qualifier ? describe(qualifierOf(c.qualifier)) : "nil");
  }
  OVDatabaseDataSource* none = dataSource("Employee");
  none->setFetchSpecification(nullptr);
  EXPECT_EQ(none->fetchSpecificationForFetch(), nil);
  EXPECT_EQ(none->fetchObjects(), nil);
}

TEST_P(DataSourceSetUp, QualifierBindingKeysOfEitherOrBothQualifiers) {
  struct Case {
    const char* qualifier;
    const char* auxiliary;
    const char* keys;  // sorted
  };
  const Case cases[] = {
      {nullptr, nullptr, ""},
      {"name = $name and deptID = $dept", nullptr, "dept,name"},
      {nullptr, "countryCode = $country", "country"},
      {"name = $name and deptID = $dept", "deptID = $dept or countryCode = $country", "country,dept,name"},
      {"name = 'Jo'", "deptID = 2", ""},
  };
  for (const Case& c : cases) {
    OVDatabaseDataSource* source = dataSource("Employee");
    source->fetchSpecification()->setQualifier(qualifierOf(c.qualifier));
    source->setAuxiliaryQualifier(qualifierOf(c.auxiliary));
    KSArray* keys = source->qualifierBindingKeys();
    std::vector<std::string> found;
    for (uint32_t i = 0; i < keys->count(); i++) found.push_back(text(ks::as<KSString>(keys->objectAtIndex(i))));
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const std::string& key : found) joined += (joined.empty() ? "" : ",") + key;
    EXPECT_EQ(joined, c.keys) << c.qualifier << " / " << c.auxiliary;
  }
}

// An entity no model of the group has cannot make a data source; a fetch
// name the entity lacks raises and keeps the fetch specification in use; a named
// fetch is the entity's own, and qualifying by a relationship changes a
// copy of it, never the model's.
TEST_P(DataSourceSetUp, FailuresAndNamedFetchSpecifications) {
  Raised missing = raisedBy([&] { dataSource("Nobody"); });
  EXPECT_EQ(missing.name, "KSInvalidArgumentException");
  EXPECT_EQ(missing.reason,
            "There is no model containing entity 'Nobody' in the default model group. Unable to create "
            "OVDatabaseDataSource.");

  OVFetchSpecification* named = fetchOf("Employee", "countryCode = 'NO'");
  entity("Employee")->addFetchSpecification_withName(named, s("norwegians"));
  OVDatabaseDataSource* source = dataSource("Employee", "norwegians");
  EXPECT_EQ(source->fetchSpecification(), named);
  EXPECT_EQ(text(source->fetchSpecificationName()), "norwegians");
  EXPECT_EQ(names(source->fetchObjects()), "Employee 1,Employee 10,Employee 4,Employee 7");

  Raised unknown = raisedBy([&] { source->setFetchSpecificationByName(s("swedes")); });
  EXPECT_EQ(unknown.name, "KSObjectNotAvailableException");
  EXPECT_EQ(unknown.reason,
            "setFetchSpecificationByName: -- OVDatabaseDataSource: Failed to find the fetch specification named swedes "
            "in the entity named Employee.");
  EXPECT_EQ(source->fetchSpecification(), named);
  EXPECT_EQ(text(source->fetchSpecificationName()), "norwegians");
  EXPECT_EQ(raisedBy([&] { dataSource("Employee", "swedes"); }).name, "KSObjectNotAvailableException");

  id department = fetch(ec, fetchOf("Department", "deptID = 4"))->objectAtIndex(0);
  source->qualifyWithRelationshipKey_ofObject(s("employees"), department);
  EXPECT_NE(source->fetchSpecification(), named);
  EXPECT_EQ(describe(named->qualifier()), describe(qualifierOf("countryCode = 'NO'")));
  EXPECT_EQ(names(source->fetchObjects()), "Employee 4");
  source->setFetchSpecification(fetchOf("Employee"));
  EXPECT_EQ(source->fetchSpecificationName(), nil);
}

// The three messages of qualifying by a relationship: an object of an
// entity the group lacks, a relationship the entity lacks, and a snapshot
// from which no qualifier can be made (it holds no join value).
TEST_P(DataSourceSetUp, QualifyingByARelationshipFailures) {
  OVDatabaseDataSource* source = dataSource("Employee");
  id department = fetch(ec, fetchOf("Department", "deptID = 2"))->objectAtIndex(0);
  OVDataSource* stranger = KSAutorelease(OVDataSource::class_()->alloc()->init());  // its entityName is nil
  id lacking = department;
  OVKeyGlobalID* orphanID = gid("Department", 99);
  id orphan = KSAutorelease(OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(
      ec, entity("Department")->classDescriptionForInstances(), orphanID));
  ec->recordObject_globalID(orphan, orphanID);
  database->recordSnapshot_forGlobalID(ks::as<KSDictionary>(s("{name = Orphan; }")->propertyList()), orphanID);
  struct Case {
    id object;
    const char* key;
    const char* tail;
  };
  const Case cases[] = {
      {stranger, "employees", " in OVModelGroup 0x"},
      {lacking, "managers", " entity Department has no relationship named managers"},
      {orphan, "employees", " unable to construct qualifier for relationship employees in entity Department with "
                            "database snapshot: {name = Orphan; }"},
  };
  for (const Case& c : cases) {
    Raised failure = raisedBy([&] { source->qualifyWithRelationshipKey_ofObject(s(c.key), c.object); });
    EXPECT_EQ(failure.name, "KSInternalInconsistencyException") << c.key;
    EXPECT_EQ(failure.reason.rfind("qualifyWithRelationshipKey:ofObject:: OVDatabaseDataSource 0x", 0), 0u)
        << failure.reason;
    EXPECT_NE(failure.reason.find(c.tail), std::string::npos) << failure.reason;
  }
}

// The detail data source it makes, and the destination entity a parent's
// relationship gives it.
TEST_P(DataSourceSetUp, DetailAndParentDataSources) {
  OVDatabaseDataSource* departments = dataSource("Department");
  auto* detail = ks::as<OVDetailDataSource>(departments->dataSourceQualifiedByKey(s("employees")));
  ASSERT_NE(detail, nil);
  EXPECT_EQ(detail->masterDataSource(), static_cast<OVDataSource*>(departments));
  EXPECT_EQ(text(detail->detailKey()), "employees");
  EXPECT_EQ(departments->classDescriptionForObjects(), entity("Department")->classDescriptionForInstances());

  OVDatabaseDataSource* child = dataSource("Country");
  child->setParentDataSource_relationshipKey(departments, s("employees"));
  EXPECT_EQ(text(child->fetchSpecification()->entityName()), "Employee");
  EXPECT_EQ(child->entity(), entity("Employee"));
  EXPECT_EQ(child->databaseContext(), dbc);
}

// ---- Archives

// The archive of root; a writer is written under the name given, with its
// version as the class version.
KSData* archived(id root, const char* writtenAs = nullptr) {
  KSMutableData* data = KSMutableData::class_()->data();
  KSArchiver* archiver = KSAutorelease(KSArchiver::class_()->alloc()->initForWritingWithMutableData(data));
  if (writtenAs) {
    archiver->encodeClassName_intoClassName(s("OldDataSourceWriter"), s(writtenAs));
    class_setVersion(OldDataSourceWriter::class_(), static_cast<int>(ks::as<OldDataSourceWriter>(root)->_version));
  }
  archiver->encodeRootObject(root);
  return data;
}

OldDataSourceWriter* writer(uint32_t version, std::initializer_list<id> parts) {
  OldDataSourceWriter* made = KSAutorelease(OldDataSourceWriter::class_()->alloc()->init());
  made->_version = version;
  for (id part : parts) made->_parts[made->_count++] = KSRetain(part);
  return made;
}

// Writes the archive under name into the directory TARVO_FUZZ_SEED_DIR
// names, when it is set: the seeds of fuzz/display_group_archive.cpp are
// the tests' archives.
void keepAsSeed(KSData* archive, const std::string& name) {
  const char* directory = std::getenv("TARVO_FUZZ_SEED_DIR");
  if (!directory) return;
  std::ofstream out(std::string(directory) + "/" + name, std::ios::binary);
  out.write(static_cast<const char*>(archive->bytes()), archive->length());
}

// Each stored version read, then awakened: what it restores, and that only
// the oldest form asks the layout palette's operation for a context.
TEST_P(DataSourceSetUp, TypedStreamsOfEveryVersion) {
  OVEditingContext::class_()->setSubstitutionEditingContext(ec);
  OVFetchSpecification* byDept = fetchOf("Employee", "deptID = 3");
  entity("Employee")->addFetchSpecification_withName(byDept, s("third"));
  OVQualifier* finns = qualifierOf("countryCode = 'FI'");
  struct Case {
    uint32_t version;
    OldDataSourceWriter* archive;  // nil: the current class writes itself
    const char* writtenAs;
    bool context;
    const char* fetchName;
    bool auxiliary;
    const char* names;
  };
  OVDatabaseDataSource* current = dataSource("Employee", "third");
  current->setAuxiliaryQualifier(finns);
  const Case cases[] = {
      {297, nullptr, nullptr, true, "third", true, "Employee 3"},
      {296, writer(296, {ec, fetchOf("Employee", "deptID < 7"), finns}), "OVDatabaseDataSource", true, nullptr, true,
       "Employee 3,Employee 6"},
      {270, writer(270, {s("Department"), ec}), "OVDatabaseDataSource", true, nullptr, false, nullptr},
      {244, writer(244, {s("x"), s("Customer"), nil, nil, nil}), "OVDatabaseDataSource", false, nullptr, false, nullptr},
      {0, writer(0, {s("x"), s("Customer"), nil, nil, nil}), "OVDatabaseDataSource", false, nullptr, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    KSData* data = c.archive ? archived(c.archive, c.writtenAs) : archived(current);
    keepAsSeed(data, "data_source_version_" + std::to_string(c.version));
    auto* read = ks::as<OVDatabaseDataSource>(KSUnarchiver::class_()->unarchiveObjectWithData(data));
    ASSERT_NE(read, nil) << c.version;
    EXPECT_EQ(read->editingContext() == ec, c.context) << c.version;
    EXPECT_EQ(text(read->fetchSpecificationName()), c.fetchName ? c.fetchName : "") << c.version;
    EXPECT_EQ(read->auxiliaryQualifier() != nil, c.auxiliary) << c.version;
    if (!c.context) continue;
    ks::send<void>(read, ks::sel<"awakeFromNib">());
    if (c.fetchName) {
      EXPECT_EQ(read->fetchSpecification(), byDept);
    }
    if (c.names) EXPECT_EQ(names(read->fetchObjects()), c.names) << c.version;
    else EXPECT_EQ(read->fetchObjects()->count(), 10u) << c.version;
  }
  // The entity names of the two oldest forms.
  auto* old = ks::as<OVDatabaseDataSource>(KSUnarchiver::class_()->unarchiveObjectWithData(
      archived(writer(244, {s("x"), s("Customer"), nil, nil, nil}), "OVDatabaseDataSource")));
  EXPECT_EQ(text(old->fetchSpecification()->entityName()), "Customer");

  // Version 0 of a palette interface: the palette's operation gives it its
  // editing context; any later version does not ask.
  assignedContext = ec;
  for (uint32_t version : {0u, 1u}) {
    OldPaletteWriter* palette = KSAutorelease(OldPaletteWriter::class_()->alloc()->init());
    for (id part : {s("x"), s("Customer")}) palette->_parts[palette->_count++] = KSRetain(part);
    palette->_count = 5;
    palette->_version = version;
    KSMutableData* data = KSMutableData::class_()->data();
    KSArchiver* archiver = KSAutorelease(KSArchiver::class_()->alloc()->initForWritingWithMutableData(data));
    archiver->encodeClassName_intoClassName(s("OldDataSourceWriter"), s("OVDatabaseDataSource"));
    archiver->encodeClassName_intoClassName(s("OldPaletteWriter"), s("PaletteDataSource"));
    class_setVersion(OldDataSourceWriter::class_(), static_cast<int>(version));
    archiver->encodeRootObject(palette);
    auto* read = ks::as<PaletteDataSource>(KSUnarchiver::class_()->unarchiveObjectWithData(data));
    ASSERT_NE(read, nil);
    EXPECT_EQ(read->editingContext() == ec, version == 0) << version;
  }
  assignedContext = nullptr;
  OVEditingContext::class_()->setSubstitutionEditingContext(nullptr);
}

// A key-value archive keeps the fetch specification, the auxiliary qualifier,
// the editing context (as a reference) and the fetch name; one that names
// only the entity makes an empty fetch specification of it.
TEST_P(DataSourceSetUp, KeyValueArchives) {
  entity("Employee")->addFetchSpecification_withName(fetchOf("Employee", "deptID = 5"), s("fifth"));
  DataSourceArchiveDelegate* delegate = KSAutorelease(DataSourceArchiveDelegate::class_()->alloc()->init());
  delegate->_ec = ec;
  auto roundTrip = [&](KSDictionary* archive) {
    OVKeyValueUnarchiver* reader = KSAutorelease(OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archive));
    reader->setDelegate(delegate);
    auto* read = ks::as<OVDatabaseDataSource>(reader->decodeObjectForKey(s("source")));
    reader->finishInitializationOfObjects();
    reader->awakeObjects();
    return read;
  };

  OVDatabaseDataSource* source = dataSource("Employee");
  source->fetchSpecification()->setQualifier(qualifierOf("deptID < 5"));
  source->setAuxiliaryQualifier(qualifierOf("countryCode = 'NO'"));
  OVKeyValueArchiver* archiver = KSAutorelease(OVKeyValueArchiver::class_()->alloc()->init());
  archiver->setDelegate(delegate);
  archiver->encodeObject_forKey(source, s("source"));
  KSDictionary* archive = archiver->dictionary();
  auto* entries = ks::as<KSDictionary>(archive->objectForKey(s("source")));
  EXPECT_EQ(describe(entries->objectForKey(s("editingContext"))), "ec");
  OVDatabaseDataSource* read = roundTrip(archive);
  EXPECT_EQ(read->editingContext(), ec);
  EXPECT_EQ(names(read->fetchObjects()), "Employee 1,Employee 4");

  struct Case {
    const char* archive;
    const char* names;
  };
  const Case cases[] = {
      {"{source = {class = OVDatabaseDataSource; entityName = Employee; editingContext = ec; }; }",
       "Employee 1,Employee 10,Employee 2,Employee 3,Employee 4,Employee 5,Employee 6,Employee 7,Employee 8,Employee 9"},
      {"{source = {class = OVDatabaseDataSource; entityName = Employee; editingContext = ec; "
       "fetchSpecificationName = fifth; }; }",
       "Employee 5"},
  };
  for (const Case& c : cases) {
    OVDatabaseDataSource* made = roundTrip(ks::as<KSDictionary>(s(c.archive)->propertyList()));
    ASSERT_NE(made, nil) << c.archive;
    EXPECT_EQ(names(made->fetchObjects()), c.names) << c.archive;
  }
  // Awakening one whose entity no model has fails as creating it does.
  Raised failed = raisedBy([&] {
    roundTrip(ks::as<KSDictionary>(s("{source = {class = OVDatabaseDataSource; entityName = Nobody; }; }")->propertyList()));
  });
  EXPECT_EQ(failed.name, "KSInvalidArgumentException");
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Sources, DataSourceOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, DataSourceSetUp, testing::Values(Source::SQLite), odbctest::sourceName);

}  // namespace

}  // namespace database_data_source_odbc_test
