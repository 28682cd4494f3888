// Tests of entities: the property list with its older names, the lazy
// attributes, relationships and key lists (raw lists kept when a build
// fails), checked editing with its messages, names, fetch specifications
// through key-value archives, and the count that shares the flag word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVQualifier.h"

namespace entity_test {

// A class whose name holds "/", as a dotted package name maps to.
struct DottedEntityClass : KSObject {
  KS_CLASS_FACE(DottedEntityClass)
};
KS_CLASS_DEFINITION_NAMED(DottedEntityClass, "org/tarvo/Dotted", KSObject);
KS_REGISTER_CLASS(DottedEntityClass, {}, {});

namespace {

KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

id parsed(const char* textForm) { return s(textForm)->propertyList(); }
KSDictionary* plist(const char* textForm) { return ks::as<KSDictionary>(parsed(textForm)); }

OVEntity* entityFrom(const char* textForm) {
  return ks::as<OVEntity>(OVEntity::class_()->alloc()->initWithPropertyList_owner(plist(textForm), nil)->autorelease());
}

KSMutableDictionary* written(OVEntity* entity) {
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(20);
  entity->encodeIntoPropertyList(out);
  return out;
}

std::string valueOf(KSDictionary* d, const char* key) { return describe(d->objectForKey(s(key))); }
bool has(KSDictionary* d, const char* key) { return d->objectForKey(s(key)) != nil; }

std::vector<std::string> namesIn(KSArray* members) {
  std::vector<std::string> names;
  for (uint32_t i = 0, n = members ? members->count() : 0; i < n; ++i)
    names.push_back(text(ks::send<KSString*>(members->objectAtIndex(i), ks::sel<"name">())));
  return names;
}

OVAttribute* newAttribute(const char* name) {
  OVAttribute* a = ks::as<OVAttribute>(OVAttribute::class_()->alloc()->init()->autorelease());
  a->setName(s(name));
  return a;
}

OVRelationship* newRelationship(const char* name) {
  OVRelationship* r = ks::as<OVRelationship>(OVRelationship::class_()->alloc()->init()->autorelease());
  r->setName(s(name));
  return r;
}

OVEntity* newEntity(const char* name) {
  return entityFrom((std::string("{name = ") + name + ";}").c_str());
}

}  // namespace

struct OVEntityTest : ::testing::Test {
  ks::AutoreleasePool pool;
};
using OVEntityPropertyList = OVEntityTest;
using OVEntityProperties = OVEntityTest;
using OVEntityEditing = OVEntityTest;
using OVEntityNames = OVEntityTest;
using OVEntityFetchSpecifications = OVEntityTest;
using OVEntityLifecycle = OVEntityTest;

// ---- Reading and writing the property list

TEST_F(OVEntityPropertyList, OlderFetchableFlagReadsAsAbstractAndIsWrittenUnderTheNewName) {
  OVEntity* e = entityFrom("{name = Shape; isFetchable = N;}");
  EXPECT_TRUE(e->isAbstractEntity());
  KSDictionary* out = written(e);
  EXPECT_EQ(valueOf(out, "isAbstractEntity"), "Y");
  EXPECT_FALSE(has(out, "isFetchable"));
  // The newer key wins when both are present.
  EXPECT_FALSE(entityFrom("{name = Shape; isFetchable = N; isAbstractEntity = N;}")->isAbstractEntity());
}

TEST_F(OVEntityPropertyList, MappingQualifierOnlyWhenRestrictingQualifierIsAbsentOrEmpty) {
  struct Case {
    const char* keys;
    const char* expected;  // the qualifier's text, or "nil"
  } cases[] = {
      {"mappingQualifier = \"kind = 'old'\";", "(kind = 'old')"},
      {"restrictingQualifier = \"\"; mappingQualifier = \"kind = 'old'\";", "(kind = 'old')"},
      {"restrictingQualifier = \"kind = 'new'\"; mappingQualifier = \"kind = 'old'\";", "(kind = 'new')"},
      {"", "nil"},
  };
  for (const Case& c : cases) {
    OVEntity* e = entityFrom((std::string("{name = Item; ") + c.keys + "}").c_str());
    std::string got = describe(e->restrictingQualifier());
    if (got != "nil" && got.front() != '(') got = "(" + got + ")";
    EXPECT_EQ(got, c.expected) << c.keys;
    EXPECT_FALSE(has(written(e), "mappingQualifier"));
  }
}

TEST_F(OVEntityPropertyList, OlderBatchSizeWinsAndIsWrittenUnderTheNewerName) {
  OVEntity* e = entityFrom("{name = Item; maxNumberOfInstancesToBatchFetch = 5; batchFaultingMaxSize = 10;}");
  EXPECT_EQ(e->maxNumberOfInstancesToBatchFetch(), 10u);
  KSDictionary* out = written(e);
  EXPECT_EQ(valueOf(out, "maxNumberOfInstancesToBatchFetch"), "10");
  EXPECT_FALSE(has(out, "batchFaultingMaxSize"));
  EXPECT_FALSE(has(written(newEntity("Bare")), "maxNumberOfInstancesToBatchFetch"));
}

TEST_F(OVEntityPropertyList, GenericRecordClassIsAnsweredButNotWritten) {
  OVEntity* e = newEntity("Item");
  EXPECT_EQ(text(e->className()), "OVGenericRecord");
  EXPECT_FALSE(has(written(e), "className"));
  e->setClassName(s("Invoice"));
  EXPECT_EQ(valueOf(written(e), "className"), "Invoice");
}

TEST_F(OVEntityPropertyList, OlderUserDictionaryIsWrittenBackAsUserInfo) {
  OVEntity* e = entityFrom("{name = Item; userDictionary = {note = old;};}");
  KSDictionary* out = written(e);
  EXPECT_FALSE(has(out, "userDictionary"));
  EXPECT_EQ(valueOf(ks::as<KSDictionary>(out->objectForKey(s("userInfo"))), "note"), "old");
  // An empty dictionary is held as nil and not written.
  e->setUserInfo(KSDictionary::class_()->dictionary());
  EXPECT_EQ(e->userInfo(), nil);
  EXPECT_FALSE(has(written(e), "userInfo"));
}

TEST_F(OVEntityPropertyList, ValuesOfTheWrongKindReadAsAbsent) {
  OVEntity* e = entityFrom("{name = Item; attributes = notAList; className = (a, b); userInfo = text;}");
  EXPECT_EQ(e->attributes(), nil);
  EXPECT_EQ(text(e->className()), "OVGenericRecord");
  EXPECT_EQ(e->userInfo(), nil);
}

TEST_F(OVEntityPropertyList, ShellsWriteBackTheListTheyWereReadFrom) {
  const char* text_ =
      "{name = Item; attributes = ({name = price; columnName = PRICE; valueClassName = KSNumber;}, "
      "{name = id; columnName = ID;}); relationships = ({name = lines; isToMany = Y;});}";
  OVEntity* e = entityFrom(text_);
  EXPECT_EQ(namesIn(e->attributes()), (std::vector<std::string>{"id", "price"}));
  KSDictionary* out = written(e);
  KSArray* attributes = ks::as<KSArray>(out->objectForKey(s("attributes")));
  ASSERT_EQ(attributes->count(), 2u);
  KSDictionary* price = ks::as<KSDictionary>(attributes->objectAtIndex(1));
  EXPECT_EQ(valueOf(price, "columnName"), "PRICE");
  EXPECT_EQ(valueOf(price, "valueClassName"), "KSNumber");
  KSArray* relationships = ks::as<KSArray>(out->objectForKey(s("relationships")));
  EXPECT_EQ(valueOf(ks::as<KSDictionary>(relationships->objectAtIndex(0)), "isToMany"), "Y");
}

// ---- Lazy properties and key lists

TEST_F(OVEntityProperties, AttributesAreNilWhenEmpty) {
  OVEntity* e = entityFrom("{name = Item; attributes = ();}");
  EXPECT_EQ(e->attributes(), nil);
  EXPECT_EQ(e->relationships(), nil);
  EXPECT_EQ(e->classProperties(), nil);
  EXPECT_EQ(newEntity("Bare")->attributes(), nil);
}

TEST_F(OVEntityProperties, KeyListsResolveInStoredOrderAndDropUnknownNames) {
  OVEntity* e = entityFrom(
      "{name = Item; attributes = ({name = a;}, {name = b;}); relationships = ({name = r;});"
      " classProperties = (r, gone, b, a); primaryKeyAttributes = (b, r); attributesUsedForLocking = (a);}");
  KSDictionary* before = written(e);
  EXPECT_EQ(describe(before->objectForKey(s("classProperties"))), describe(parsed("(r, gone, b, a)")));
  EXPECT_EQ(namesIn(e->classProperties()), (std::vector<std::string>{"r", "b", "a"}));
  // Primary keys look names up among the attributes only.
  EXPECT_EQ(namesIn(e->primaryKeyAttributes()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(namesIn(e->attributesUsedForLocking()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(describe(e->classPropertyNames()), describe(parsed("(r, b, a)")));
  EXPECT_EQ(describe(written(e)->objectForKey(s("classProperties"))), describe(parsed("(r, b, a)")));
}

TEST_F(OVEntityProperties, FailedBuildKeepsTheRawListsForTheNextWrite) {
  const char* text_ = "{name = Item; attributes = ({name = a;}, broken); classProperties = (a);}";
  OVEntity* e = entityFrom(text_);
  KSMutableDictionary* before = written(e);
  Raised first = raisedBy([&] { e->attributes(); });
  EXPECT_EQ(first.name, "KSInvalidArgumentException");
  EXPECT_NE(first.reason.find("a property is not a dictionary"), std::string::npos) << first.reason;
  EXPECT_TRUE(written(e)->isEqual(before));
  // Still raw: the build is tried again, not answered as empty.
  EXPECT_EQ(raisedBy([&] { e->attributes(); }).name, "KSInvalidArgumentException");
}

TEST_F(OVEntityProperties, LookupsByNameIncludeHiddenRelationships) {
  OVEntity* e = entityFrom("{name = Item; attributes = ({name = b;}, {name = a;}); relationships = ({name = r;});}");
  EXPECT_EQ(text(e->attributeNamed(s("a"))->name()), "a");
  EXPECT_EQ(e->attributeNamed(s("r")), nil);
  EXPECT_EQ(text(e->relationshipNamed(s("r"))->name()), "r");
  EXPECT_EQ(e->anyRelationshipNamed(s("hidden")), nil);
  OVRelationship* hidden = newRelationship("hidden");
  e->_hiddenRelationships_()->addObject(hidden);
  EXPECT_EQ(e->anyRelationshipNamed(s("hidden")), hidden);
  EXPECT_EQ(e->relationshipNamed(s("hidden")), nil);
}

// ---- Editing

TEST_F(OVEntityEditing, AddAttributeRefusesNilForeignAndDuplicatedNames) {
  OVEntity* e = entityFrom("{name = Item; attributes = ({name = a;}); relationships = ({name = lines;});}");
  OVEntity* other = newEntity("Other");
  OVAttribute* foreign = newAttribute("x");
  other->addAttribute(foreign);
  struct Case {
    OVAttribute* attribute;
    const char* reason;
  } cases[] = {
      {nil, "addAttribute:: attribute is nil\n"},
      {foreign, "addAttribute:: attribute has a different entity\n"},
      {newAttribute("lines"), "addAttribute:: duplicated attribute name: lines\n"},
      {newAttribute("a"), "addAttribute:: duplicated attribute name: a\n"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy([&] { e->addAttribute(c.attribute); });
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, c.reason);
  }
  EXPECT_EQ(namesIn(e->attributes()), (std::vector<std::string>{"a"}));
  Raised r = raisedBy([&] { e->addRelationship(newRelationship("a")); });
  EXPECT_EQ(r.reason, "addRelationship:: duplicated relationship name: a\n");
}

TEST_F(OVEntityEditing, NewAttributeBecomesClassPropertyAndIsUsedForLocking) {
  OVEntity* e = entityFrom("{name = Item; attributes = ({name = b;}); classProperties = (b);}");
  OVAttribute* a = newAttribute("a");
  e->addAttribute(a);
  EXPECT_EQ(a->entity(), e);
  EXPECT_EQ(namesIn(e->attributes()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(namesIn(e->classProperties()), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(namesIn(e->attributesUsedForLocking()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(describe(e->classPropertyNames()), describe(parsed("(b, a)")));
  e->removeAttribute(a);
  EXPECT_EQ(a->entity(), nil);
  EXPECT_EQ(namesIn(e->classProperties()), (std::vector<std::string>{"b"}));
  EXPECT_EQ(e->attributesUsedForLocking(), nil);
}

TEST_F(OVEntityEditing, KeyListSettersRefuseForeignPropertiesAndChangeNothing) {
  OVEntity* e = entityFrom("{name = Item; attributes = ({name = id; allowsNull = Y;}); primaryKeyAttributes = (id);}");
  OVAttribute* foreign = newAttribute("x");
  newEntity("Other")->addAttribute(foreign);
  KSArray* withForeign = KSArray::class_()->arrayWithObjects(e->attributeNamed(s("id")), foreign);
  EXPECT_FALSE(e->setPrimaryKeyAttributes(withForeign));
  EXPECT_FALSE(e->setClassProperties(withForeign));
  EXPECT_FALSE(e->setAttributesUsedForLocking(withForeign));
  EXPECT_EQ(namesIn(e->primaryKeyAttributes()), (std::vector<std::string>{"id"}));
  EXPECT_EQ(e->classProperties(), nil);
  OVAttribute* id_ = e->attributeNamed(s("id"));
  EXPECT_TRUE(id_->allowsNull());
  EXPECT_TRUE(e->setPrimaryKeyAttributes(KSArray::class_()->arrayWithObject(id_)));
  EXPECT_FALSE(id_->allowsNull());
}

TEST_F(OVEntityEditing, NewPropertyNameSkipsNamesInUse) {
  OVEntity* e = entityFrom("{name = Item; attributes = ({name = attribute0;}); relationships = ({name = link0;});}");
  EXPECT_EQ(text(e->_newPropertyNameWithRoot(s("attribute"))), "attribute1");
  EXPECT_EQ(text(e->_newPropertyNameWithRoot(s("link"))), "link1");
  EXPECT_EQ(text(e->_newPropertyNameWithRoot(s("other"))), "other0");
}

TEST_F(OVEntityEditing, RemovingTheLastSubEntityLeavesNil) {
  OVEntity* parent = newEntity("Shape");
  OVEntity* child = newEntity("Circle");
  parent->addSubEntity(child);
  EXPECT_EQ(child->parentEntity(), parent);
  EXPECT_EQ(child->rootParent(), parent);
  EXPECT_TRUE(child->isSubEntityOf(parent));
  EXPECT_FALSE(parent->isSubEntityOf(child));
  EXPECT_EQ(valueOf(written(child), "parent"), "Shape");
  parent->removeSubEntity(child);
  EXPECT_EQ(parent->subEntities(), nil);
  EXPECT_EQ(child->parentEntity(), nil);
}

TEST_F(OVEntityEditing, PrimaryKeyRootNameComesFromTheRootParent) {
  OVEntity* root = entityFrom("{name = Shape; externalName = SHAPES;}");
  OVEntity* child = entityFrom("{name = Circle; externalName = CIRCLES;}");
  root->addSubEntity(child);
  EXPECT_EQ(text(child->primaryKeyRootName()), "SHAPES");
  root->setExternalName(s(""));
  EXPECT_EQ(root->externalName(), nil);
  EXPECT_EQ(text(child->primaryKeyRootName()), "Shape");
}

TEST_F(OVEntityEditing, StoredProcedureEntriesAreSetAndCleared) {
  OVEntity* e = newEntity("Item");
  EXPECT_FALSE(has(written(e), "storedProcedureNames"));
  e->setStoredProcedure_forOperation(nil, OVInsertProcedureOperation);
  // Ever set: written, even empty.
  EXPECT_EQ(describe(written(e)->objectForKey(s("storedProcedureNames"))), describe(parsed("{}")));
  EXPECT_EQ(text(OVFetchAllProcedureOperation), "OVFetchAllProcedure");
  EXPECT_EQ(text(OVNextPrimaryKeyProcedureOperation), "OVNextPrimaryKeyProcedure");
}

// ---- Names

TEST_F(OVEntityNames, RefusedInitialCharacters) {
  const std::string refused = "!\"$%&'()*+,-./:;<=>?[\\]^`{|}~";
  ASSERT_EQ(refused.size(), 29u);
  OVEntity* e = newEntity("Item");
  for (char c : refused) {
    EXPECT_FALSE(OVEntity::class_()->_isIdentifierStartingChar(static_cast<uint16_t>(c))) << c;
    KSException* x = e->validateName(s((std::string(1, c) + "abc").c_str()));
    ASSERT_NE(x, nil) << c;
    EXPECT_EQ(text(x->name()), "OVValidationException");
    EXPECT_EQ(text(x->reason()), "invalid name \"" + std::string(1, c) + "abc\": illegal initial character");
  }
  for (uint16_t c : {uint16_t(' '), uint16_t('\t'), uint16_t(0x01), uint16_t(0x7f)})
    EXPECT_FALSE(OVEntity::class_()->_isIdentifierStartingChar(c)) << c;
  for (uint16_t c : {uint16_t('#'), uint16_t('@'), uint16_t('_'), uint16_t('7'), uint16_t('a'), uint16_t(0xe9)})
    EXPECT_TRUE(OVEntity::class_()->_isIdentifierStartingChar(c)) << c;
  EXPECT_TRUE(OVEntity::class_()->_isIdentifierChar('$'));
}

TEST_F(OVEntityNames, ValidateNameAnswersEachMessage) {
  OVEntity* e = newEntity("Item");
  struct Case {
    const char* name;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"7Up", nullptr},
      {"Price$Total", nullptr},
      {"Item", nullptr},
      {"$Price", "invalid name \"$Price\": illegal initial character"},
      {"", "invalid name \"\": entity names cannot be nil or empty"},
      {"Order-Line", "invalid name \"Order-Line\": entity names must contain only alphanumeric characters"},
      {"Order Line", "invalid name \"Order Line\": entity names must contain only alphanumeric characters"},
  };
  for (const Case& c : cases) {
    KSException* x = e->validateName(s(c.name));
    if (!c.reason) {
      EXPECT_EQ(x, nil) << c.name;
      continue;
    }
    ASSERT_NE(x, nil) << c.name;
    EXPECT_EQ(text(x->name()), "OVValidationException");
    EXPECT_EQ(text(x->reason()), c.reason);
  }
  EXPECT_EQ(text(e->validateName(nil)->reason()), "invalid name \"*nil*\": entity names cannot be nil or empty");
}

TEST_F(OVEntityNames, SetNameRaisesTheValidationExceptionAndKeepsTheName) {
  OVEntity* e = newEntity("Item");
  Raised r = raisedBy([&] { e->setName(s("$Item")); });
  EXPECT_EQ(r.name, "OVValidationException");
  EXPECT_EQ(text(e->name()), "Item");
  e->setName(s("Article"));
  EXPECT_EQ(text(e->name()), "Article");
}

TEST_F(OVEntityNames, DottedClassNamesFallBackToSlashes) {
  auto meta = OVEntity::class_();
  EXPECT_EQ(meta->_javaPackageTolerantClassWithClassName(s("OVEntity")), OVEntity::class_());
  EXPECT_EQ(meta->_javaPackageTolerantClassWithClassName(s("org.tarvo.Dotted")), DottedEntityClass::class_());
  EXPECT_EQ(meta->_javaPackageTolerantClassWithClassName(s("org.tarvo.Missing")), nullptr);
  EXPECT_EQ(meta->_javaPackageTolerantClassWithClassName(s("NoSuchClass")), nullptr);
}

// ---- Fetch specifications

TEST_F(OVEntityFetchSpecifications, ReadThroughKeyValueArchivesAndWrittenBack) {
  OVEntity* source = newEntity("Item");
  OVQualifier* q = OVQualifier::class_()->qualifierWithQualifierFormat(s("price > 10"));
  OVFetchSpecification* spec =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s("Item"), q, nil);
  source->addFetchSpecification_withName(spec, s("expensive"));
  source->addFetchSpecification_withName(
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s("Item"), nil, nil),
      s("all"));
  EXPECT_EQ(describe(source->fetchSpecificationNames()), describe(parsed("(all, expensive)")));
  EXPECT_EQ(text(source->_nameForFetchSpecification(spec)), "expensive");
  KSDictionary* out = written(source);
  EXPECT_EQ(ks::as<KSDictionary>(out->objectForKey(s("fetchSpecificationDictionary")))->count(), 2u);

  OVEntity* copy = ks::as<OVEntity>(OVEntity::class_()->alloc()->initWithPropertyList_owner(out, nil)->autorelease());
  OVFetchSpecification* read = copy->fetchSpecificationNamed(s("expensive"));
  ASSERT_NE(read, nil);
  EXPECT_EQ(text(read->entityName()), "Item");
  EXPECT_EQ(describe(read->qualifier()), describe(q));
  copy->removeFetchSpecificationNamed(s("all"));
  EXPECT_EQ(describe(copy->fetchSpecificationNames()), describe(parsed("(expensive)")));
  // Without any, an empty dictionary is still written.
  EXPECT_EQ(describe(written(newEntity("Bare"))->objectForKey(s("fetchSpecificationDictionary"))),
            describe(parsed("{}")));
}

TEST_F(OVEntityFetchSpecifications, RenamingReachesTheFetchSpecifications) {
  OVEntity* e = newEntity("Item");
  OVFetchSpecification* spec =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(s("Item"), nil, nil);
  e->addFetchSpecification_withName(spec, s("all"));
  e->setName(s("Article"));
  EXPECT_EQ(text(spec->entityName()), "Article");
}

// ---- The count sharing the flag word

TEST_F(OVEntityLifecycle, CountChangesLeaveTheNineFlagsAlone) {
  OVEntity* e = ks::as<OVEntity>(
      OVEntity::class_()->alloc()->initWithPropertyList_owner(
          plist("{name = Item; isReadOnly = Y; cachesObjects = Y; isAbstractEntity = Y; attributes = ({name = a;});}"),
          nil));
  uint32_t flagsBefore;
  memcpy(&flagsBefore, &e->_flags, 4);
  for (int i = 0; i < 1000; ++i) e->retain();
  EXPECT_EQ(e->retainCount(), 1001u);
  EXPECT_EQ(e->_flags.extraRefCount, 1000u);
  EXPECT_TRUE(e->isReadOnly());
  EXPECT_TRUE(e->cachesObjects());
  EXPECT_TRUE(e->isAbstractEntity());
  EXPECT_EQ(e->_flags.attributesIsLazy, 1u);
  for (int i = 0; i < 1000; ++i) e->release();
  uint32_t flagsAfter;
  memcpy(&flagsAfter, &e->_flags, 4);
  EXPECT_EQ(flagsAfter, flagsBefore);
  e->release();
}

// ---- Inside a model

TEST_F(OVEntityNames, NamesInUseInTheModelAreRefusedAndRenamingReregisters) {
  OVModel* model = ks::as<OVModel>(OVModel::class_()->alloc()->init()->autorelease());
  OVEntity* item = newEntity("Item");
  OVEntity* order = newEntity("Order");
  model->addEntity(item);
  model->addEntity(order);
  KSException* x = item->validateName(s("Order"));
  ASSERT_NE(x, nil);
  EXPECT_EQ(text(x->reason()), "name \"Order\" is already in use by a different entity");
  EXPECT_EQ(item->validateName(s("Item")), nil);
  Raised r = raisedBy([&] { item->setName(s("Order")); });
  EXPECT_EQ(r.name, "OVValidationException");
  EXPECT_EQ(model->entityNamed(s("Item")), item);
  item->setName(s("Article"));
  EXPECT_EQ(model->entityNamed(s("Article")), item);
  EXPECT_EQ(model->entityNamed(s("Item")), nil);
  EXPECT_EQ(item->model(), model);
}

TEST_F(OVEntityPropertyList, StoredProcedureNamesResolveThroughTheModel) {
  OVModel* model = ks::as<OVModel>(OVModel::class_()->alloc()->init()->autorelease());
  OVStoredProcedure* p =
      ks::as<OVStoredProcedure>(OVStoredProcedure::class_()->alloc()->initWithName(s("nextKey"))->autorelease());
  model->addStoredProcedure(p);
  OVEntity* e = ks::as<OVEntity>(
      OVEntity::class_()
          ->alloc()
          ->initWithPropertyList_owner(
              plist("{name = Item; storedProcedureNames = {OVNextPrimaryKeyProcedure = nextKey;"
                    " OVInsertProcedure = missing;};}"),
              model)
          ->autorelease());
  EXPECT_EQ(e->storedProcedureForOperation(OVNextPrimaryKeyProcedureOperation), p);
  EXPECT_EQ(e->storedProcedureForOperation(OVInsertProcedureOperation), nil);
  EXPECT_EQ(describe(written(e)->objectForKey(s("storedProcedureNames"))),
            describe(parsed("{OVNextPrimaryKeyProcedure = nextKey;}")));
}

}  // namespace entity_test
