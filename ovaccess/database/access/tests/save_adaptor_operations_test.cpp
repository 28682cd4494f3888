// Tests of the adaptor operations a database context builds for the rows of
// a save: the new row converted as a fetch would answer it, one operation
// per table written (flattened attributes along optional paths only when
// they hold a value), a lock before an update or delete whose locking
// values the adaptor cannot compare, the row qualifier (key first, then
// locking values, the null object compared like any value), the insert and
// delete procedures, and the read-only and missing-key refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/access/tests/fetch_fixtures.h"
#include "ovaccess/database/access/tests/save_operations_fixtures.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace save_adaptor_operations_test {

// An adaptor that converts fetched strings in its own class, with no delegate.
struct UpperCasingAdaptor : SaveOpsAdaptor {
  KS_CLASS_FACE(UpperCasingAdaptor)
};

namespace {

id upperCased(UpperCasingAdaptor*, SEL, KSString* value, OVAttribute*) { return value->uppercaseString(); }

}  // namespace

KS_CLASS_DEFINITION(UpperCasingAdaptor, SaveOpsAdaptor);
KS_REGISTER_CLASS(UpperCasingAdaptor, {ks::method<upperCased>("fetchedValueForStringValue:attribute:")}, {}, {});

// A context class that each case of the held-row test gives one step of
// its own (by a method list added for the case), and delegates that hear
// the adaptor operations before they run.
struct RowStepContext : OVDatabaseContext {
  KS_CLASS_FACE(RowStepContext)
};
struct RowOrderHearingDelegate : KSObject {
  KS_CLASS_FACE(RowOrderHearingDelegate)
};
struct RowPerformHearingDelegate : KSObject {
  KS_CLASS_FACE(RowPerformHearingDelegate)
};

// A database operation class that hears each adaptor operation added to it.
struct HeardAddOperation : OVDatabaseOperation {
  KS_CLASS_FACE(HeardAddOperation)
};

namespace {

// How often a replaced or overriding method was sent, and the methods the
// replacements pass on to.
int heardSends = 0;
IMP ownAdd = nullptr, ownRetain = nullptr;

void addHeardBySubclass(OVDatabaseOperation* self, SEL cmd, OVAdaptorOperation* op) {
  heardSends++;
  ks::sendSuper<void>(&HeardAddOperation::_obrt_class, self, cmd, op);
}
void addHeardByCategory(OVDatabaseOperation* self, SEL cmd, OVAdaptorOperation* op) {
  heardSends++;
  reinterpret_cast<void (*)(OVDatabaseOperation*, SEL, OVAdaptorOperation*)>(ownAdd)(self, cmd, op);
}
id retainHeardByCategory(OVAdaptorOperation* self, SEL cmd) {
  heardSends++;
  return reinterpret_cast<id (*)(OVAdaptorOperation*, SEL)>(ownRetain)(self, cmd);
}

KSArray* orderHeard(RowOrderHearingDelegate*, SEL, OVDatabaseContext* context, KSArray*) {
  return context->orderAdaptorOperations();
}
KSArray* performHeard(RowPerformHearingDelegate*, SEL, OVDatabaseContext*, KSArray* ops, OVAdaptorChannel*) {
  return ops;
}

}  // namespace

KS_CLASS_DEFINITION(HeardAddOperation, OVDatabaseOperation);
KS_REGISTER_CLASS(HeardAddOperation, {ks::method<addHeardBySubclass>("addAdaptorOperation:")}, {}, {});
KS_CLASS_DEFINITION(RowStepContext, OVDatabaseContext);
KS_REGISTER_CLASS(RowStepContext, {}, {}, {});
KS_CLASS_DEFINITION(RowOrderHearingDelegate, KSObject);
KS_REGISTER_CLASS(RowOrderHearingDelegate,
                  {ks::method<orderHeard>("databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:")}, {},
                  {});
KS_CLASS_DEFINITION(RowPerformHearingDelegate, KSObject);
KS_REGISTER_CLASS(RowPerformHearingDelegate,
                  {ks::method<performHeard>("databaseContext:willPerformAdaptorOperations:adaptorChannel:")}, {}, {});

namespace {

using fetchtest::row;
using fetchtest::s;
using saveops::SaveOpsTest;

const OVDatabaseOperator kInsert = OVDatabaseInsertOperator;
const OVDatabaseOperator kUpdate = OVDatabaseUpdateOperator;
const OVDatabaseOperator kDelete = OVDatabaseDeleteOperator;

const char* kCustomer =
    "{id = 1; name = Ann; code = ABC; photo = p1; version = 3; addressId = 7; homeId = 8; street = Oak;"
    " homeStreet = Main;}";

// The row of kCustomer with the given entries replaced or added.
std::string customerWith(const std::string& entries) {
  std::string base = kCustomer;
  return base.substr(0, base.size() - 1) + " " + entries + "}";
}

class AdaptorOperationsTest : public SaveOpsTest {
 protected:
  // The adaptor operations built for op, described.
  std::string build(OVDatabaseOperation* op) {
    dbc->createAdaptorOperationsForDatabaseOperation(op);
    return describeOperations(op->adaptorOperations());
  }
  KSArray* attributes(const char* entityName, std::initializer_list<const char*> names) {
    KSMutableArray* list = KSMutableArray::class_()->array();
    for (const char* name : names) list->addObject(entity(entityName)->anyAttributeNamed(s(name)));
    return list;
  }
  // The name of the hidden key attribute Customer saves along path.
  std::string hiddenKeyAlong(const char* path) {
    KSArray* toSave = entity("Customer")->_attributesToSave_();
    for (uint32_t i = 0; i < toSave->count(); ++i) {
      OVAttribute* a = ks::as<OVAttribute>(toSave->objectAtIndex(i));
      if (a->isFlattened() && text(a->relationshipPath()) == path && text(a->name()).rfind("NeededByOVF", 0) == 0)
        return text(a->name());
    }
    return "none";
  }
};

TEST_F(AdaptorOperationsTest, NewRowTakesTheValuesAFetchWouldAnswer) {
  KSDictionary* snapshot = row("{id = 1; code = abc; name = Ann;}");
  struct Case {
    const char* name;
    id code;              // the new row's value
    std::string expected;  // the value afterwards
  } cases[] = {
      {"converted", s("xyz"), "XYZ"},
      {"converted to nil becomes the null object", s("none"), describe(OVNull::class_()->null())},
      {"the snapshot's very object is left alone", snapshot->objectForKey(s("code")), "abc"},
      {"a value the conversion keeps", s("XY"), "XY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabaseOperation* op = operation("Customer", kUpdate, nullptr, nullptr);
    op->setDBSnapshot(snapshot);
    KSMutableDictionary* newRow = row("{id = 1; name = Ann;}")->mutableCopy()->autorelease();
    newRow->setObject_forKey(c.code, s("code"));
    op->setNewRow(newRow);
    dbc->processSnapshotForDatabaseOperation(op);
    EXPECT_EQ(describe(op->newRow()->objectForKey(s("code"))), c.expected);
    EXPECT_EQ(text(ks::as<KSString>(op->newRow()->objectForKey(s("name")))), "Ann");
  }
}

// Whoever converts fetched values, the adaptor's delegate or its class, is
// still asked when its answers may differ from the value, within a save
// (whose state remembers the adaptor's class) or outside one.
TEST_F(AdaptorOperationsTest, NewRowConvertedByWhoeverConverts) {
  OVAdaptor* adaptor = dbc->database()->adaptor();
  struct Case {
    const char* name;
    Class adaptorClass;
    bool delegate;
    const char* expected;
  } cases[] = {
      {"the adaptor's stock hooks keep the value", SaveOpsAdaptor::class_(), false, "xyz"},
      {"a class that converts strings converts it", UpperCasingAdaptor::class_(), false, "XYZ"},
      {"a delegate that converts converts it", SaveOpsAdaptor::class_(), true, "XYZ"},
  };
  for (const Case& c : cases) {
    for (bool inSave : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inSave ? ", during a save" : ""));
      Class kept = adaptor->isa;
      adaptor->isa = c.adaptorClass;
      adaptor->setDelegate(c.delegate ? converter : nil);
      if (inSave) ovdbc::makeSaveFacts(dbc);
      OVDatabaseOperation* op = operation("Customer", kInsert, nullptr, "{id = 1; code = xyz;}");
      dbc->processSnapshotForDatabaseOperation(op);
      ovdbc::dropSaveFacts(dbc);
      adaptor->isa = kept;
      adaptor->setDelegate(converter);
      EXPECT_EQ(text(ks::as<KSString>(op->newRow()->objectForKey(s("code")))), c.expected);
    }
  }
}

TEST_F(AdaptorOperationsTest, OperationsOfOneRow) {
  std::string address = hiddenKeyAlong("address"), home = hiddenKeyAlong("home");
  ASSERT_NE(address, "none");
  ASSERT_NE(home, "none");
  const std::string lockCustomer = "lock Customer where ((id = 1) and (version = 3)) attributes (photo)";
  const std::string whereCustomer = " where ((id = 1) and (version = 3))";
  // The address table's row: its key, then the flattened locking value.
  const std::string whereAddress = " where ((" + address + " = 7) and (street = 'Oak'))";
  const std::string newCustomer = "{id = 2; name = Cy; code = X; photo = p2; version = 1; addressId = 5; homeId = 6;";
  struct Case {
    const char* name;
    const char* entity;
    OVDatabaseOperator kind;
    std::string snapshot, newRow;  // empty: none; a new row only: the snapshot is empty
    std::string expected;
    bool lockSharesQualifier = false;  // the lock and the statement after it select with one qualifier
  } cases[] = {
      {"an update locks the value the adaptor cannot compare, then updates with the same qualifier; the unchanged "
       "flattened table with a locking value is locked", "Customer",
       kUpdate, kCustomer, customerWith("name = Bob;"),
       lockCustomer + "\nupdate Customer values {name = Bob}" + whereCustomer + "\nlock Customer" + whereAddress +
           " attributes (" + address + ")",
       true},
      {"an update that the conversion undoes sends nothing, locking values or not", "Customer", kUpdate, kCustomer,
       customerWith("code = abc;"), ""},
      {"a flattened change updates its table by the hidden key and its locking value; the root row is locked",
       "Customer", kUpdate,
       kCustomer, customerWith("street = Elm;"),
       lockCustomer + "\nupdate Customer values {street = Elm}" + whereAddress},
      {"an insert with a null along the optional path writes nothing there", "Customer", kInsert, "",
       newCustomer + " street = NULL; homeStreet = Home;}",
       "insert Customer values {addressId = 5; code = X; homeId = 6; id = 2; name = Cy; photo = p2; version = 1}"
       "\ninsert Customer values {" + home + " = 6; homeStreet = Home}"},
      {"an insert with a value along the optional path writes it", "Customer", kInsert, "",
       newCustomer + " street = Elm; homeStreet = Home;}",
       "insert Customer values {addressId = 5; code = X; homeId = 6; id = 2; name = Cy; photo = p2; version = 1}"
       "\ninsert Customer values {" + address + " = 5; street = Elm}"
       "\ninsert Customer values {" + home + " = 6; homeStreet = Home}"},
      {"the mandatory path is written even when null", "Customer", kInsert, "",
       newCustomer + " street = NULL; homeStreet = NULL;}",
       "insert Customer values {addressId = 5; code = X; homeId = 6; id = 2; name = Cy; photo = p2; version = 1}"
       "\ninsert Customer values {" + home + " = 6; homeStreet = <null>}"},
      {"a delete locks, then deletes by key and locking values", "Customer", kDelete, kCustomer, "",
       lockCustomer + "\ndelete Customer" + whereCustomer + "\ndelete Customer" + whereAddress +
           "\ndelete Customer where (" + home + " = 8)",
       true},
      {"without locking attributes an update is one statement", "Purchase", kUpdate,
       "{id = 4; customerId = 1; note = a;}", "{id = 4; customerId = 1; note = b;}",
       "update Purchase values {note = b} where (id = 4)"},
      {"an unchanged row of an entity without locking sends nothing", "Purchase", kUpdate,
       "{id = 4; customerId = 1; note = a;}", "{id = 4; customerId = 1; note = a;}", ""},
      {"a delete without locking attributes", "Purchase", kDelete, "{id = 4; customerId = 1; note = a;}", "",
       "delete Purchase where (id = 4)"},
      {"the insert procedure takes the values", "Ledger", kInsert, "", "{id = 3; amount = 5;}",
       "procedure Ledger values {amount = 5; id = 3} procedure addLedger"},
      {"the delete procedure takes the snapshot", "Ledger", kDelete, "{id = 3; amount = 5;}", "",
       "procedure Ledger values {amount = 5; id = 3} procedure dropLedger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabaseOperation* op = operation(c.entity, c.kind, c.snapshot.empty() ? nullptr : c.snapshot.c_str(),
                                        c.newRow.empty() ? nullptr : c.newRow.c_str());
    EXPECT_EQ(build(op), c.expected);
    KSArray* made = op->adaptorOperations();
    for (uint32_t i = 0, n = made ? made->count() : 0; i < n; ++i) {
      auto* made_i = ks::as<OVAdaptorOperation>(made->objectAtIndex(i));
      EXPECT_EQ(made_i->entity(), entity(c.entity));
      // A lock reads the row back and compares it with the snapshot.
      if (made_i->adaptorOperator() == OVAdaptorLockOperator) {
        EXPECT_EQ(made_i->changedValues(), op->dbSnapshot());
      }
    }
    if (c.lockSharesQualifier) {
      ASSERT_GE(made->count(), 2u);
      EXPECT_EQ(ks::as<OVAdaptorOperation>(made->objectAtIndex(0))->qualifier(),
                ks::as<OVAdaptorOperation>(made->objectAtIndex(1))->qualifier());
    }
  }
}

// The parts of a row qualifier in order, "key=value" each, the null object
// written NULL; "nil" for no qualifier.
std::string partsOf(OVQualifier* q) {
  if (!q) return "nil";
  KSArray* parts = ks::rootFace(q)->isKindOfClass(OVAndQualifier::class_())
                       ? ks::as<OVAndQualifier>(q)->qualifiers()
                       : KSArray::class_()->arrayWithObject(q);
  std::string out;
  for (uint32_t i = 0; i < parts->count(); ++i) {
    auto* part = ks::as<OVKeyValueQualifier>(parts->objectAtIndex(i));
    EXPECT_EQ(part->selector(), ks::sel<"isEqualTo:">());
    id value = part->value();
    out += (i ? ", " : "") + text(part->key()) + "=" +
           (value == ks::toId(OVNull::class_()->null()) ? std::string("NULL") : describe(value));
  }
  return out;
}

TEST_F(AdaptorOperationsTest, RowQualifier) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> locking, keys;
    const char* snapshot;
    std::string expected;
  } cases[] = {
      {"key first, then locking values, leaving out what cannot be compared", {"version", "photo"}, {"id"},
       "{id = 1; version = 3; photo = p;}", "id=1, version=3"},
      {"the null object is compared like any value", {"version"}, {"id"}, "{id = 1; version = NULL;}",
       "id=1, version=NULL"},
      {"a value missing from the snapshot is left out", {"version"}, {"id"}, "{id = 1;}", "id=1"},
      {"a key that also locks appears once", {"id", "version"}, {"id"}, "{id = 1; version = 3;}", "id=1, version=3"},
      {"each list is walked from its end", {"name", "version"}, {"id"}, "{id = 1; name = Ann; version = 3;}",
       "id=1, version=3, name=Ann"},
      {"nothing to compare", {"photo"}, {}, "{photo = p;}", "nil"},
      {"a key is compared even where the adaptor could not compare its type", {"version"}, {"photo"},
       "{photo = p; version = 3;}", "photo=p, version=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVQualifier* q = dbc->qualifierForLockingAttributes_primaryKeyAttributes_entity_snapshot(
        attributes("Customer", c.locking), attributes("Customer", c.keys), entity("Customer"), row(c.snapshot));
    EXPECT_EQ(partsOf(q), c.expected);
  }
  // One comparison is the qualifier itself, not an and of one.
  OVQualifier* single = dbc->qualifierForLockingAttributes_primaryKeyAttributes_entity_snapshot(
      nullptr, attributes("Customer", {"id"}), entity("Customer"), row("{id = 1;}"));
  EXPECT_TRUE(ks::rootFace(single)->isKindOfClass(OVKeyValueQualifier::class_()));
}

TEST_F(AdaptorOperationsTest, KeyAndLockingAttributesOfATable) {
  std::string address = hiddenKeyAlong("address");
  KSArray* root = attributes("Customer", {"name", "id", "photo"});
  KSArray* flattened = attributes("Customer", {"street", address.c_str()});
  auto names = [](KSArray* list) {
    std::string joined;
    for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i)
      joined += (i ? "," : "") + text(ks::as<OVAttribute>(list->objectAtIndex(i))->name());
    return list ? joined : std::string("nil");
  };
  OVEntity* customer = entity("Customer");
  EXPECT_EQ(names(dbc->primaryKeyAttributesForAttributes_entity(root, customer)), "id");
  EXPECT_EQ(names(dbc->primaryKeyAttributesForAttributes_entity(flattened, customer)), address);
  EXPECT_EQ(names(dbc->lockingAttributesForAttributes_entity(root, customer)), "version,photo");
  EXPECT_EQ(names(dbc->lockingAttributesForAttributes_entity(flattened, customer)), "street");
  EXPECT_EQ(names(dbc->lockingAttributesForAttributes_entity(attributes("Customer", {"homeStreet"}), customer)), "nil");
  EXPECT_EQ(names(dbc->lockingNonQualifiableAttributes(root)), "photo");
  EXPECT_EQ(names(dbc->lockingNonQualifiableAttributes(attributes("Customer", {"version", "name"}))), "nil");

  Raised raised = raisedBy([&] {
    dbc->primaryKeyAttributesForAttributes_entity(attributes("Loose", {"name"}), entity("Loose"));
  });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason,
            "primaryKeyAttributesForAttributes:entity:: OVDatabaseContext Entity named: Loose has no primary key "
            "specified");
}

TEST_F(AdaptorOperationsTest, ValuesToWrite) {
  OVEntity* tag = entity("Tag");
  KSArray* all = attributes("Tag", {"id", "name", "created"});
  EXPECT_EQ(describe(dbc->valuesToWriteForAttributes_entity_changedValues(all, tag, row("{name = b; created = x;}"))),
            describe(row("{name = b;}")));
  EXPECT_EQ(dbc->valuesToWriteForAttributes_entity_changedValues(all, tag, row("{created = x;}")), nullptr);
  EXPECT_EQ(dbc->valuesToWriteForAttributes_entity_changedValues(attributes("Archive", {"id", "name"}),
                                                                 entity("Archive"), row("{id = 1; name = a;}")),
            nullptr);
}

// During a save an insert's values may be taken from its new row whole;
// they are still the entries and the order (the statement's columns) that
// gathering them one by one gives.
TEST_F(AdaptorOperationsTest, ValuesToWriteOfAWholeRowDuringASave) {
  OVEntity* purchase = entity("Purchase");
  purchase->_attributesToSave_();
  // The keys and values in the order the dictionary enumerates them.
  auto listed = [](KSDictionary* values) {
    if (!values) return std::string("none");
    KSArray* keys = values->allKeys();
    std::string line;
    for (uint32_t i = 0; i < keys->count(); ++i) {
      KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
      line += text(key) + "=" + describe(values->objectForKey(key)) + " ";
    }
    return line;
  };
  struct Case {
    const char* name;
    std::vector<int> order;  // indexes into the group's attributes, in the order the row is filled; -1: no attribute's
  } cases[] = {
      {"filled in the group's order", {0, 1, 2}},
      {"filled in another order", {2, 0, 1}},
      {"one entry more, put first", {-1, 0, 1, 2}},
      {"one entry less", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovdbc::makeSaveFacts(dbc);
    // The save's own list of the table's attributes, kept past the save.
    KSArray* group = ovdbc::saveFacts(dbc)->factsFor(purchase)->groups().front().attributes;
    KSAutorelease(KSRetain(group));
    ASSERT_EQ(group->count(), 3u);
    KSMutableDictionary* newRow = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
    for (int i : c.order) {
      // The row's keys are the very names, as a save's rows have them.
      KSString* key = i < 0 ? s("extra") : ks::as<OVAttribute>(group->objectAtIndex(i))->name();
      newRow->setObject_forKey(KSString::class_()->stringWithFormat(s("value of %@"), key), key);
    }
    std::string duringSave = listed(dbc->valuesToWriteForAttributes_entity_changedValues(group, purchase, newRow));
    ovdbc::dropSaveFacts(dbc);
    std::string oneByOne = listed(dbc->valuesToWriteForAttributes_entity_changedValues(group, purchase, newRow));
    EXPECT_EQ(duringSave, oneByOne);
    EXPECT_EQ(oneByOne.find("extra"), std::string::npos);
  }
}

namespace rowsteps {

// Steps of RowStepContext that only pass to OVDatabaseContext's, as an
// override that then changes the row would begin.
Class stepsClass() { return reinterpret_cast<Class>(&RowStepContext::_obrt_class); }
void create(OVDatabaseContext* self, SEL cmd, OVDatabaseOperation* op) { ks::sendSuper<void>(stepsClass(), self, cmd, op); }
void createFor(OVDatabaseContext* self, SEL cmd, OVDatabaseOperation* op, KSArray* attributes) {
  ks::sendSuper<void>(stepsClass(), self, cmd, op, attributes);
}
KSDictionary* values(OVDatabaseContext* self, SEL cmd, KSArray* attributes, OVEntity* entity, KSDictionary* changed) {
  return ks::sendSuper<KSDictionary*>(stepsClass(), self, cmd, attributes, entity, changed);
}
void verify(OVDatabaseContext* self, SEL cmd, OVDatabaseOperation* op) { ks::sendSuper<void>(stepsClass(), self, cmd, op); }
KSArray* order(OVDatabaseContext* self, SEL cmd) { return ks::sendSuper<KSArray*>(stepsClass(), self, cmd); }
void perform(OVDatabaseContext* self, SEL cmd) { ks::sendSuper<void>(stepsClass(), self, cmd); }

// A replacement of OVDatabaseContext's own valuesToWrite, as a category
// would put it: the values it answers carry its mark.
KSDictionary* markedValues(OVDatabaseContext*, SEL, KSArray*, OVEntity*, KSDictionary* changed) {
  KSMutableDictionary* marked = changed->mutableCopy()->autorelease();
  marked->setObject_forKey(s("marked"), s("note"));
  return marked;
}

}  // namespace rowsteps

// During a save an insert's operation may hold the new row itself as the
// values to write. It does only while nothing can tell: a subclass that
// overrides a step from making the operations to performing them (and so
// may change the row after ours), a replaced valuesToWrite, or a delegate
// handed the operations before they run each keep the values a row of
// their own, which a later change of the new row does not reach.
TEST_F(AdaptorOperationsTest, InsertHoldsItsNewRowOnlyWhileNothingCanTell) {
  // Made once: the runtime keeps pointing at a list it was given.
  static obrt_method_list* create =
      ks::makeMethodList({ks::method<rowsteps::create>("createAdaptorOperationsForDatabaseOperation:")});
  static obrt_method_list* createFor =
      ks::makeMethodList({ks::method<rowsteps::createFor>("createAdaptorOperationsForDatabaseOperation:attributes:")});
  static obrt_method_list* values =
      ks::makeMethodList({ks::method<rowsteps::values>("valuesToWriteForAttributes:entity:changedValues:")});
  static obrt_method_list* verify =
      ks::makeMethodList({ks::method<rowsteps::verify>("_verifyNoChangesToReadonlyEntity:")});
  static obrt_method_list* order = ks::makeMethodList({ks::method<rowsteps::order>("orderAdaptorOperations")});
  static obrt_method_list* perform = ks::makeMethodList({ks::method<rowsteps::perform>("performChanges")});
  static obrt_method_list* marked =
      ks::makeMethodList({ks::method<rowsteps::markedValues>("valuesToWriteForAttributes:entity:changedValues:")});
  OVEntity* purchase = entity("Purchase");
  purchase->_attributesToSave_();
  struct Case {
    const char* name;
    Class cls;                   // the list goes to this class, and the context becomes one when it is RowStepContext
    obrt_method_list* methods;   // nullptr: none
    Class delegateClass;         // nullptr: no delegate
    const char* note;            // the values' note after the new row's changed
  } cases[] = {
      {"nothing overridden: the row is held", nullptr, nullptr, nullptr, "changed"},
      {"creating the operations of a row", RowStepContext::class_(), create, nullptr, "n1"},
      {"creating those of a table", RowStepContext::class_(), createFor, nullptr, "n1"},
      {"the values to write", RowStepContext::class_(), values, nullptr, "n1"},
      {"the read-only check of the next row", RowStepContext::class_(), verify, nullptr, "n1"},
      {"the ordering", RowStepContext::class_(), order, nullptr, "n1"},
      {"performing", RowStepContext::class_(), perform, nullptr, "n1"},
      {"the context's own values to write replaced", OVDatabaseContext::class_(), marked, nullptr, "marked"},
      {"a delegate ordering the operations", nullptr, nullptr, RowOrderHearingDelegate::class_(), "n1"},
      {"a delegate handed them before they run", nullptr, nullptr, RowPerformHearingDelegate::class_(), "n1"},
  };
  // The row as a save makes it: the table's names as keys, put in in the
  // group's order, so that it enumerates as the values to write would.
  ovdbc::makeSaveFacts(dbc);
  KSArray* group = ovdbc::saveFacts(dbc)->factsFor(purchase)->groups().front().attributes;
  ASSERT_EQ(group->count(), 3u);
  KSDictionary* given = row("{id = 7; customerId = 3; note = n1;}");
  id names[3], entries[3];
  for (uint32_t i = 0; i < 3; ++i) {
    names[i] = ks::as<OVAttribute>(group->objectAtIndex(i))->name();
    entries[i] = given->objectForKey(names[i]);
    ASSERT_NE(entries[i], nullptr);
  }
  ovdbc::dropSaveFacts(dbc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Class kept = dbc->isa;
    if (c.cls == RowStepContext::class_()) dbc->isa = c.cls;
    if (c.methods) class_addMethods(c.cls, c.methods);
    id delegate = c.delegateClass ? ks::asClass<KSObject>(c.delegateClass)->alloc()->init()->autorelease() : nil;
    dbc->setDelegate(delegate);
    ovdbc::makeSaveFacts(dbc);
    OVDatabaseOperation* op = operation("Purchase", kInsert, nullptr, "{id = 7; customerId = 3; note = n1;}");
    op->setNewRow(
        KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(entries, names, 3)->autorelease());
    dbc->createAdaptorOperationsForDatabaseOperation(op);
    op->newRow()->setObject_forKey(s("changed"), s("note"));
    KSArray* made = op->adaptorOperations();
    EXPECT_EQ(made ? made->count() : 0u, 1u);
    KSDictionary* written = made ? ks::as<OVAdaptorOperation>(made->objectAtIndex(0))->changedValues() : nullptr;
    EXPECT_EQ(written ? describe(written->objectForKey(s("note"))) : "no insert", c.note);
    EXPECT_EQ(written ? describe(written->objectForKey(s("id"))) : "no insert", "7");
    ovdbc::dropSaveFacts(dbc);
    dbc->setDelegate(nil);
    if (c.methods) class_removeMethods(c.cls, c.methods);
    dbc->isa = kept;
  }
}

// A row's first adaptor operation may go to its database operation with
// the reference its maker holds, rather than retained there and released
// by the maker. Whoever overrides adding it, or an adaptor operation's
// retain, still hears it; either way the operation holds it once.
TEST_F(AdaptorOperationsTest, AddingAnAdaptorOperationIsHeardByWhoeverOverridesIt) {
  // Made once: the runtime keeps pointing at a list it was given.
  static obrt_method_list* add = ks::makeMethodList({ks::method<addHeardByCategory>("addAdaptorOperation:")});
  static obrt_method_list* retain = ks::makeMethodList({ks::method<retainHeardByCategory>("retain")});
  ownAdd = class_lookupMethod(OVDatabaseOperation::class_(), ks::sel<"addAdaptorOperation:">());
  ownRetain = class_lookupMethod(OVAdaptorOperation::class_(), ks::sel<"retain">());
  struct Case {
    const char* name;
    Class operationClass;  // the database operation's class
    Class replacedIn;      // the class the list goes to; nullptr: none
    obrt_method_list* methods;
    int heard;
  } cases[] = {
      {"nothing overridden", OVDatabaseOperation::class_(), nullptr, nullptr, 0},
      {"a subclass adding", HeardAddOperation::class_(), nullptr, nullptr, 1},
      {"a category adding", OVDatabaseOperation::class_(), OVDatabaseOperation::class_(), add, 1},
      {"a category retaining adaptor operations", OVDatabaseOperation::class_(), OVAdaptorOperation::class_(), retain, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabaseOperation* op = operation("Purchase", kInsert, nullptr, "{id = 7; customerId = 3; note = n1;}");
    op->isa = c.operationClass;
    heardSends = 0;
    if (c.methods) class_addMethods(c.replacedIn, c.methods);
    dbc->createAdaptorOperationsForDatabaseOperation(op);
    if (c.methods) class_removeMethods(c.replacedIn, c.methods);
    EXPECT_EQ(heardSends, c.heard);
    KSArray* made = op->adaptorOperations();
    op->isa = OVDatabaseOperation::class_();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->count(), 1u);
    auto* insert = ks::as<OVAdaptorOperation>(made->objectAtIndex(0));
    EXPECT_EQ(insert->adaptorOperator(), OVAdaptorInsertOperator);
    EXPECT_EQ(ks::rootFace(insert)->retainCount(), 1u);  // the list's reference alone
  }
}

TEST_F(AdaptorOperationsTest, ReadOnlyRefusals) {
  struct Case {
    const char* name;
    const char* entity;
    OVDatabaseOperator kind;
    const char* snapshot;
    const char* newRow;
    const char* message;  // after the "<selector>: <class> 0x<context>" head; nullptr: nothing raised
  } cases[] = {
      {"insert into a read-only entity", "Archive", kInsert, nullptr, "{id = 1; name = a;}",
       " -- illegal attempt to insert object:0x%x that corresponds to read-only entity:Archive"},
      {"delete from a read-only entity", "Archive", kDelete, "{id = 1; name = a;}", nullptr,
       " -- illegal attempt to delete object:0x%x that corresponds to read-only entity:Archive"},
      {"update of a read-only entity", "Archive", kUpdate, "{id = 1; name = a;}", "{id = 1; name = b;}",
       " -- illegal attempt to update '(name)' keys on object:0x%x that corresponds to read-only entity:Archive\n"},
      {"an unchanged row of a read-only entity passes", "Archive", kUpdate, "{id = 1; name = a;}",
       "{id = 1; name = a;}", nullptr},
      {"update of a read-only attribute", "Tag", kUpdate, "{id = 1; name = a; created = x;}",
       "{id = 1; name = a; created = y;}",
       " -- illegal attempt to update read-only 'created' key on object:0x%x that of entity:Tag\n"},
      {"other attributes of that entity may change", "Tag", kUpdate, "{id = 1; name = a; created = x;}",
       "{id = 1; name = b; created = x;}", nullptr},
      {"its rows may be inserted", "Tag", kInsert, nullptr, "{id = 1; name = a; created = x;}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVDatabaseOperation* op = operation(c.entity, c.kind, c.snapshot, c.newRow);
    Raised raised = raisedBy([&] { dbc->_verifyNoChangesToReadonlyEntity(op); });
    if (!c.message) {
      EXPECT_EQ(raised.name, "");
      continue;
    }
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    std::string head = text(KSString::class_()->stringWithFormat(s("_verifyNoChangesToReadonlyEntity:: OVDatabaseContext 0x%x"), dbc));
    std::string tail = text(KSString::class_()->stringWithFormat(s(c.message), op->object()));
    EXPECT_EQ(raised.reason, head + tail);
  }
}

}  // namespace

}  // namespace save_adaptor_operations_test
