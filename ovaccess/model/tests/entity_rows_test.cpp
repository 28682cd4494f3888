// Tests of an entity's rows and identities: global IDs from rows (plain, in
// a hierarchy, with and without the model group's delegate), primary-key
// dictionaries, the qualifiers that select one row, the assigned-key test,
// the slot limit of global IDs, the class of objects and their memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeySubclassGlobalID.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "rows_fixtures.h"

namespace entity_rows_test {

using rowstest::entityFrom;
using rowstest::keyedEntity;
using rowstest::num;
using rowstest::rowOf;
using rowstest::s;

// ---- Test classes: records of two sizes, one whose initializer answers
// another object, and delegates of the model group.

struct RowsSmallRecord : KSObject {
  KS_CLASS_FACE(RowsSmallRecord)
  id _gid;
};
struct RowsBigRecord : RowsSmallRecord {
  KS_CLASS_FACE(RowsBigRecord)
  id _spare[6];
  id _last;  // written by the initializer: the memory must reach it
};
struct RowsSwappingRecord : KSObject {
  KS_CLASS_FACE(RowsSwappingRecord)
};

namespace {

id smallInit(RowsSmallRecord* self, SEL, id, id, id gid) {
  self->_gid = gid;
  return self;
}
id bigInit(RowsBigRecord* self, SEL, id, id, id gid) {
  self->_gid = gid;
  self->_last = gid;
  return self;
}
id swappingInit(RowsSwappingRecord*, SEL, id, id, id) { return OVNull::class_()->null(); }

}  // namespace

KS_CLASS_DEFINITION(RowsSmallRecord, KSObject);
KS_REGISTER_CLASS(RowsSmallRecord, {ks::method<smallInit>("initWithEditingContext:classDescription:globalID:")}, {});
KS_CLASS_DEFINITION(RowsBigRecord, RowsSmallRecord);
KS_REGISTER_CLASS(RowsBigRecord, {ks::method<bigInit>("initWithEditingContext:classDescription:globalID:")}, {});
KS_CLASS_DEFINITION(RowsSwappingRecord, KSObject);
KS_REGISTER_CLASS(RowsSwappingRecord, {ks::method<swappingInit>("initWithEditingContext:classDescription:globalID:")},
                  {});

// An entity whose objects' class description is nil, for initialising
// objects without the class descriptions of entities.
struct RowsDescribedEntity : OVEntity {
  KS_CLASS_FACE(RowsDescribedEntity)
};
namespace {
id noDescription(RowsDescribedEntity*, SEL) { return nil; }
}  // namespace
KS_CLASS_DEFINITION(RowsDescribedEntity, OVEntity);
KS_REGISTER_CLASS(RowsDescribedEntity, {ks::method<noDescription>("classDescriptionForInstances")}, {});

// What the delegates answer, set by each test.
namespace delegateAnswers {
OVEntity* subEntity = nullptr;
BOOL makesFinal = NO;
Class classForGlobalID = nullptr;
Class classForName = nullptr;
int asked = 0;
}  // namespace delegateAnswers

// Answers the form that may change the final flag, and the class questions.
struct RowsFinalFlagDelegate : KSObject {
  KS_CLASS_FACE(RowsFinalFlagDelegate)
};
// Answers only the older form, whose answer is final.
struct RowsOlderFormDelegate : KSObject {
  KS_CLASS_FACE(RowsOlderFormDelegate)
};

namespace {

OVEntity* chooseWithFlag(id, SEL, OVEntity*, KSDictionary*, BOOL* isFinal) {
  ++delegateAnswers::asked;
  if (delegateAnswers::makesFinal) *isFinal = YES;
  return delegateAnswers::subEntity;
}
OVEntity* chooseFinal(id, SEL, OVEntity*, KSDictionary*) {
  ++delegateAnswers::asked;
  return delegateAnswers::subEntity;
}
Class classForGlobalID(id, SEL, OVEntity*, id) { return delegateAnswers::classForGlobalID; }
Class classForName(id, SEL, OVEntity*, KSString*) { return delegateAnswers::classForName; }

}  // namespace

KS_CLASS_DEFINITION(RowsFinalFlagDelegate, KSObject);
KS_REGISTER_CLASS(RowsFinalFlagDelegate,
                  {
                      ks::method<chooseWithFlag>("subEntityForEntity:primaryKey:isFinal:"),
                      ks::method<classForGlobalID>("entity:classForObjectWithGlobalID:"),
                      ks::method<classForName>("entity:failedToLookupClassNamed:"),
                  },
                  {});
KS_CLASS_DEFINITION(RowsOlderFormDelegate, KSObject);
KS_REGISTER_CLASS(RowsOlderFormDelegate, {ks::method<chooseFinal>("subEntityForEntity:primaryKey:")}, {});

namespace {

// A global ID's key values, described.
std::vector<std::string> keysOf(OVKeyGlobalID* gid) {
  std::vector<std::string> keys;
  for (uint32_t i = 0, n = gid->keyCount(); i < n; ++i) keys.push_back(describe(gid->keyValues()[i]));
  return keys;
}

struct SubclassIDParts {
  std::string entity, subEntity, best;
};
SubclassIDParts partsOf(OVKeyGlobalID* gid) {
  auto* sub = ks::as<OVKeySubclassGlobalID>(gid);
  return {text(sub->_entityName), describe(sub->_subEntityName), describe(sub->_bestEntityName)};
}

}  // namespace

struct OVEntityRows : ::testing::Test {
  ks::AutoreleasePool pool;
  void TearDown() override {
    delegateAnswers::subEntity = nullptr;
    delegateAnswers::makesFinal = NO;
    delegateAnswers::classForGlobalID = nullptr;
    delegateAnswers::classForName = nullptr;
    delegateAnswers::asked = 0;
  }
};

// ---- Global IDs and primary keys

TEST_F(OVEntityRows, RowsGiveGlobalIDsAndKeysOnlyWithEveryKeyValue) {
  OVEntity* item = keyedEntity("Item", {"a", "b"}, {"note"});
  struct Case {
    const char* label;
    KSDictionary* row;
    std::vector<std::string> keys;  // empty: neither global ID nor key dictionary
  } cases[] = {
      {"both keys", rowOf({{"a", num(1)}, {"b", num(2)}, {"note", s("x")}}), {"1", "2"}},
      {"keys in another order", rowOf({{"b", num(9)}, {"a", num(8)}}), {"8", "9"}},
      {"b missing", rowOf({{"a", num(1)}, {"note", s("x")}}), {}},
      {"empty row", rowOf({}), {}},
  };
  for (const Case& c : cases) {
    OVKeyGlobalID* gid = item->globalIDForRow(c.row);
    KSDictionary* key = item->primaryKeyForRow(c.row);
    if (c.keys.empty()) {
      EXPECT_FALSE(gid) << c.label;
      EXPECT_FALSE(key) << c.label;
      continue;
    }
    ASSERT_TRUE(gid) << c.label;
    EXPECT_EQ(gid->isa, OVKeyGlobalID::class_()) << c.label;
    EXPECT_EQ(text(gid->entityName()), "Item");
    EXPECT_EQ(keysOf(gid), c.keys) << c.label;
    ASSERT_TRUE(key) << c.label;
    EXPECT_EQ(key->count(), 2u) << c.label;
    EXPECT_EQ(describe(key->objectForKey(s("a"))), c.keys[0]) << c.label;
    EXPECT_FALSE(key->objectForKey(s("note"))) << c.label;
  }
}

TEST_F(OVEntityRows, GlobalIDAndKeyDictionaryAreInverse) {
  OVEntity* item = keyedEntity("Item", {"id"}, {"name"});
  id values[] = {num(7), s("code-7"), KSNumber::class_()->numberWithLongLong(4294967296LL)};
  for (id value : values) {
    OVKeyGlobalID* gid = item->globalIDForRow(rowOf({{"id", value}, {"name", s("n")}}));
    ASSERT_TRUE(gid);
    KSDictionary* key = item->primaryKeyForGlobalID(gid);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->count(), 1u);
    EXPECT_TRUE(ks::rootFace(key->objectForKey(s("id")))->isEqual(value)) << describe(value);
    EXPECT_TRUE(ks::rootFace(item->globalIDForRow(key))->isEqual(gid)) << describe(value);
  }
  EXPECT_FALSE(item->primaryKeyForGlobalID(nil));
}

TEST_F(OVEntityRows, EntityWithoutPrimaryKeyGivesNoKeyDictionaryOrQualifier) {
  OVEntity* loose = keyedEntity("Loose", {}, {"name"});
  EXPECT_FALSE(loose->primaryKeyForRow(rowOf({{"name", s("x")}})));
  EXPECT_FALSE(loose->qualifierForPrimaryKey(rowOf({{"name", s("x")}})));
  EXPECT_FALSE(loose->isQualifierForPrimaryKey(
      ks::as<OVQualifier>(OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(
          s("name"), ks::sel<"isEqualTo:">(), s("x"))->autorelease())));
}

TEST_F(OVEntityRows, MoreThanSixteenKeyAttributesRaiseNamingTheEntity) {
  std::vector<std::string> keys;
  for (int i = 0; i < 17; ++i) keys.push_back("k" + std::to_string(i));
  std::vector<std::pair<std::string, id>> full;
  for (const std::string& k : keys) full.push_back({k, num(1)});
  OVEntity* wide = keyedEntity("Wide", keys, {});
  Raised raised = raisedBy([&] { wide->globalIDForRow(rowOf(full)); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("Wide"), std::string::npos) << raised.reason;
  // Sixteen still fit.
  keys.pop_back();
  full.pop_back();
  OVKeyGlobalID* gid = keyedEntity("Sixteen", keys, {})->globalIDForRow(rowOf(full));
  ASSERT_TRUE(gid);
  EXPECT_EQ(gid->keyCount(), 16u);
}

// Entities whose classes answer the key names their own way: reversed by
// a subclass, or read through a subclass's primaryKeyAttributes, which
// counts the times it is asked; RowsLateKeyNames is given the reversing
// method while the test runs.
struct RowsReversedKeyNames : OVEntity {
  KS_CLASS_FACE(RowsReversedKeyNames)
};
struct RowsCountedKeyAttributes : OVEntity {
  KS_CLASS_FACE(RowsCountedKeyAttributes)
};
struct RowsLateKeyNames : OVEntity {
  KS_CLASS_FACE(RowsLateKeyNames)
};
namespace {
int keyAttributesAsked = 0;
KSArray* reversedKeyNames(OVEntity* self, SEL cmd) {
  // OVEntity's own answer, for either class given the method.
  KSArray* names = ks::sendSuper<KSArray*>(&RowsReversedKeyNames::_obrt_class, self, cmd);
  return names->reverseObjectEnumerator()->allObjects();
}
KSArray* countedKeyAttributes(OVEntity* self, SEL cmd) {
  ++keyAttributesAsked;
  return ks::sendSuper<KSArray*>(&RowsCountedKeyAttributes::_obrt_class, self, cmd);
}
}  // namespace
KS_CLASS_DEFINITION(RowsReversedKeyNames, OVEntity);
KS_REGISTER_CLASS(RowsReversedKeyNames, {ks::method<reversedKeyNames>("primaryKeyAttributeNames")}, {});
KS_CLASS_DEFINITION(RowsCountedKeyAttributes, OVEntity);
KS_REGISTER_CLASS(RowsCountedKeyAttributes, {ks::method<countedKeyAttributes>("primaryKeyAttributes")}, {});
KS_CLASS_DEFINITION(RowsLateKeyNames, OVEntity);
KS_REGISTER_CLASS(RowsLateKeyNames, {}, {});

// A global ID takes its key values in the order of the names the entity's
// class answers, and asks for them the way that class does, even once
// OVEntity keeps the names it answered (asked first here), and even when
// the class is given a method of its own after its first global ID.
TEST_F(OVEntityRows, GlobalIDsFollowTheKeyNamesTheEntitysClassAnswers) {
  KSDictionary* row = rowOf({{"a", num(1)}, {"b", num(2)}, {"note", s("x")}});
  struct Case {
    const char* label;
    Class cls;
    std::vector<std::string> keys;
    bool asksKeyAttributes;  // the counting primaryKeyAttributes is run
  } cases[] = {
      {"OVEntity's own", nullptr, {"1", "2"}, false},
      {"names reversed by a subclass", RowsReversedKeyNames::class_(), {"2", "1"}, false},
      {"key attributes read by a subclass", RowsCountedKeyAttributes::class_(), {"1", "2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OVEntity* item = keyedEntity("Item", {"a", "b"}, {"note"}, c.cls);
    item->primaryKeyAttributeNames();
    keyAttributesAsked = 0;
    OVKeyGlobalID* gid = item->globalIDForRow(row);
    ASSERT_TRUE(gid);
    EXPECT_EQ(keysOf(gid), c.keys);
    EXPECT_EQ(keyAttributesAsked > 0, c.asksKeyAttributes);
  }
  OVEntity* late = keyedEntity("Late", {"a", "b"}, {}, RowsLateKeyNames::class_());
  EXPECT_EQ(keysOf(late->globalIDForRow(row)), (std::vector<std::string>{"1", "2"}));
  class_addMethods(RowsLateKeyNames::class_(),
                   ks::makeMethodList({ks::method<reversedKeyNames>("primaryKeyAttributeNames")}));
  EXPECT_EQ(keysOf(late->globalIDForRow(row)), (std::vector<std::string>{"2", "1"}));
}

// ---- Hierarchies

struct Hierarchy {
  OVEntity* root;  // Root <- Mid <- Leaf
  OVEntity* mid;
  OVEntity* leaf;
};
Hierarchy makeHierarchy(Class cls = nullptr) {
  Hierarchy h{keyedEntity("Root", {"id"}, {}, cls), keyedEntity("Mid", {"id"}, {}, cls),
              keyedEntity("Leaf", {"id"}, {}, cls)};
  h.root->addSubEntity(h.mid);
  h.mid->addSubEntity(h.leaf);
  return h;
}

TEST_F(OVEntityRows, HierarchyWithoutDelegateNamesRootBestAndFinalSubEntity) {
  Hierarchy h = makeHierarchy();
  KSDictionary* row = rowOf({{"id", num(3)}});
  struct Case {
    OVEntity* entity;
    BOOL final;
    SubclassIDParts expected;
  } cases[] = {
      {h.mid, NO, {"Root", "nil", "Mid"}},     {h.mid, YES, {"Root", "Mid", "Mid"}},
      {h.root, NO, {"Root", "nil", "Root"}},   {h.leaf, NO, {"Root", "Leaf", "Leaf"}},
      {h.leaf, YES, {"Root", "Leaf", "Leaf"}},
  };
  for (const Case& c : cases) {
    OVKeyGlobalID* gid = c.entity->globalIDForRow_isFinal(row, c.final);
    ASSERT_TRUE(gid);
    EXPECT_EQ(gid->isa, OVKeySubclassGlobalID::class_());
    SubclassIDParts got = partsOf(gid);
    std::string label = text(c.entity->name()) + (c.final ? " final" : "");
    EXPECT_EQ(got.entity, c.expected.entity) << label;
    EXPECT_EQ(got.subEntity, c.expected.subEntity) << label;
    EXPECT_EQ(got.best, c.expected.best) << label;
    EXPECT_EQ(keysOf(gid), std::vector<std::string>{"3"});
  }
}

// The hierarchy in a model of a group whose delegate is given; the group
// and model live until the test's end.
struct GroupedHierarchy {
  Hierarchy h;
  OVModel* model;
  OVModelGroup* group;
  id delegate;
  GroupedHierarchy(Class delegateClass) : h(makeHierarchy()) {
    model = ks::as<OVModel>(OVModel::class_()->alloc()->init()->autorelease());
    model->setName(s("RowsModel"));
    model->addEntity(h.root);
    model->addEntity(h.mid);
    model->addEntity(h.leaf);
    group = ks::as<OVModelGroup>(OVModelGroup::class_()->alloc()->init()->autorelease());
    group->addModel(model);
    delegate = delegateClass ? ks::rootFace(ks::send<id>(ks::classAsObject(delegateClass), ks::sel<"new">()))->autorelease()
                             : nil;
    group->_delegate = delegate;
  }
  ~GroupedHierarchy() {
    group->_delegate = nil;
    group->removeModel(model);
  }
};

TEST_F(OVEntityRows, GroupDelegateChoosesTheSubEntityOfARow) {
  KSDictionary* row = rowOf({{"id", num(5)}});
  struct Case {
    const char* label;
    Class delegateClass;
    const char* chosen;  // Mid, Leaf or nullptr
    BOOL makesFinal;
    SubclassIDParts expected;
  } cases[] = {
      {"flag form, no answer", RowsFinalFlagDelegate::class_(), nullptr, NO, {"Root", "nil", "Root"}},
      {"flag form, not final", RowsFinalFlagDelegate::class_(), "Mid", NO, {"Root", "nil", "Mid"}},
      {"flag form, made final", RowsFinalFlagDelegate::class_(), "Mid", YES, {"Root", "Mid", "Mid"}},
      {"flag form, final without answer", RowsFinalFlagDelegate::class_(), nullptr, YES, {"Root", "Root", "Root"}},
      {"older form", RowsOlderFormDelegate::class_(), "Mid", NO, {"Root", "Mid", "Mid"}},
      {"no delegate", nullptr, "Mid", NO, {"Root", "nil", "Root"}},
  };
  for (const Case& c : cases) {
    GroupedHierarchy g(c.delegateClass);
    delegateAnswers::subEntity = c.chosen ? g.model->entityNamed(s(c.chosen)) : nullptr;
    delegateAnswers::makesFinal = c.makesFinal;
    SubclassIDParts got = partsOf(g.h.root->globalIDForRow(row));
    EXPECT_EQ(got.entity, c.expected.entity) << c.label;
    EXPECT_EQ(got.subEntity, c.expected.subEntity) << c.label;
    EXPECT_EQ(got.best, c.expected.best) << c.label;
  }
  // A final row is not asked about.
  GroupedHierarchy g(RowsFinalFlagDelegate::class_());
  delegateAnswers::asked = 0;
  g.h.root->globalIDForRow_isFinal(row, YES);
  g.h.leaf->globalIDForRow(row);
  EXPECT_EQ(delegateAnswers::asked, 0);
}

// ---- Qualifiers for one row

OVQualifier* kv(const char* key, const char* op, id value) {
  return ks::as<OVQualifier>(OVKeyValueQualifier::class_()
                                 ->alloc()
                                 ->initWithKey_operatorSelector_value(s(key), sel_registerName(op), value)
                                 ->autorelease());
}
OVQualifier* both(OVQualifier* a, OVQualifier* b) {
  return ks::as<OVQualifier>(OVAndQualifier::class_()->alloc()->initWithQualifiers(a, b)->autorelease());
}
OVQualifier* single(OVQualifier* a) {
  return ks::as<OVQualifier>(
      OVAndQualifier::class_()->alloc()->initWithQualifierArray(KSArray::class_()->arrayWithObject(a))->autorelease());
}

TEST_F(OVEntityRows, QualifierForPrimaryKeyIsRecognised) {
  OVEntity* pair = keyedEntity("Pair", {"a", "b"}, {"note"});
  OVEntity* one = keyedEntity("One", {"id"}, {"note"});
  struct Case {
    const char* label;
    OVEntity* entity;
    OVQualifier* qualifier;
    bool expected;
  } cases[] = {
      {"a and b", pair, both(kv("a", "isEqualTo:", num(1)), kv("b", "isEqualTo:", num(2))), true},
      {"b and a", pair, both(kv("b", "isEqualTo:", num(2)), kv("a", "isEqualTo:", num(1))), true},
      {"b not equal", pair, both(kv("a", "isEqualTo:", num(1)), kv("b", "isNotEqualTo:", num(2))), false},
      {"a twice", pair, both(kv("a", "isEqualTo:", num(1)), kv("a", "isEqualTo:", num(2))), false},
      {"a and note", pair, both(kv("a", "isEqualTo:", num(1)), kv("note", "isEqualTo:", num(2))), false},
      {"a alone", pair, kv("a", "isEqualTo:", num(1)), false},
      {"one: id equal", one, kv("id", "isEqualTo:", num(1)), true},
      {"one: id with any operator", one, kv("id", "isLessThan:", num(1)), true},
      {"one: note", one, kv("note", "isEqualTo:", num(1)), false},
      {"one: and of id", one, single(kv("id", "isEqualTo:", num(1))), true},
      {"one: and of id, other operator", one, single(kv("id", "isLessThan:", num(1))), false},
  };
  for (const Case& c : cases) EXPECT_EQ(bool(c.entity->isQualifierForPrimaryKey(c.qualifier)), c.expected) << c.label;
}

TEST_F(OVEntityRows, QualifierForPrimaryKeyJoinsEqualitiesInKeyOrder) {
  OVEntity* pair = keyedEntity("Pair", {"b", "a"}, {});
  OVQualifier* q = pair->qualifierForPrimaryKey(rowOf({{"a", num(1)}, {"b", num(2)}}));
  ASSERT_TRUE(q);
  ASSERT_EQ(q->isa, OVAndQualifier::class_());
  KSArray* parts = ks::as<OVAndQualifier>(q)->qualifiers();
  ASSERT_EQ(parts->count(), 2u);
  const char* expectedKeys[] = {"b", "a"};
  const char* expectedValues[] = {"2", "1"};
  for (uint32_t i = 0; i < 2; ++i) {
    auto* part = ks::as<OVKeyValueQualifier>(parts->objectAtIndex(i));
    EXPECT_EQ(text(part->key()), expectedKeys[i]);
    EXPECT_EQ(part->selector(), ks::sel<"isEqualTo:">());
    EXPECT_EQ(describe(part->value()), expectedValues[i]);
  }
  EXPECT_TRUE(pair->isQualifierForPrimaryKey(q));
  // A missing value becomes the null object; one key gives one qualifier.
  OVQualifier* partial = pair->qualifierForDBSnapshot(rowOf({{"b", num(2)}}));
  auto* second = ks::as<OVKeyValueQualifier>(ks::as<OVAndQualifier>(partial)->qualifiers()->objectAtIndex(1));
  EXPECT_EQ(second->value(), OVNull::class_()->null());
  OVQualifier* lone = keyedEntity("One", {"id"}, {})->qualifierForPrimaryKey(rowOf({{"id", num(4)}}));
  EXPECT_EQ(lone->isa, OVKeyValueQualifier::class_());
}

// ---- Assigned keys

TEST_F(OVEntityRows, PrimaryKeyIsValidOnlyWhenEveryValueIsAssigned) {
  OVEntity* item = keyedEntity("Item", {"id"}, {});
  struct Case {
    const char* label;
    id value;
    bool valid;
  } cases[] = {
      {"zero", num(0), false},
      {"64-bit key whose low word is zero", KSNumber::class_()->numberWithLongLong(4294967296LL), true},
      {"one", num(1), true},
      {"floating zero", KSNumber::class_()->numberWithDouble(0.0), false},
      {"half", KSNumber::class_()->numberWithDouble(0.5), true},
      {"missing", nil, false},
      {"null", OVNull::class_()->null(), false},
      {"string", s("A-1"), true},
  };
  for (const Case& c : cases) {
    KSMutableDictionary* object = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
    if (c.value) object->setObject_forKey(c.value, s("id"));
    EXPECT_EQ(bool(item->isPrimaryKeyValidInObject(object)), c.valid) << c.label;
  }
  // Every key counts, and an entity without a key finds nothing missing.
  OVEntity* pair = keyedEntity("Pair", {"a", "b"}, {});
  EXPECT_FALSE(pair->isPrimaryKeyValidInObject(rowOf({{"a", num(1)}, {"b", num(0)}})));
  EXPECT_FALSE(pair->isPrimaryKeyValidInObject(rowOf({{"a", num(0)}, {"b", num(1)}})));
  EXPECT_TRUE(keyedEntity("Loose", {}, {})->isPrimaryKeyValidInObject(rowOf({})));
}

// ---- The class of objects and their memory

TEST_F(OVEntityRows, ClassOfObjectsComesFromTheNameThenTheDelegateThenGenericRecord) {
  GroupedHierarchy g(RowsFinalFlagDelegate::class_());
  OVEntity* root = g.h.root;
  EXPECT_EQ(root->classForObjectWithGlobalID(nil), OVGenericRecord::class_());
  root->setClassName(s("RowsSmallRecord"));
  EXPECT_EQ(root->classForObjectWithGlobalID(nil), RowsSmallRecord::class_());
  // A name that names no class: the delegate's class, else generic records.
  g.h.mid->setClassName(s("NoSuchRowsClass"));
  delegateAnswers::classForName = RowsBigRecord::class_();
  EXPECT_EQ(g.h.mid->classForObjectWithGlobalID(nil), RowsBigRecord::class_());
  g.h.leaf->setClassName(s("NoSuchRowsClass"));
  delegateAnswers::classForName = nullptr;
  EXPECT_EQ(g.h.leaf->classForObjectWithGlobalID(nil), OVGenericRecord::class_());
  // With a global ID the delegate is asked first.
  OVKeyGlobalID* gid = root->globalIDForRow(rowOf({{"id", num(1)}}));
  delegateAnswers::classForGlobalID = RowsSwappingRecord::class_();
  EXPECT_EQ(root->classForObjectWithGlobalID(gid), RowsSwappingRecord::class_());
  EXPECT_EQ(root->classForObjectWithGlobalID(nil), RowsSmallRecord::class_());
  delegateAnswers::classForGlobalID = nullptr;
  EXPECT_EQ(root->classForObjectWithGlobalID(gid), RowsSmallRecord::class_());
}

TEST_F(OVEntityRows, ObjectsGetRoomForTheBiggestClassAndTheirFinalClassWhenInitialised) {
  Hierarchy h = makeHierarchy(RowsDescribedEntity::class_());
  h.root->setClassName(s("RowsSmallRecord"));
  h.mid->setClassName(s("RowsSmallRecord"));
  h.leaf->setClassName(s("RowsBigRecord"));
  EXPECT_EQ(h.root->_biggestClass(), RowsBigRecord::class_());
  EXPECT_EQ(h.leaf->_biggestClass(), RowsBigRecord::class_());
  id object = h.root->allocBiggestObjectWithZone(nullptr);
  EXPECT_EQ(object->isa, RowsSmallRecord::class_());
  OVKeyGlobalID* gid = h.leaf->globalIDForRow_isFinal(rowOf({{"id", num(2)}}), YES);
  // The big class's initializer writes its last field: the memory reaches it.
  EXPECT_EQ(h.leaf->initObject_editingContext_globalID(object, nil, gid), object);
  EXPECT_EQ(object->isa, RowsBigRecord::class_());
  EXPECT_EQ(ks::as<RowsBigRecord>(object)->_last, gid);
  ks::rootFace(object)->release();
}

TEST_F(OVEntityRows, InitializerAnsweringAnotherObjectRaises) {
  OVEntity* item = keyedEntity("Item", {"id"}, {}, RowsDescribedEntity::class_());
  item->setClassName(s("RowsSwappingRecord"));
  id object = item->allocBiggestObjectWithZone(nullptr);
  Raised raised = raisedBy([&] { item->initObject_editingContext_globalID(object, nil, nil); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "Init return a different object " + describe(OVNull::class_()->null()));
  ks::rootFace(object)->release();
}

}  // namespace entity_rows_test
