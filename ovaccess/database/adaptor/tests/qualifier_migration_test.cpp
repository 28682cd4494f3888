// Tests of moving qualifiers between entities on the staff model: the three
// key-path functions, each qualifier class's migration along a relationship
// path (keys that run through the path, keys reached back through inverses,
// comparisons with a related row's key shortened to the foreign key), and
// the move from a parent entity to a sub-entity.
#include <gtest/gtest.h>

#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVQualifierKeyPaths.h"
#include "ovaccess/database/adaptor/tests/staff_model.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"

namespace qualifier_migration_test {

// Answers itself when migrated.
struct MigrationTestQualifier : OVKeyValueQualifier {
  KS_CLASS_FACE(MigrationTestQualifier)
};

// Migrates to itself, and copies into a new instance as a mutable
// qualifier class would.
struct CopyingTestQualifier : MigrationTestQualifier {
  KS_CLASS_FACE(CopyingTestQualifier)
};

namespace {

id copyAsNew(CopyingTestQualifier* self, SEL, KSZone*) {
  return ks::toId(CopyingTestQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
      self->_key, self->_selector, self->_value));
}

OVQualifier* migrateToItself(MigrationTestQualifier* self, SEL, OVEntity*, KSString*) { return self; }

KSString* S(const char* text) { return text ? KSString::class_()->stringWithCString(text) : nullptr; }

class QualifierMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    model = stafftest::staffModel();
  }
  void TearDown() override { delete pool; }
  OVEntity* entity(const char* name) { return stafftest::entityNamed(model, name); }
  OVQualifier* parsed(const char* format) {
    return OVQualifier::class_()->qualifierWithQualifierFormat(S(format));
  }

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
};

TEST_F(QualifierMigrationTest, FlattenRelationshipPath) {
  struct Case {
    const char* entity;
    const char* key;
    const char* flat;
  } cases[] = {
      {"Emp", "name", "name"},                             // an attribute
      {"Emp", "toDept", "toDept"},                         // a plain relationship
      {"Emp", "location", "toDept.toLoc"},                 // a flattened one
      {"Emp", "location.city", "toDept.toLoc.city"},       // then an attribute
      {"Emp", "toDept.toLoc.city", "toDept.toLoc.city"},   // already flat
      {"Emp", "nothing.at.all", "nothing.at.all"},         // unknown names kept
      {"Dept", "toEmps.location.city", "toEmps.toDept.toLoc.city"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(_FlattenRelationshipPath(S(c.key), entity(c.entity))), c.flat) << c.entity << " " << c.key;
}

TEST_F(QualifierMigrationTest, OptimizeQualifierKeyPath) {
  struct Case {
    const char* entity;
    const char* path;
    const char* attribute;
    const char* result;
  } cases[] = {
      {"Emp", nullptr, "name", "name"},
      {"Emp", "toDept", "deptId", "deptId"},              // the related key is the foreign key
      {"Emp", "toDept", "name", "toDept.name"},           // no join reaches name
      {"Emp", "toDept.toLoc", "locId", "toDept.locId"},   // shortened once, then no match
      {"Boss", "toEmp.toBoss", "empId", "empId"},         // shortened twice, to nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(_OptimizeQualifierKeyPath(entity(c.entity), S(c.path), S(c.attribute))), c.result)
        << c.entity << " " << (c.path ? c.path : "nil") << " " << c.attribute;
}

TEST_F(QualifierMigrationTest, TranslateKeyAcrossRelationshipPath) {
  struct Case {
    const char* key;
    const char* path;
    const char* result;
  } cases[] = {
      {"toDept.name", "toDept", "name"},                 // the key runs through the path
      {"location.city", "toDept", "toLoc.city"},         // flattened first
      // The rest is measured from Dept, where toLoc is: its key is Dept's own.
      {"location.locId", "toDept", "locId"},
      {"name", "toDept", "toEmps.name"},                 // back through the inverse
      // Loc has no relationship back to Dept: the hidden inverse serves.
      {"toDept.name", "location", "_ovfInv_Dept_toLoc.toEmps.toDept.name"},
      // Back through the inverse and out again: toEmps.toDept.deptId is
      // Dept's own key.
      {"deptId", "toDept", "deptId"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(_TranslateKeyAcrossRelationshipPath(S(c.key), S(c.path), entity("Emp"))), c.result)
        << c.key << " along " << c.path;
}

TEST_F(QualifierMigrationTest, EachQualifierClassMigrates) {
  struct Case {
    const char* format;   // on Emp
    const char* path;
    const char* migrated; // the description expected, from Dept
  } cases[] = {
      {"toDept.name = 'R&D'", "toDept", "(name = 'R&D')"},
      {"name = 'Ann'", "toDept", "(toEmps.name = 'Ann')"},
      {"name = toDept.name", "toDept", "(toEmps.name = name)"},
      {"not (toDept.name = 'R&D')", "toDept", "(not (name = 'R&D'))"},
      // The parts come out in reverse order.
      {"toDept.name = 'R&D' and name = 'Ann'", "toDept", "((toEmps.name = 'Ann') and (name = 'R&D'))"},
      {"toDept.name = 'R&D' or name = 'Ann' or toDept.locId = 2", "toDept",
       "((locId = 2) or (toEmps.name = 'Ann') or (name = 'R&D'))"},
      // Keys repeated across the parts, as a batch's key qualifier names them.
      {"name = 'Ann' or toDept.name = 'R&D' or name = 'Bo' or toDept.name = 'QA'", "toDept",
       "((name = 'QA') or (toEmps.name = 'Bo') or (name = 'R&D') or (toEmps.name = 'Ann'))"},
      {"name = 'Ann' and (name = 'Bo' or toDept.name = 'QA')", "toDept",
       "(((name = 'QA') or (toEmps.name = 'Bo')) and (toEmps.name = 'Ann'))"},
  };
  for (const Case& c : cases) {
    OVQualifier* q = parsed(c.format);
    ASSERT_NE(q, nullptr) << c.format;
    OVQualifier* moved = q->qualifierMigratedFromEntity_relationshipPath(entity("Emp"), S(c.path));
    ASSERT_NE(moved, nullptr) << c.format;
    EXPECT_NE(moved, q);
    EXPECT_EQ(moved->isa, q->isa) << c.format;
    EXPECT_EQ(describe(moved), c.migrated) << c.format;
  }
}

// A key-value qualifier class that migrates its own way keeps doing so
// inside an and- or or-qualifier.
TEST_F(QualifierMigrationTest, AnOwnMigrationInsideAnOrIsSent) {
  OVQualifier* own = ks::as<OVQualifier>(MigrationTestQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
      S("name"), sel_registerName("isEqualTo:"), S("Ann")));
  ks::rootFace(own)->autorelease();
  KSArray* parts = KSArray::class_()->arrayWithObjects(parsed("name = 'Bo'"), own, parsed("name = 'Cy'"));
  OVQualifier* combined[] = {OVOrQualifier::class_()->alloc()->initWithQualifierArray(parts),
                             OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)};
  for (OVQualifier* both : combined) {
    ks::rootFace(both)->autorelease();
    OVQualifier* moved = both->qualifierMigratedFromEntity_relationshipPath(entity("Emp"), S("toDept"));
    auto* movedParts = ks::send<KSArray*>(moved, ks::sel<"qualifiers">());
    ASSERT_EQ(movedParts->count(), 3u) << describe(moved);
    EXPECT_EQ(movedParts->objectAtIndex(1), ks::toId(own)) << describe(moved);
    EXPECT_EQ(describe(movedParts->objectAtIndex(0)), "(toEmps.name = 'Cy')");
  }
}

// A combination keeps copies of its parts: a part whose class copies into a
// new instance is held as its copy in the migrated qualifier, as in one made
// from any array; parts that copy by retaining themselves are held as made.
TEST_F(QualifierMigrationTest, MigratedPartsAreCopiedAsTheirClassCopies) {
  OVQualifier* copying = ks::as<OVQualifier>(CopyingTestQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
      S("name"), sel_registerName("isEqualTo:"), S("Ann")));
  OVQualifier* keeping = ks::as<OVQualifier>(MigrationTestQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
      S("name"), sel_registerName("isEqualTo:"), S("Bo")));
  ks::rootFace(copying)->autorelease();
  ks::rootFace(keeping)->autorelease();
  KSArray* lists[] = {KSArray::class_()->arrayWithObjects(keeping, parsed("name = 'Cy'"), copying),
                      KSArray::class_()->arrayWithObjects(keeping, parsed("name = 'Cy'"))};
  for (KSArray* parts : lists) {
    bool copies = parts->count() == 3;
    OVQualifier* combined[] = {OVOrQualifier::class_()->alloc()->initWithQualifierArray(parts),
                               OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)};
    for (OVQualifier* both : combined) {
      ks::rootFace(both)->autorelease();
      OVQualifier* moved = both->qualifierMigratedFromEntity_relationshipPath(entity("Emp"), S("toDept"));
      auto* movedParts = ks::send<KSArray*>(moved, ks::sel<"qualifiers">());
      ASSERT_EQ(movedParts->count(), parts->count()) << describe(moved);
      EXPECT_EQ(movedParts->objectAtIndex(parts->count() - 1), ks::toId(keeping)) << describe(moved);
      if (!copies) continue;
      id first = movedParts->objectAtIndex(0);
      EXPECT_NE(first, ks::toId(copying)) << describe(moved);
      EXPECT_TRUE(ks::rootFace(first)->isMemberOfClass(CopyingTestQualifier::class_())) << describe(moved);
      EXPECT_EQ(describe(first), "(name = 'Ann')");
    }
  }
}

TEST_F(QualifierMigrationTest, ToSubEntity) {
  OVQualifier* q = parsed("name = 'Ann'");
  EXPECT_EQ(q->_qualifierMigratedToSubEntity_fromParentEntity(entity("Emp"), entity("Emp")), q);
  EXPECT_EQ(describe(q->_qualifierMigratedToSubEntity_fromParentEntity(entity("Boss"), entity("Emp"))),
            "(toEmp.name = 'Ann')");
  // Dept is no sub-entity of Emp: no parent relationship, no move.
  EXPECT_EQ(q->_qualifierMigratedToSubEntity_fromParentEntity(entity("Dept"), entity("Emp")), q);
}

TEST_F(QualifierMigrationTest, TheAbstractClassRefuses) {
  OVQualifier* q = OVQualifier::class_()->alloc()->init()->autorelease();
  Raised raised = raisedBy([&] { q->qualifierMigratedFromEntity_relationshipPath(entity("Emp"), S("toDept")); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason,
            "*** -qualifierMigratedFromEntity:relationshipPath: cannot be sent to an abstract object of class "
            "OVQualifier: Create a concrete instance!");
}

}  // namespace

KS_CLASS_DEFINITION(MigrationTestQualifier, OVKeyValueQualifier);
KS_REGISTER_CLASS(MigrationTestQualifier,
                  {ks::method<migrateToItself>("qualifierMigratedFromEntity:relationshipPath:")});
KS_CLASS_DEFINITION(CopyingTestQualifier, MigrationTestQualifier);
KS_REGISTER_CLASS(CopyingTestQualifier, {ks::method<copyAsNew>("copyWithZone:")});

}  // namespace qualifier_migration_test
