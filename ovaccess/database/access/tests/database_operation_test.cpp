// Tests of the records of a save: the operator transitions of a database
// operation, its row differences (a to-one by identity, a to-many and a
// plain value by equality), the primary-key differences, the adaptor
// operations and to-many snapshots that are absent while empty, the order of
// adaptor operations, the descriptions of both records and the reference
// counts both keep themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/database/adaptor/tests/staff_model.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/tests/run_threads.h"

namespace database_operation_test {

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }
KSNumber* N(int value) { return KSNumber::class_()->numberWithInt(value); }

class DatabaseOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool();
    model = stafftest::staffModel();
    emp = stafftest::entityNamed(model, "Emp");
    dept = stafftest::entityNamed(model, "Dept");
  }
  void TearDown() override { delete pool; }

  OVKeyGlobalID* deptID(int key) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(N(key), S("deptId"));
    return dept->globalIDForRow(row);
  }
  // An autoreleased operation on an Emp row.
  OVDatabaseOperation* operation() {
    KSMutableDictionary* key = KSMutableDictionary::class_()->dictionary();
    key->setObject_forKey(N(1), S("empId"));
    return OVDatabaseOperation::class_()
        ->alloc()
        ->initWithGlobalID_object_entity(emp->globalIDForRow(key), S("the object"), emp)
        ->autorelease();
  }

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  OVEntity* emp = nullptr;
  OVEntity* dept = nullptr;
};

TEST_F(DatabaseOperationTest, OperatorTransitions) {
  const OVDatabaseOperator nothing = OVDatabaseNothingOperator, insert = OVDatabaseInsertOperator,
                           update = OVDatabaseUpdateOperator, del = OVDatabaseDeleteOperator;
  struct Case {
    OVDatabaseOperator current, requested, result;
    const char* message;  // the reason's tail when the change raises
  } cases[] = {
      {nothing, nothing, nothing, nullptr}, {nothing, insert, insert, nullptr},
      {nothing, update, update, nullptr},   {nothing, del, del, nullptr},
      {update, nothing, nothing, nullptr},  {update, insert, insert, nullptr},
      {update, del, del, nullptr},          {insert, nothing, insert, nullptr},
      {insert, insert, insert, nullptr},    {insert, update, insert, nullptr},
      {del, nothing, del, nullptr},         {del, update, del, nullptr},
      {del, del, del, nullptr},
      {insert, del, insert, " -- illegal attempt to set change databaseOperator from insert to delete"},
      {del, insert, del, " -- illegal attempt to set change databaseOperator from delete to insert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " -> " << c.requested);
    OVDatabaseOperation* op = operation();
    op->setDatabaseOperator(c.current);
    ASSERT_EQ(op->databaseOperator(), c.current);
    Raised raised = raisedBy([&] { op->setDatabaseOperator(c.requested); });
    EXPECT_EQ(op->databaseOperator(), c.result);
    if (!c.message) {
      EXPECT_EQ(raised.name, "");
      continue;
    }
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    std::string head = "setDatabaseOperator:: OVDatabaseOperation 0x";
    EXPECT_EQ(raised.reason.substr(0, head.size()), head) << raised.reason;
    EXPECT_TRUE(raised.reason.size() > head.size() &&
                raised.reason.compare(raised.reason.size() - strlen(c.message), std::string::npos, c.message) == 0)
        << raised.reason;
  }
}

TEST_F(DatabaseOperationTest, RowDiffsCompareToOnesByIdentityAndTheRestByEquality) {
  KSArray* emps = KSArray::class_()->arrayWithObject(S("e1"));
  KSMutableDictionary* snapshot = KSMutableDictionary::class_()->dictionary();
  snapshot->setObject_forKey(S("Ann"), S("name"));
  snapshot->setObject_forKey(deptID(5), S("toDept"));
  snapshot->setObject_forKey(emps, S("toEmps"));  // no such relationship of Emp: a plain value
  snapshot->setObject_forKey(N(5), S("deptId"));

  struct Case {
    const char* name;
    id toDept;
    id toEmps;
    id deptId;
    std::string diffs;  // the keys that differ, sorted, joined by ","
  } cases[] = {
      {"same objects", snapshot->objectForKey(S("toDept")), emps, N(5), ""},
      {"an equal global ID is another destination", deptID(5), emps, N(5), "toDept"},
      {"equal arrays and numbers are equal", snapshot->objectForKey(S("toDept")),
       KSArray::class_()->arrayWithObject(S("e1")), N(5), ""},
      {"changed values", snapshot->objectForKey(S("toDept")), KSArray::class_()->array(), N(6), "deptId,toEmps"},
      {"the null object against a value", OVNull::class_()->null(), emps, N(5), "toDept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabaseOperation* op = operation();
    op->setDBSnapshot(snapshot);
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(KSString::class_()->stringWithString(S("Ann")), S("name"));
    row->setObject_forKey(c.toDept, S("toDept"));
    row->setObject_forKey(c.toEmps, S("toEmps"));
    row->setObject_forKey(c.deptId, S("deptId"));
    op->setNewRow(row);
    KSDictionary* diffs = op->rowDiffs();
    if (c.diffs.empty()) {
      EXPECT_EQ(diffs, nullptr) << describe(diffs);
      continue;
    }
    ASSERT_NE(diffs, nullptr);
    KSArray* keys = diffs->allKeys()->sortedArrayUsingSelector(ks::sel<"compare:">());
    EXPECT_EQ(text(keys->componentsJoinedByString(S(","))), c.diffs);
    for (uint32_t i = 0; i < keys->count(); ++i)
      EXPECT_EQ(diffs->objectForKey(keys->objectAtIndex(i)), row->objectForKey(keys->objectAtIndex(i)));
  }
}

TEST_F(DatabaseOperationTest, RowDiffsOfARelationshipToManyUseEquality) {
  // Dept.toEmps is a to-many: an equal array of the same global IDs is no change.
  KSArray* ids = KSArray::class_()->arrayWithObject(deptID(1));
  KSMutableDictionary* snapshot = KSMutableDictionary::class_()->dictionary();
  snapshot->setObject_forKey(ids, S("toEmps"));
  OVDatabaseOperation* op =
      OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(deptID(1), nil, dept)->autorelease();
  op->setDBSnapshot(snapshot);
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(KSArray::class_()->arrayWithArray(ids), S("toEmps"));
  op->setNewRow(row);
  EXPECT_EQ(op->rowDiffs(), nullptr);
  row->setObject_forKey(KSArray::class_()->array(), S("toEmps"));
  EXPECT_EQ(describe(op->rowDiffs()->allKeys()), describe(KSArray::class_()->arrayWithObject(S("toEmps"))));
}

TEST_F(DatabaseOperationTest, RowDiffsForAttributes) {
  KSArray* attributes = KSArray::class_()->arrayWithObjects(emp->attributeNamed(S("empId")),
                                                            emp->attributeNamed(S("name")));
  KSMutableDictionary* snapshot = KSMutableDictionary::class_()->dictionary();
  snapshot->setObject_forKey(N(1), S("empId"));
  snapshot->setObject_forKey(S("Ann"), S("name"));
  KSMutableDictionary* row = snapshot->mutableCopy()->autorelease();
  OVDatabaseOperation* op = operation();
  op->setDBSnapshot(snapshot);
  op->setNewRow(row);
  EXPECT_EQ(op->rowDiffsForAttributes(attributes), nullptr);

  row->setObject_forKey(S("Bo"), S("name"));
  KSDictionary* diffs = op->rowDiffsForAttributes(attributes);
  ASSERT_NE(diffs, nullptr);
  EXPECT_EQ(diffs->count(), 1u);
  EXPECT_EQ(text(ks::as<KSString>(diffs->objectForKey(S("name")))), "Bo");

  // Missing from the snapshot: raises though the new row has the value.
  KSMutableDictionary* partial = snapshot->mutableCopy()->autorelease();
  partial->removeObjectForKey(S("name"));
  op->setDBSnapshot(partial);
  Raised raised = raisedBy([&] { op->rowDiffsForAttributes(attributes); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  std::string head = "rowDiffsForAttributes:: snapshot in OVDatabaseOperation 0x";
  std::string tail = " does not contain value for attribute named name with snapshot key: name\n";
  EXPECT_EQ(raised.reason.substr(0, head.size()), head) << raised.reason;
  ASSERT_GT(raised.reason.size(), tail.size());
  EXPECT_EQ(raised.reason.substr(raised.reason.size() - tail.size()), tail);
}

TEST_F(DatabaseOperationTest, PrimaryKeyDiffsOnlyForUpdates) {
  struct Case {
    OVDatabaseOperator op;
    bool hasDiffs;
  } cases[] = {{OVDatabaseInsertOperator, false},
               {OVDatabaseUpdateOperator, true},
               {OVDatabaseDeleteOperator, false},
               {OVDatabaseNothingOperator, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    OVDatabaseOperation* op = operation();
    KSMutableDictionary* snapshot = KSMutableDictionary::class_()->dictionary();
    snapshot->setObject_forKey(N(1), S("empId"));
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    row->setObject_forKey(N(2), S("empId"));
    op->setDBSnapshot(snapshot);
    op->setNewRow(row);
    op->setDatabaseOperator(c.op);
    KSDictionary* diffs = op->primaryKeyDiffs();
    if (!c.hasDiffs) {
      EXPECT_EQ(diffs, nullptr);
      continue;
    }
    ASSERT_NE(diffs, nullptr);
    EXPECT_EQ(diffs->objectForKey(S("empId")), row->objectForKey(S("empId")));
  }
}

TEST_F(DatabaseOperationTest, ListsAreAbsentWhileEmpty) {
  OVDatabaseOperation* op = operation();
  OVAdaptorOperation* a = OVAdaptorOperation::class_()->alloc()->initWithEntity(emp)->autorelease();
  OVAdaptorOperation* b = OVAdaptorOperation::class_()->alloc()->initWithEntity(emp)->autorelease();
  EXPECT_EQ(op->adaptorOperations(), nullptr);
  op->addAdaptorOperation(a);
  op->addAdaptorOperation(b);
  op->removeAdaptorOperation(a);
  ASSERT_NE(op->adaptorOperations(), nullptr);
  EXPECT_EQ(op->adaptorOperations()->count(), 1u);
  EXPECT_EQ(op->adaptorOperations()->objectAtIndex(0), b);
  op->removeAdaptorOperation(b);
  EXPECT_EQ(op->adaptorOperations(), nullptr);
  op->addAdaptorOperation(a);
  EXPECT_EQ(op->adaptorOperations()->count(), 1u);

  EXPECT_EQ(op->toManySnapshots(), nullptr);
  op->recordToManySnapshot_relationshipName(OVNull::class_()->null(), S("toEmps"));
  KSArray* ids = KSArray::class_()->arrayWithObject(deptID(3));
  op->recordToManySnapshot_relationshipName(ids, S("toEmps"));
  ASSERT_NE(op->toManySnapshots(), nullptr);
  EXPECT_EQ(op->toManySnapshots()->count(), 1u);
  EXPECT_EQ(op->toManySnapshots()->objectForKey(S("toEmps")), ids);
}

TEST_F(DatabaseOperationTest, AdaptorOperationOrder) {
  OVEntity* loc = stafftest::entityNamed(model, "Loc");
  struct Case {
    OVEntity* left;
    OVAdaptorOperator leftOp;
    OVEntity* right;
    OVAdaptorOperator rightOp;
    int32_t result;
  } cases[] = {
      {dept, OVAdaptorDeleteOperator, emp, OVAdaptorLockOperator, -1},  // names first
      {loc, OVAdaptorLockOperator, emp, OVAdaptorDeleteOperator, 1},
      {emp, OVAdaptorInsertOperator, emp, OVAdaptorUpdateOperator, -1},  // then operators
      {emp, OVAdaptorStoredProcedureOperator, emp, OVAdaptorDeleteOperator, 1},
      {emp, OVAdaptorUpdateOperator, emp, OVAdaptorUpdateOperator, 0},
  };
  for (const Case& c : cases) {
    OVAdaptorOperation* a = OVAdaptorOperation::class_()->alloc()->initWithEntity(c.left)->autorelease();
    OVAdaptorOperation* b = OVAdaptorOperation::class_()->alloc()->initWithEntity(c.right)->autorelease();
    a->setAdaptorOperator(c.leftOp);
    b->setAdaptorOperator(c.rightOp);
    EXPECT_EQ(a->compareAdaptorOperation(b), c.result) << text(c.left->name()) << c.leftOp;
    EXPECT_EQ(b->compareAdaptorOperation(a), -c.result) << text(c.left->name()) << c.leftOp;
  }
}

// The adaptor-operation list, once answered, is answered again and takes
// what is added or removed later, whether one operation or more was held
// when it was first asked for; a list never asked for is still described,
// and its only operation removed leaves none.
TEST_F(DatabaseOperationTest, AnsweredAdaptorOperationListFollowsLaterChanges) {
  OVAdaptorOperation* made[3];
  for (OVAdaptorOperation*& m : made) m = OVAdaptorOperation::class_()->alloc()->initWithEntity(emp)->autorelease();
  for (uint32_t heldBefore : {1u, 2u}) {
    SCOPED_TRACE(heldBefore);
    OVDatabaseOperation* op = operation();
    for (uint32_t i = 0; i < heldBefore; ++i) op->addAdaptorOperation(made[i]);
    EXPECT_NE(describe(op).find("_adaptorOps"), std::string::npos) << describe(op);
    KSArray* list = op->adaptorOperations();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), heldBefore);
    EXPECT_EQ(list->objectAtIndex(0), made[0]);
    op->addAdaptorOperation(made[2]);
    EXPECT_EQ(op->adaptorOperations(), list);
    EXPECT_EQ(list->count(), heldBefore + 1);
    EXPECT_EQ(list->lastObject(), made[2]);
    op->removeAdaptorOperation(made[0]);
    EXPECT_EQ(list->indexOfObjectIdenticalTo(made[0]), KSNotFound);
  }
  OVDatabaseOperation* op = operation();
  op->addAdaptorOperation(made[0]);
  op->removeAdaptorOperation(made[1]);
  op->removeAdaptorOperation(made[0]);
  EXPECT_EQ(op->adaptorOperations(), nullptr);
  EXPECT_EQ(describe(op).find("_adaptorOps"), std::string::npos) << describe(op);
}

TEST_F(DatabaseOperationTest, Descriptions) {
  OVDatabaseOperation* op = operation();
  struct DatabaseCase {
    int32_t op;
    const char* name;
  } databaseCases[] = {{0, "OVDatabaseNothingOperator"}, {1, "OVDatabaseInsertOperator"},
                       {2, "OVDatabaseUpdateOperator"},  {3, "OVDatabaseDeleteOperator"},
                       {4, "<unrecognized value>"},      {-1, "<unrecognized value>"}};
  for (const DatabaseCase& c : databaseCases) {
    op->_databaseOperator = static_cast<OVDatabaseOperator>(c.op);
    KSDictionary* expected = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        S(c.name), S("_databaseOperator"), op->globalID(), S("_globalID"), S("Emp"), S("_entity"),
        KSString::class_()->stringWithFormat(S("0x%x"), op->object()), S("_object"));
    EXPECT_EQ(describe(op), describe(expected));
  }
  KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
  row->setObject_forKey(S("Ann"), S("name"));
  op->setNewRow(row);
  EXPECT_NE(describe(op).find("_newRow"), std::string::npos) << describe(op);
  EXPECT_EQ(describe(op).find("_dbSnapshot"), std::string::npos) << describe(op);

  OVAdaptorOperation* adaptorOp = OVAdaptorOperation::class_()->alloc()->initWithEntity(emp)->autorelease();
  struct AdaptorCase {
    int32_t op;
    const char* name;
  } adaptorCases[] = {{0, "OVAdaptorLockOperator"},   {1, "OVAdaptorInsertOperator"},
                      {2, "OVAdaptorUpdateOperator"}, {3, "OVAdaptorDeleteOperator"},
                      {4, "<unrecognized value>"},    {9, "<unrecognized value>"}};
  for (const AdaptorCase& c : adaptorCases) {
    adaptorOp->setAdaptorOperator(static_cast<OVAdaptorOperator>(c.op));
    KSDictionary* expected = KSDictionary::class_()->dictionaryWithObjectsAndKeys(
        S(c.name), S("_adaptorOperator"), S("Emp"), S("_entity"));
    EXPECT_EQ(describe(adaptorOp), describe(expected));
  }
}

// Both records count their own references. A new one holds one; each
// retain adds one and each release takes one away, and the release of the
// last frees the record, which gives up what its fields hold.
class RecordReferenceCounts : public DatabaseOperationTest {
 protected:
  struct Record {
    const char* name;
    id object;         // +1, not autoreleased
    KSDictionary* field;  // held by the record alone besides this test
  };
  // The two records, each holding a dictionary of its own in a field.
  std::vector<Record> records() {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    OVDatabaseOperation* op = OVDatabaseOperation::class_()->alloc()->initWithGlobalID_object_entity(
        deptID(1), S("the object"), emp);
    op->setNewRow(row);
    KSDictionary* values = KSDictionary::class_()->dictionaryWithObject_forKey(S("Ann"), S("name"));
    OVAdaptorOperation* adaptorOp = OVAdaptorOperation::class_()->alloc()->initWithEntity(emp);
    adaptorOp->setChangedValues(values);
    return {{"database operation", op, row}, {"adaptor operation", adaptorOp, values}};
  }
  static uint32_t countOf(id object) { return ks::rootFace(object)->retainCount(); }
};

TEST_F(RecordReferenceCounts, RetainsReleasesAndTheLastReleaseFrees) {
  for (const Record& r : records()) {
    SCOPED_TRACE(r.name);
    ks::rootFace(r.field)->retain();
    uint32_t fieldCount = countOf(r.field);
    EXPECT_EQ(countOf(r.object), 1u);
    ks::rootFace(r.object)->retain();
    ks::rootFace(r.object)->retain();
    EXPECT_EQ(countOf(r.object), 3u);
    ks::rootFace(r.object)->release();
    EXPECT_EQ(countOf(r.object), 2u);
    {
      ks::AutoreleasePool inner;
      ks::rootFace(r.object)->autorelease();
      EXPECT_EQ(countOf(r.object), 2u);
    }
    EXPECT_EQ(countOf(r.object), 1u);
    EXPECT_EQ(countOf(r.field), fieldCount);
    ks::rootFace(r.object)->release();
    EXPECT_EQ(countOf(r.field), fieldCount - 1);
    ks::rootFace(r.field)->release();
  }
}

// Threads that retain and release one record at the same time lose no
// count: afterwards it holds the one reference it began with.
TEST_F(RecordReferenceCounts, CountsKeptAcrossThreads) {
  for (const Record& r : records()) {
    SCOPED_TRACE(r.name);
    runOnThreads(4, [&](int) {
      for (int i = 0; i < 2000; ++i) {
        ks::rootFace(r.object)->retain();
        ks::rootFace(r.object)->release();
      }
    });
    EXPECT_EQ(countOf(r.object), 1u);
    ks::rootFace(r.object)->release();
  }
}

}  // namespace

}  // namespace database_operation_test
