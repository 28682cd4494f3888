// The save road on real SQLite and PostgreSQL databases through the ODBC
// adaptor: inserts, moves and deletes with their keys and notifications,
// keys handed on to a dependent row, optimistic locking against changes made
// through a second connection, the tables flattened attributes write, and
// the read-only checks. Rows are read back through the second connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "real_database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVQualifier.h"

namespace database_save_odbc_test {

// Keeps every notification it is sent.
struct RealSaveNotices : KSObject {
  KS_CLASS_FACE(RealSaveNotices)
  KSMutableArray* _seen;  // retained
};

// A database context delegate keeping the adaptor operations of each save
// it is asked to perform, which it performs unchanged.
struct RealSaveOperations : KSObject {
  KS_CLASS_FACE(RealSaveOperations)
  KSArray* _performed;  // retained
};

namespace {

void noticed(RealSaveNotices* self, SEL, KSNotification* notification) { self->_seen->addObject(notification); }

KSArray* willPerform(RealSaveOperations* self, SEL, id, KSArray* operations, id) {
  KSRelease(self->_performed);
  self->_performed = ks::as<KSArray>(operations->retain());
  return operations;
}

}  // namespace

KS_CLASS_DEFINITION(RealSaveNotices, KSObject);
KS_REGISTER_CLASS(RealSaveNotices, {ks::method<noticed>("noticed:")}, {},
                  {ks::ivar<&RealSaveNotices::_seen>("_seen")});
KS_CLASS_DEFINITION(RealSaveOperations, KSObject);
KS_REGISTER_CLASS(RealSaveOperations,
                  {ks::method<willPerform>("databaseContext:willPerformAdaptorOperations:adaptorChannel:")}, {},
                  {ks::ivar<&RealSaveOperations::_performed>("_performed")});

namespace {

using odbctest::Source;
using realdb::RealDatabaseSaveTest;
using Strings = std::vector<std::string>;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

void set(id object, const char* key, id value) { ks::rootFace(object)->takeValue_forKey(value, s(key)); }
void set(id object, const char* key, const char* value) { set(object, key, value ? s(value) : nil); }
id get(id object, const char* key) { return ks::rootFace(object)->valueForKey(s(key)); }
KSNumber* number(long long n) { return KSNumber::class_()->numberWithLongLong(n); }

// The single key value of a key global ID, as text.
std::string keyOf(OVGlobalID* gid) {
  auto* key = ks::as<OVKeyGlobalID>(gid);
  return key && key->keyCount() == 1 ? describe(key->keyValues()[0]) : "no single key";
}

// The key the adaptor's key table last handed out for entity.
std::string keyTableSelect(const char* entity) {
  return std::string("SELECT \"PK\" FROM \"OV_PK_TABLE\" WHERE \"NAME\" = '") + entity + "'";
}

// The save notifications posted while it lives.
class Listening {
 public:
  Listening() {
    notices = RealSaveNotices::class_()->alloc()->init();
    notices->_seen = KSMutableArray::class_()->array()->retain();
    for (KSString* name : {OVGlobalIDChangedNotification, OVObjectsChangedInStoreNotification})
      center()->addObserver_selector_name_object(notices, ks::sel<"noticed:">(), name, nil);
  }
  ~Listening() {
    center()->removeObserver(notices);
    KSRelease(notices->_seen);
    KSRelease(notices);
  }
  // The user info of the last notification named name with object object
  // (any object for nil); nil when none came.
  KSDictionary* last(KSString* name, id object = nil) {
    for (uint32_t i = notices->_seen->count(); i-- > 0;) {
      auto* notification = ks::as<KSNotification>(notices->_seen->objectAtIndex(i));
      if (notification->name()->isEqual(name) && (!object || notification->object() == object))
        return notification->userInfo();
    }
    return nil;
  }

 private:
  static KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }
  RealSaveNotices* notices;
};

using SaveOnRealDatabases = RealDatabaseSaveTest;

// One save inserts a department with two employees (each with the photo an
// employee's insertion brings along) and a project joined to one of them,
// moves an employee to another department and deletes one, whose photo and
// project memberships go with it.
TEST_P(SaveOnRealDatabases, InsertsMovesAndDeletes) {
  Listening listening;
  id first = fetch(ec, fetchOf("Employee", "personID = 1"))->objectAtIndex(0);
  id third = fetch(ec, fetchOf("Employee", "personID = 3"))->objectAtIndex(0);
  id fifth = fetch(ec, fetchOf("Department", "deptID = 5"))->objectAtIndex(0);
  id research = insert("Department");
  set(research, "name", "Research");
  id atlas = insert("Project");
  set(atlas, "name", "Atlas");
  id ada = insert("Employee");
  id bo = insert("Employee");
  for (auto [employee, name] : {std::pair{ada, "Ada"}, std::pair{bo, "Bo"}}) {
    set(employee, "kind", "E");
    set(employee, "name", name);
    ks::rootFace(research)->addObject_toBothSidesOfRelationshipWithKey(employee, s("employees"));
  }
  ks::rootFace(ada)->addObject_toBothSidesOfRelationshipWithKey(atlas, s("projects"));
  ks::rootFace(third)->addObject_toBothSidesOfRelationshipWithKey(fifth, s("department"));
  ec->deleteObject(first);
  const std::vector<id> inserted = {research, atlas, ada, bo, get(ada, "photo"), get(bo, "photo")};
  std::vector<OVGlobalID*> temporary;
  for (id object : inserted) {
    OVGlobalID* gid = ec->globalIDForObject(object);
    ASSERT_NE(gid, nil);
    ASSERT_TRUE(gid->isTemporary());
    temporary.push_back(gid->retain()->autorelease());
  }

  ec->saveChanges();

  // Keys come from the key table; the employees' from their root entity's
  // row, above every seeded person; the photos and join rows ask for none.
  std::string dept = rows("SELECT \"DEPT_ID\" FROM \"DEPARTMENT\" WHERE \"NAME\" = 'Research'");
  std::string project = rows("SELECT \"PROJECT_ID\" FROM \"PROJECT\" WHERE \"NAME\" = 'Atlas'");
  std::string adaKey = rows("SELECT \"PERSON_ID\" FROM \"PERSON\" WHERE \"NAME\" = 'Ada'");
  std::string boKey = rows("SELECT \"PERSON_ID\" FROM \"PERSON\" WHERE \"NAME\" = 'Bo'");
  ASSERT_FALSE(dept.empty() || project.empty() || adaKey.empty() || boKey.empty());
  EXPECT_EQ(rows(keyTableSelect("Department")), dept);
  EXPECT_EQ(rows(keyTableSelect("Project")), project);
  long long low = std::min(std::stoll(adaKey), std::stoll(boKey)), high = std::max(std::stoll(adaKey), std::stoll(boKey));
  EXPECT_EQ(rows(keyTableSelect("Person")), std::to_string(high));
  EXPECT_EQ(low, 13);
  EXPECT_EQ(high, 14);
  EXPECT_GT(std::stoll(dept), 10);
  EXPECT_GT(std::stoll(project), 2);
  EXPECT_EQ(rows("SELECT RTRIM(\"NAME\") FROM \"OV_PK_TABLE\" ORDER BY \"NAME\""), "Department;Person;Project");

  // The rows.
  EXPECT_EQ(rows("SELECT \"KIND\", \"DEPT_ID\" FROM \"PERSON\" WHERE \"NAME\" IN ('Ada', 'Bo')"),
            "E|" + dept + ";E|" + dept);
  EXPECT_EQ(rows("SELECT \"DEPT_ID\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 3"), "5");
  EXPECT_EQ(rows("SELECT \"NAME\" FROM \"PERSON\" WHERE \"PERSON_ID\" = 1"), "");
  EXPECT_EQ(rows("SELECT \"PERSON_ID\", \"PROJECT_ID\" FROM \"PROJECT_MEMBER\" ORDER BY \"PERSON_ID\", \"PROJECT_ID\""),
            "2|1;2|2;" + adaKey + "|" + project);
  EXPECT_EQ(rows("SELECT \"PERSON_ID\" FROM \"EMPLOYEE_PHOTO\" ORDER BY \"PERSON_ID\""),
            std::to_string(low) + ";" + std::to_string(high));

  // The objects hold the keys written, and are not marked changed again.
  EXPECT_EQ(valueOf(ada, "deptID"), dept);
  EXPECT_EQ(valueOf(bo, "deptID"), dept);
  EXPECT_EQ(valueOf(third, "deptID"), "5");
  EXPECT_EQ(valueOf(get(ada, "photo"), "personID"), adaKey);
  EXPECT_EQ(valueOf(get(bo, "photo"), "personID"), boKey);
  ec->processRecentChanges();
  EXPECT_FALSE(ec->hasChanges());

  // Each temporary global ID was changed to the object's permanent one,
  // which the store-changed notification lists as inserted.
  KSDictionary* changed = listening.last(OVGlobalIDChangedNotification);
  KSDictionary* store = listening.last(OVObjectsChangedInStoreNotification, database);
  ASSERT_NE(changed, nil);
  ASSERT_NE(store, nil);
  auto* insertedIDs = ks::as<KSArray>(store->objectForKey(OVInsertedKey));
  ASSERT_NE(insertedIDs, nil);
  for (size_t i = 0; i < inserted.size(); i++) {
    OVGlobalID* permanent = ec->globalIDForObject(inserted[i]);
    ASSERT_NE(permanent, nil) << i;
    EXPECT_FALSE(permanent->isTemporary()) << i;
    EXPECT_TRUE(permanent->isEqual(changed->objectForKey(temporary[i]))) << i;
    EXPECT_TRUE(insertedIDs->containsObject(permanent)) << i;
  }
  EXPECT_EQ(keyOf(ec->globalIDForObject(research)), dept);
  EXPECT_EQ(keyOf(ec->globalIDForObject(ada)), adaKey);
  EXPECT_EQ(keyOf(ec->globalIDForObject(get(bo, "photo"))), boKey);
  auto* deleted = ks::as<KSArray>(store->objectForKey(OVDeletedKey));
  ASSERT_NE(deleted, nil);
  EXPECT_TRUE(deleted->containsObject(gid("Employee", 1)));
  EXPECT_TRUE(deleted->containsObject(gid("EmployeePhoto", 1)));
}

// An employee inserted with its photo: the photo's row takes the
// employee's key, and the key table is never asked for one of its own.
TEST_P(SaveOnRealDatabases, DependentRowTakesTheEmployeesKey) {
  id cy = insert("Employee");
  set(cy, "kind", "E");
  set(cy, "name", "Cy");
  id photo = get(cy, "photo");
  ASSERT_NE(photo, nil);
  set(photo, "caption", "Cy at work");

  ec->saveChanges();

  std::string key = rows("SELECT \"PERSON_ID\" FROM \"PERSON\" WHERE \"NAME\" = 'Cy'");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(rows("SELECT \"PERSON_ID\" FROM \"EMPLOYEE_PHOTO\" WHERE \"CAPTION\" = 'Cy at work'"), key);
  EXPECT_EQ(rows("SELECT RTRIM(\"NAME\") FROM \"OV_PK_TABLE\""), "Person");
  EXPECT_EQ(valueOf(photo, "personID"), key);
  EXPECT_EQ(keyOf(ec->globalIDForObject(photo)), key);
}

// Values set again to what was fetched (a new equal string, an equal
// number) leave two updated objects with nothing to write: no statement
// is sent, locking attributes and all.
TEST_P(SaveOnRealDatabases, UpdateThatChangesNothingSendsNoStatement) {
  id project = fetch(ec, fetchOf("Project", "projectID = 1"))->objectAtIndex(0);
  id office = fetch(ec, fetchOf("Office", "officeID = 2"))->objectAtIndex(0);
  set(project, "name", "Project 1");
  set(office, "rent", number(2000));
  ec->processRecentChanges();
  ASSERT_EQ(ec->updatedObjects()->count(), 2u);
  clearStatements();

  ec->saveChanges();

  EXPECT_EQ(statements(), Strings{});
  EXPECT_FALSE(ec->hasChanges());
}

// An office's rent lies in the lease table (along a mandatory
// relationship), its phone number in the phone table (along an optional
// one). A new office without a number writes its office and lease rows and
// nothing to the phone table; a fetched office's new rent updates its lease
// row alone.
TEST_P(SaveOnRealDatabases, FlattenedAttributesWriteTheirTables) {
  id oslo = fetch(ec, fetchOf("Office", "officeID = 1"))->objectAtIndex(0);
  EXPECT_EQ(valueOf(oslo, "phoneNumber"), "nil");
  set(oslo, "rent", number(1500));
  id bergen = insert("Office");
  set(bergen, "city", "Bergen");
  set(bergen, "rent", number(700));
  clearStatements();

  ec->saveChanges();

  std::string key = rows("SELECT \"OFFICE_ID\" FROM \"OFFICE\" WHERE \"CITY\" = 'Bergen'");
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(rows("SELECT \"OFFICE_ID\", \"RENT\" FROM \"OFFICE_LEASE\" ORDER BY \"OFFICE_ID\""),
            "1|1500;2|2000;" + key + "|700");
  EXPECT_EQ(rows("SELECT \"OFFICE_ID\" FROM \"OFFICE_PHONE\""), "2");
  // The statements' verbs and tables, the key table's left out.
  Strings tables;
  for (const std::string& line : writes()) {
    size_t quote = line.find('"');
    std::string table = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    if (table != "OV_PK_TABLE") tables.push_back(line.substr(0, line.find(' ')) + " " + table);
  }
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (Strings{"INSERT OFFICE", "INSERT OFFICE_LEASE", "UPDATE OFFICE_LEASE"}));
}

using SaveLockingOnRealDatabases = RealDatabaseSaveTest;

// What a failed save raised, checked for an optimistic locking failure of
// the database operation of object.
void expectLockingFailure(const Raised& raised, OVEditingContext* context, id object) {
  ASSERT_FALSE(raised.name.empty()) << "the save succeeded";
  auto* info = ks::as<KSDictionary>(raised.userInfo);
  ASSERT_NE(info, nil) << raised.name << ": " << raised.reason;
  EXPECT_TRUE(ks::rootFace(info->objectForKey(OVAdaptorFailureKey))->isEqual(OVAdaptorOptimisticLockingFailure))
      << raised.reason;
  EXPECT_NE(info->objectForKey(OVFailedAdaptorOperationKey), nil);
  auto* failed = ks::as<OVDatabaseOperation>(info->objectForKey(OVFailedDatabaseOperationKey));
  ASSERT_NE(failed, nil);
  EXPECT_EQ(failed->object(), object);
  EXPECT_TRUE(failed->globalID()->isEqual(context->globalIDForObject(object)));
}

// A project row changed through the second connection between fetch and
// save: its update or delete matches no row and fails as an optimistic
// locking failure naming the database operation; the whole save (a new
// department with it) is rolled back and the other connection's value
// stays.
TEST_P(SaveLockingOnRealDatabases, RowChangedBehindTheContextFails) {
  struct Case {
    const char* what;
    long long project;
    std::function<void(OVEditingContext*, id)> change;
  };
  const Case cases[] = {
      {"update", 1, [](OVEditingContext*, id project) { set(project, "name", "Mine"); }},
      {"delete", 2, [](OVEditingContext* context, id project) { context->deleteObject(project); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
    std::string key = std::to_string(c.project);
    id project = fetch(context, fetchOf("Project", ("projectID = " + key).c_str()))->objectAtIndex(0);
    execute("UPDATE \"PROJECT\" SET \"NAME\" = 'Theirs' WHERE \"PROJECT_ID\" = " + key);
    c.change(context, project);
    set(insert("Department", context), "name", "Doomed");

    expectLockingFailure(raisedBy([&] { context->saveChanges(); }), context, project);

    EXPECT_EQ(rows("SELECT \"NAME\" FROM \"PROJECT\" WHERE \"PROJECT_ID\" = " + key), "Theirs");
    EXPECT_EQ(rows("SELECT \"NAME\" FROM \"DEPARTMENT\" WHERE \"NAME\" = 'Doomed'"), "");
    EXPECT_EQ(dbc->adaptorContext()->transactionNestingLevel(), 0u);
    EXPECT_TRUE(context->hasChanges());
  }
}

// The long binary charter is a locking attribute of Project. Where the
// driver's type for it may be compared (as both drivers report), the update
// compares it in its qualifier. Where it may not, the update is preceded by
// a lock operation that reads the charter back, both with one qualifier
// without it; a charter changed behind the context's back then fails the
// lock and nothing is written.
TEST_P(SaveLockingOnRealDatabases, LongBinaryLockingAttribute) {
  struct Case {
    bool searchable;
    const char* behind;  // run through the second connection before the save
    bool locks;
    bool fails;
  };
  const Case cases[] = {
      {true, nullptr, false, false},
      {false, nullptr, true, false},
      {false, "UPDATE \"PROJECT\" SET \"CHARTER\" = NULL WHERE \"PROJECT_ID\" = 1", true, true},
  };
  RealSaveOperations* recorded = RealSaveOperations::class_()->alloc()->init()->autorelease();
  dbc->setDelegate(recorded);
  int turn = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "searchable " << c.searchable << (c.behind ? ", changed behind" : ""));
    setSearchable("BLOB", c.searchable);
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
    id project = fetch(context, fetchOf("Project", "projectID = 1"))->objectAtIndex(0);
    if (c.behind) execute(c.behind);
    std::string before = rows("SELECT \"NAME\" FROM \"PROJECT\" WHERE \"PROJECT_ID\" = 1");
    std::string name = "Renamed " + std::to_string(++turn);
    set(project, "name", name.c_str());
    KSRelease(recorded->_performed);
    recorded->_performed = nil;
    clearStatements();

    Raised raised = raisedBy([&] { context->saveChanges(); });

    ASSERT_NE(recorded->_performed, nil);
    KSArray* operations = recorded->_performed;
    ASSERT_EQ(operations->count(), c.locks ? 2u : 1u);
    auto* update = ks::as<OVAdaptorOperation>(operations->lastObject());
    EXPECT_EQ(update->adaptorOperator(), OVAdaptorUpdateOperator);
    std::string qualifier = describe(update->qualifier());
    EXPECT_EQ(qualifier.find("charter") != std::string::npos, c.searchable) << qualifier;
    if (c.locks) {
      auto* lock = ks::as<OVAdaptorOperation>(operations->objectAtIndex(0));
      EXPECT_EQ(lock->adaptorOperator(), OVAdaptorLockOperator);
      EXPECT_TRUE(ks::rootFace(lock->qualifier())->isEqual(update->qualifier()));
      ASSERT_NE(lock->attributes(), nil);
      ASSERT_EQ(lock->attributes()->count(), 1u);
      EXPECT_EQ(text(ks::as<OVAttribute>(lock->attributes()->objectAtIndex(0))->name()), "charter");
    }
    if (c.fails) {
      expectLockingFailure(raised, context, project);
      EXPECT_EQ(writes(), Strings{});
      EXPECT_EQ(rows("SELECT \"NAME\" FROM \"PROJECT\" WHERE \"PROJECT_ID\" = 1"), before);
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
      Strings sent = writes();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].find("CHARTER") != std::string::npos, c.searchable) << sent[0];
      EXPECT_EQ(rows("SELECT \"NAME\" FROM \"PROJECT\" WHERE \"PROJECT_ID\" = 1"), name);
    }
  }
  dbc->setDelegate(nil);
  KSRelease(recorded->_performed);
  recorded->_performed = nil;
}

using SaveChecksOnRealDatabases = RealDatabaseSaveTest;

// Changes to the read-only Country, and to the read-only column of an
// office, fail the save with their messages before any statement is sent.
TEST_P(SaveChecksOnRealDatabases, ReadOnlyMessagesBeforeAnySQL) {
  struct Case {
    const char* what;
    std::function<id(OVEditingContext*)> change;  // answers the object changed
    const char* message;                          // after the object's address
  };
  auto country = [this](OVEditingContext* context, const char* code) {
    return fetch(context, fetchOf("Country", (std::string("code = '") + code + "'").c_str()))->objectAtIndex(0);
  };
  const Case cases[] = {
      {"insert",
       [this](OVEditingContext* context) {
         id made = insert("Country", context);
         set(made, "code", "DK");
         set(made, "name", "Denmark");
         return made;
       },
       "illegal attempt to insert object:0x@ that corresponds to read-only entity:Country"},
      {"delete",
       [&](OVEditingContext* context) {
         id fetched = country(context, "FI");
         context->deleteObject(fetched);
         return fetched;
       },
       "illegal attempt to delete object:0x@ that corresponds to read-only entity:Country"},
      {"update",
       [&](OVEditingContext* context) {
         id fetched = country(context, "NO");
         set(fetched, "name", "Noreg");
         return fetched;
       },
       "illegal attempt to update '\\(name\\)' keys on object:0x@ that corresponds to read-only entity:Country\n"},
      {"read-only attribute",
       [this](OVEditingContext* context) {
         id office = fetch(context, fetchOf("Office", "officeID = 1"))->objectAtIndex(0);
         set(office, "opened", "2001");
         return office;
       },
       "illegal attempt to update read-only 'opened' key on object:0x@ that of entity:Office\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVEditingContext* context = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc)->autorelease();
    id changed = c.change(context);
    clearStatements();

    Raised raised = raisedBy([&] { context->saveChanges(); });

    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    std::smatch found;
    std::string pattern = std::regex_replace(c.message, std::regex("@"), "([0-9a-f]+)");
    ASSERT_TRUE(std::regex_match(raised.reason, found,
                                 std::regex("[A-Za-z_:]+: OVDatabaseContext 0x[0-9a-f]+ -- " + pattern)))
        << raised.reason;
    // The object's address, whole or its low 32 bits.
    uintptr_t named = std::stoull(found[1].str(), nullptr, 16), address = reinterpret_cast<uintptr_t>(changed);
    EXPECT_TRUE(named == address || named == (address & 0xffffffffu)) << raised.reason;
    EXPECT_EQ(statements(), Strings{});
  }
  EXPECT_EQ(rows("SELECT \"CODE\", \"NAME\" FROM \"COUNTRY\" ORDER BY \"CODE\""), "FI|Finland;NO|Norway;SE|Sweden");
  EXPECT_EQ(rows("SELECT \"OPENED\" FROM \"OFFICE\" WHERE \"OFFICE_ID\" = 1"), "1999");
}

const auto kSources = testing::Values(Source::SQLite, Source::PostgreSQL);
INSTANTIATE_TEST_SUITE_P(Sources, SaveOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, SaveLockingOnRealDatabases, kSources, odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, SaveChecksOnRealDatabases, kSources, odbctest::sourceName);

}  // namespace

}  // namespace database_save_odbc_test
