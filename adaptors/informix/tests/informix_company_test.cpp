// The access layer's Company model on a logged stand-in database through
// the Informix adaptor: its external types assigned by the adaptor, its
// schema generated and run through a channel, and editing contexts
// fetching and saving through it. Badge is left out: its key is binary,
// which the server cannot compare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/informix/InformixChannel.h"
#include "adaptors/informix/InformixSQLExpression.h"
#include "informix_key_procedure.h"
#include "informix_test_fixture.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"

namespace informix_company_test {

namespace {

using Strings = std::vector<std::string>;

KSString* S(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

class InformixCompanyTest : public InformixTest {
 protected:
  void SetUp() override {
    InformixTest::SetUp();
    ifxtest::registerKeyProcedure();
    makeServer("srv", {{"engine", "online"}});
    makeDatabase("srv", "company", sqlstandin::DatabaseKind::Logged);
    std::string path = std::string(TARVO_SOURCE_DIR) + "/ovaccess/database/access/tests/Company.ovmodeld";
    model = ks::as<OVModel>(OVModel::class_()->alloc()->initWithContentsOfFile(S(path.c_str())));
    model->removeEntity(model->entityNamed(S("Badge")));
    model->setAdaptorName(S("Informix"));
    InformixAdaptor::class_()->assignExternalInfoForEntireModel(model);
    model->setConnectionDictionary(dictionary({{"dbName", "company@srv"}}));
    database = OVDatabase::class_()->alloc()->initWithModel(model);
    dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
    ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  }
  void TearDown() override {
    KSRelease(ec);
    if (dbc) dbc->_forceDisconnect();
    KSRelease(dbc);
    KSRelease(database);
    KSRelease(model);
    InformixTest::TearDown();
  }

  // The schema statements of the model, run through a channel of dbc.
  Strings createSchema() {
    KSMutableDictionary* options = KSMutableDictionary::class_()->dictionary();
    for (const char* key : {"createTables", "createPrimaryKeySupport", "primaryKeyConstraints"})
      options->setObject_forKey(S("YES"), S(key));
    for (const char* key : {"dropTables", "dropPrimaryKeySupport"}) options->setObject_forKey(S("NO"), S(key));
    KSArray* statements =
        InformixSQLExpression::class_()->schemaCreationStatementsForEntities_options(model->entities(), options);
    OVAdaptorChannel* channel = dbc->availableChannel()->adaptorChannel();
    if (!channel->isOpen()) channel->openChannel();
    Strings run;
    for (uint32_t i = 0; i < statements->count(); ++i) {
      auto* statement = ks::as<OVSQLExpression>(statements->objectAtIndex(i));
      channel->evaluateExpression(statement);
      run.push_back(::text(statement->statement()));
    }
    return run;
  }

  id insert(const char* entity) {
    id made = model->entityNamed(S(entity))->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(
        ec, nil, nullptr);
    ec->insertObject(made);
    return made;
  }

  KSArray* fetch(const char* entity, const char* qualifier, const char* sortKey) {
    OVQualifier* where = qualifier ? OVQualifier::class_()->qualifierWithQualifierFormat(S(qualifier)) : nullptr;
    KSArray* sorts = KSArray::class_()->arrayWithObject(
        OVSortOrdering::class_()->sortOrderingWithKey_selector(S(sortKey), ks::sel<"compareAscending:">()));
    return ec->objectsWithFetchSpecification(
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S(entity), where,
                                                                                               sorts));
  }

  static std::string valueOf(id object, const char* key) { return describe(ks::rootFace(object)->valueForKey(S(key))); }

  OVModel* model = nullptr;
  OVDatabase* database = nullptr;
  OVDatabaseContext* dbc = nullptr;
  OVEditingContext* ec = nullptr;
};

TEST_F(InformixCompanyTest, EditingContextsFetchAndSaveThroughTheAdaptor) {
  Strings schema = createSchema();
  ASSERT_FALSE(schema.empty());
  EXPECT_EQ(::text(model->entityNamed(S("Project"))->attributeNamed(S("charter"))->externalType()), "BYTE");
  EXPECT_EQ(::text(model->entityNamed(S("Department"))->attributeNamed(S("name"))->externalType()), "VARCHAR");

  // Inserts draw keys 1, 2, 3 from the key procedure.
  for (const char* name : {"Abbey", "abacus", "Zeta"}) {
    id department = insert("Department");
    ks::rootFace(department)->takeValue_forKey(S(name), S("name"));
  }
  ec->saveChanges();
  EXPECT_EQ(rowsOf("srv", "company", "select DEPT_ID, NAME from DEPARTMENT order by DEPT_ID"),
            (Strings{"1|Abbey", "2|abacus", "3|Zeta"}));

  // An update and a delete.
  KSArray* departments = fetch("Department", nullptr, "deptID");
  ASSERT_EQ(departments->count(), 3u);
  ks::rootFace(departments->objectAtIndex(0))->takeValue_forKey(S("Abbey Road"), S("name"));
  ec->deleteObject(departments->objectAtIndex(2));
  ec->saveChanges();
  EXPECT_EQ(rowsOf("srv", "company", "select DEPT_ID, NAME from DEPARTMENT order by DEPT_ID"),
            (Strings{"1|Abbey Road", "2|abacus"}));

  // A case-insensitive match finds both cases.
  KSArray* matched = fetch("Department", "name caseInsensitiveLike 'ab*'", "deptID");
  ASSERT_EQ(matched->count(), 2u);
  EXPECT_EQ(valueOf(matched->objectAtIndex(1), "name"), "abacus");

  // An office without a phone line comes with its flattened number empty.
  runOn("srv", "company", "insert into OFFICE (OFFICE_ID, CITY, OPENED) values (1, 'Oslo', '1999')");
  runOn("srv", "company", "insert into OFFICE (OFFICE_ID, CITY, OPENED) values (2, 'Rome', '2001')");
  runOn("srv", "company", "insert into OFFICE_PHONE (OFFICE_ID, NUMBER) values (2, '555-0100')");
  runOn("srv", "company", "insert into OFFICE_LEASE (OFFICE_ID, RENT) values (1, 100)");
  runOn("srv", "company", "insert into OFFICE_LEASE (OFFICE_ID, RENT) values (2, 200)");
  KSArray* offices = fetch("Office", nullptr, "city");
  ASSERT_EQ(offices->count(), 2u);
  EXPECT_EQ(valueOf(offices->objectAtIndex(0), "city"), "Oslo");
  EXPECT_EQ(valueOf(offices->objectAtIndex(0), "phoneNumber"), "nil");
  EXPECT_EQ(valueOf(offices->objectAtIndex(1), "phoneNumber"), "555-0100");
}

}  // namespace

}  // namespace informix_company_test
