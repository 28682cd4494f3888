// Editing contexts fetching and saving through the Oracle adaptor on the
// stand-in: the access layer's Company model typed by this adaptor, its
// schema run through a channel with the key sequences seeded above the
// keys already in the tables, a flattened attribute across a left outer
// join, a case-insensitive match, and a save that inserts with keys from
// the sequences, updates and deletes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleChannel.h"
#include "adaptors/oracle/OracleContext.h"
#include "adaptors/oracle/OracleSQLExpression.h"
#include "adaptors/oracle/tests/oracle_test_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVSortOrdering.h"
#include "runtime/ks_cast.h"

using namespace oratest;

namespace {

std::string utf8(id value) {
  if (!value || value == OVNull::class_()->null()) return "NULL";
  return ks::rootFace(value)->description()->UTF8String();
}

class OracleEditingContextTest : public OracleTest {
 protected:
  void SetUp() override {
    OracleTest::SetUp();
    KSDictionary* connection = dictionaryOf({{"userName", "scott"}, {"password", "tiger"}});
    std::string path = (sourceDirectoryOf(__FILE__) / "../../../ovaccess/database/access/tests/Company.ovmodeld").string();
    model = OVModel::class_()->alloc()->initWithContentsOfFile(S(path));
    model->setAdaptorName(S("Oracle"));
    model->setConnectionDictionary(connection);
    OVAdaptor::class_()->adaptorWithName(S("Oracle"))->getClass();
    ks::asClass<OVAdaptor>(OracleAdaptor::class_())->assignExternalInfoForEntireModel(model);
    group = OVModelGroup::class_()->new_();
    group->addModel(model);
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    coordinator->setModelGroup(group);
  }

  void TearDown() override {
    KSRelease(coordinator);
    KSRelease(group);
    KSRelease(model);
    OracleTest::TearDown();
  }

  // Runs statements through a channel of a context of its own.
  void runThroughChannel(KSArray* statements) {
    OracleContext* context = contextOf(adaptorWith(model->connectionDictionary()));
    auto* channel = ks::as<OracleChannel>(context->createAdaptorChannel());
    channel->openChannel();
    for (uint32_t i = 0; i < statements->count(); i++)
      channel->evaluateExpression(ks::as<OVSQLExpression>(statements->objectAtIndex(i)));
    channel->closeChannel();
  }

  OVFetchSpecification* fetchOf(const char* entity, const char* qualifier, const char* sortKey) {
    OVQualifier* q = qualifier ? OVQualifier::class_()->qualifierWithQualifierFormat(S(qualifier)) : nullptr;
    KSArray* sorts = KSArray::class_()->arrayWithObject(
        OVSortOrdering::class_()->sortOrderingWithKey_selector(S(sortKey), ks::sel<"compareAscending:">()));
    return OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(S(entity), q, sorts);
  }

  OVModel* model = nullptr;
  OVModelGroup* group = nullptr;
  OVObjectStoreCoordinator* coordinator = nullptr;
};

TEST_F(OracleEditingContextTest, FetchAndSaveTheCompanyModel) {
  auto* cls = OracleSQLExpression::class_();
  OVAttribute* badgeKey = model->entityNamed(S("Badge"))->attributeNamed(S("badgeID"));
  EXPECT_EQ(utf8(badgeKey->externalType()), "RAW");
  KSArray* entities = model->entities();
  KSDictionary* tablesOnly = dictionaryOf({{"dropTables", "NO"}, {"dropPrimaryKeySupport", "NO"}, {"createPrimaryKeySupport", "NO"}});
  runThroughChannel(cls->schemaCreationStatementsForEntities_options(entities, tablesOnly));

  auto admin = connect();
  run(*admin, "insert into DEPARTMENT (DEPT_ID, NAME) values (7, 'Sales')");
  run(*admin, "insert into DEPARTMENT (DEPT_ID, NAME) values (3, 'Legal')");
  run(*admin, "insert into OFFICE (OFFICE_ID, CITY) values (1, 'Berlin')");
  run(*admin, "insert into OFFICE (OFFICE_ID, CITY) values (2, 'Oslo')");
  run(*admin, "insert into OFFICE_LEASE (OFFICE_ID, RENT) values (1, 900)");
  run(*admin, "insert into OFFICE_LEASE (OFFICE_ID, RENT) values (2, 700)");
  run(*admin, "insert into OFFICE_PHONE (OFFICE_ID, \"NUMBER\") values (1, '030-1')");
  ASSERT_EQ(ocom(&admin->lda), 0);
  runThroughChannel(cls->primaryKeySupportStatementsForEntityGroups(cls->primaryKeyEntityGroupsForEntities(entities)));

  OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator)->autorelease();
  KSArray* offices = ec->objectsWithFetchSpecification(fetchOf("Office", nullptr, "city"));
  ASSERT_EQ(offices->count(), 2u);
  KSObject* berlin = ks::rootFace(offices->objectAtIndex(0));
  KSObject* oslo = ks::rootFace(offices->objectAtIndex(1));
  EXPECT_EQ(utf8(berlin->valueForKey(S("phoneNumber"))), "030-1");
  EXPECT_EQ(utf8(oslo->valueForKey(S("city"))), "Oslo");
  EXPECT_EQ(utf8(oslo->valueForKey(S("phoneNumber"))), "NULL");
  EXPECT_EQ(utf8(oslo->valueForKey(S("rent"))), "700");

  KSArray* matched = ec->objectsWithFetchSpecification(fetchOf("Office", "city caseInsensitiveLike 'bER*'", "city"));
  ASSERT_EQ(matched->count(), 1u);
  EXPECT_EQ(utf8(ks::rootFace(matched->objectAtIndex(0))->valueForKey(S("city"))), "Berlin");

  KSArray* departments = ec->objectsWithFetchSpecification(fetchOf("Department", "name = 'Legal'", "name"));
  ASSERT_EQ(departments->count(), 1u);
  ec->deleteObject(departments->objectAtIndex(0));
  oslo->takeValue_forKey(S("Bergen"), S("city"));
  OVClassDescription* description = model->entityNamed(S("Department"))->classDescriptionForInstances();
  for (const char* name : {"Research", "Support"}) {
    KSObject* department = ks::rootFace(description->createInstanceWithEditingContext_globalID_zone(ec, nil, nullptr));
    department->takeValue_forKey(S(name), S("name"));
    ec->insertObject(department);
  }
  ec->saveChanges();

  EXPECT_EQ(column(*admin, "select DEPT_ID || ':' || NAME from DEPARTMENT order by DEPT_ID"),
            (std::vector<std::string>{"7:Sales", "8:Research", "9:Support"}));
  EXPECT_EQ(column(*admin, "select CITY from OFFICE order by OFFICE_ID"),
            (std::vector<std::string>{"Berlin", "Bergen"}));
}

}  // namespace
