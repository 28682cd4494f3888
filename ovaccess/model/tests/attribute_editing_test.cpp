// Editing attributes: which prototype key each setter marks as overridden
// and whether it marks the owner edited, what setters store, prototypes
// replaced by another, owners of the right and wrong class, the name rules
// with their messages, the null check of primary-key attributes and the
// attribute's own reference count.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "attribute_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/tests/run_threads.h"

namespace attribute_editing_test {

using attributetest::plist;
using attributetest::s;
using attributetest::valueOf;
using attributetest::written;

namespace {

struct AttributeEditing : attributetest::AttributeTest {
  // An entity Shop<n> whose only attribute a has the prototype money, and
  // whose class-property name cache is built, so an edit shows as the
  // cache dropped.
  OVAttribute* prototypedInShop(OVEntity** shop) {
    std::string text = "{name = Shop" + std::to_string(shops++) +
                       "; attributes = ({name = a; prototypeName = money;}); classProperties = (a);}";
    *shop = addEntity(text.c_str());
    (*shop)->classPropertyNames();
    return (*shop)->attributeNamed(s("a"));
  }
  int shops = 0;
};

const char* const kMoney =
    "{name = money; externalType = NUMBER; valueClassName = KSNumber; valueType = d; width = 14;"
    " readFormat = \"%P\"; allowsNull = Y;}";

constexpr int kNoMark = -1;

struct SetterCase {
  const char* name;
  std::function<void(OVAttribute*)> edit;
  int marks;    // the prototype key marked, or kNoMark
  bool edits;   // the owner's caches dropped
};

const SetterCase kSetters[] = {
    {"setName:", [](OVAttribute* a) { a->setName(s("b")); }, kNoMark, true},
    {"setColumnName:", [](OVAttribute* a) { a->setColumnName(s("A")); }, OVAttributeColumnNameKey, true},
    {"setExternalType:", [](OVAttribute* a) { a->setExternalType(s("DECIMAL")); }, OVAttributeExternalTypeKey, true},
    {"setExternalType: equal", [](OVAttribute* a) { a->setExternalType(s("NUMBER")); }, kNoMark, false},
    {"setValueType:", [](OVAttribute* a) { a->setValueType(s("i")); }, OVAttributeValueTypeKey, false},
    {"setValueType: equal", [](OVAttribute* a) { a->setValueType(s("d")); }, kNoMark, false},
    {"setValueClassName: equal", [](OVAttribute* a) { a->setValueClassName(s("KSNumber")); },
     OVAttributeValueClassNameKey, false},
    {"setReadOnly:", [](OVAttribute* a) { a->setReadOnly(YES); }, OVAttributeReadOnlyKey, true},
    {"setReadOnly: same", [](OVAttribute* a) { a->setReadOnly(NO); }, kNoMark, false},
    {"setAllowsNull:", [](OVAttribute* a) { a->setAllowsNull(NO); }, OVAttributeAllowsNullKey, false},
    {"setAllowsNull: same", [](OVAttribute* a) { a->setAllowsNull(YES); }, kNoMark, false},
    {"setWidth: equal", [](OVAttribute* a) { a->setWidth(14); }, OVAttributeWidthKey, false},
    {"setPrecision:", [](OVAttribute* a) { a->setPrecision(9); }, OVAttributePrecisionKey, false},
    {"setScale:", [](OVAttribute* a) { a->setScale(2); }, OVAttributeScaleKey, false},
    {"setWriteFormat:", [](OVAttribute* a) { a->setWriteFormat(s("%P + 1")); }, OVAttributeWriteFormatKey, true},
    {"setReadFormat: equal", [](OVAttribute* a) { a->setReadFormat(s("%P")); }, OVAttributeReadFormatKey, false},
    {"setUserInfo:", [](OVAttribute* a) { a->setUserInfo(plist("{k = v;}")); }, OVAttributeUserInfoKey, true},
    {"_setInternalInfo:", [](OVAttribute* a) { a->_setInternalInfo(plist("{k = v;}")); }, kNoMark, true},
    {"setServerTimeZone:",
     [](OVAttribute* a) { a->setServerTimeZone(KSTimeZone::class_()->timeZoneWithName(s("Europe/Berlin"))); },
     OVAttributeServerTimeZoneKey, false},
    {"setValueFactoryMethodName:", [](OVAttribute* a) { a->setValueFactoryMethodName(s("make:")); },
     OVAttributeValueFactoryMethodNameKey, false},
    {"setAdaptorValueConversionMethodName:", [](OVAttribute* a) { a->setAdaptorValueConversionMethodName(s("raw")); },
     OVAttributeAdaptorValueConversionMethodNameKey, false},
    {"setFactoryMethodArgumentType:",
     [](OVAttribute* a) { a->setFactoryMethodArgumentType(OVFactoryMethodArgumentIsBytes); },
     OVAttributeFactoryMethodArgumentTypeKey, false},
    {"setParameterDirection:", [](OVAttribute* a) { a->setParameterDirection(OVOutParameter); },
     OVAttributeParameterDirectionKey, false},
};

TEST_F(AttributeEditing, EachSetterMarksItsKeyAndEditsTheOwnerAsTabled) {
  addPrototype(kMoney);
  for (const SetterCase& c : kSetters) {
    SCOPED_TRACE(c.name);
    OVEntity* shop;
    OVAttribute* a = prototypedInShop(&shop);
    ASSERT_EQ(a->_flags.protoOverride, 0u);
    ASSERT_NE(shop->_classPropertyNames, nil);
    c.edit(a);
    EXPECT_EQ(a->_flags.protoOverride, c.marks == kNoMark ? 0u : 1u << c.marks);
    EXPECT_EQ(shop->_classPropertyNames == nil, c.edits);
    if (c.marks != kNoMark) {
      EXPECT_TRUE(a->_isKeyEnumOverriden(static_cast<uint32_t>(c.marks)));
      EXPECT_TRUE(a->_hasAnyOverrides());
    }
  }
}

TEST_F(AttributeEditing, SettersStoreCopiesAndEmptyAsNil) {
  OVAttribute* a = attributeFrom("{name = a; columnName = A; externalType = varchar; valueClassName = KSString;}");
  a->setExternalType(s(""));
  EXPECT_EQ(a->externalType(), nil);
  a->setValueClassName(s(""));
  EXPECT_EQ(a->valueClassName(), nil);
  a->setUserInfo(plist("{}"));
  EXPECT_EQ(a->userInfo(), nil);
  a->setValueFactoryMethodName(s("make:"));
  EXPECT_STREQ(sel_getName(a->valueFactoryMethod()), "make:");
  a->setValueFactoryMethodName(s(""));
  EXPECT_EQ(a->valueFactoryMethodName(), nil);
  EXPECT_EQ(a->valueFactoryMethod(), nullptr);
  a->setPrecision(0x12345);
  EXPECT_EQ(a->precision(), 0x2345u);
  a->setScale(0x18000);
  EXPECT_EQ(a->scale(), -32768);
  KSMutableString* name = KSMutableString::class_()->stringWithUTF8String("shopper");
  a->setName(name);
  name->appendString(s("s"));
  EXPECT_EQ(text(a->name()), "shopper");
  // An equal format keeps the object stored first.
  a->setWriteFormat(s("%P + 1"));
  KSString* first = a->writeFormat();
  a->setWriteFormat(KSString::class_()->stringWithUTF8String("%P + 1"));
  EXPECT_EQ(a->writeFormat(), first);
}

TEST_F(AttributeEditing, AnotherPrototypeClearsTheOverridesAndCopiesEveryKey) {
  addPrototype(kMoney);
  addPrototype(
      "{name = count; externalType = INTEGER; valueClassName = KSNumber; valueType = i; width = 0; allowsNull = N;"
      " userInfo = {kind = count;}; internalInfo = {tool = 2;};}");
  OVAttribute* a = attributeFrom("{name = a; prototypeName = money; columnName = A; width = 3;}");
  ASSERT_TRUE(a->_isKeyEnumOverriden(OVAttributeWidthKey));
  a->setPrototype(model->prototypeAttributeNamed(s("count")));
  EXPECT_EQ(text(a->prototypeName()), "count");
  EXPECT_FALSE(a->_hasAnyOverrides());
  EXPECT_EQ(text(a->externalType()), "INTEGER");
  EXPECT_EQ(text(a->valueType()), "i");
  EXPECT_EQ(a->width(), 0u);
  EXPECT_FALSE(a->allowsNull());
  EXPECT_EQ(a->readFormat(), nil);
  EXPECT_EQ(describe(a->userInfo()), "{kind = count; }");
  EXPECT_EQ(describe(a->_internalInfo_()), "{tool = 2; }");
  EXPECT_EQ(a->columnName(), nil);  // the prototype has none, and nothing overrides it now
  a->setWidth(6);
  EXPECT_EQ(a->_flags.protoOverride, 1u << OVAttributeWidthKey);
  KSDictionary* out = written(a);
  EXPECT_EQ(valueOf(out, "width"), "6");
  EXPECT_EQ(valueOf(out, "externalType"), "nil");
  // The same name again changes nothing; nil drops the prototype and keeps
  // the values.
  a->setPrototype(model->prototypeAttributeNamed(s("count")));
  EXPECT_EQ(a->_flags.protoOverride, 1u << OVAttributeWidthKey);
  a->setPrototype(nil);
  EXPECT_EQ(a->prototype(), nil);
  EXPECT_EQ(a->prototypeName(), nil);
  EXPECT_EQ(text(a->externalType()), "INTEGER");
  EXPECT_EQ(valueOf(written(a), "externalType"), "INTEGER");
}

TEST_F(AttributeEditing, OwnersOfTheRightClassOnly) {
  OVEntity* first = addEntity("{name = First; attributes = ({name = a; columnName = A;});}");
  OVEntity* second = addEntity("{name = Second;}");
  OVAttribute* a = first->attributeNamed(s("a"));
  KSObject* stranger = KSObject::class_()->new_();
  Raised raised = raisedBy([&] { a->setParent(stranger); });
  stranger->release();
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "Invalid object of type KSObject passed to setParent (expected OVEntity or OVStoredProcedure");
  EXPECT_EQ(a->entity(), first);

  a->retain();
  a->setEntity(second);
  EXPECT_EQ(first->attributeNamed(s("a")), nil);
  EXPECT_EQ(a->entity(), second);
  EXPECT_EQ(a->parent(), second);
  OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(s("nextKey"));
  a->setStoredProcedure(procedure);
  EXPECT_EQ(a->storedProcedure(), procedure);
  EXPECT_EQ(a->entity(), nil);
  a->setParent(nil);
  EXPECT_EQ(a->parent(), nil);
  procedure->release();
  a->release();
}

// An attribute only its entity holds stays alive through the move to
// another owner and for the rest of the caller's pool.
TEST_F(AttributeEditing, AnAttributeOnlyItsEntityHoldsSurvivesLeavingIt) {
  OVEntity* first = addEntity("{name = First; attributes = ({name = a; columnName = A;}, {name = b;});}");
  OVEntity* second = addEntity("{name = Second;}");
  for (OVEntity* next : {second, static_cast<OVEntity*>(nullptr)}) {
    ks::AutoreleasePool inner;
    OVAttribute* a = first->attributeNamed(s(next ? "a" : "b"));
    ASSERT_TRUE(a);
    a->setEntity(next);
    EXPECT_EQ(a->entity(), next);
    EXPECT_EQ(first->attributeNamed(a->name()), nil);
  }
}

struct NameCase {
  const char* name;
  const char* refusal;  // nullptr: accepted
};

const NameCase kNames[] = {
    {"9lives", nullptr},
    {"pay$rate", nullptr},
    {"a", nullptr},  // its own
    {"pay-rate", "invalid name \"pay-rate\": attribute names must contain only alphanumeric characters"},
    {"$rate", "invalid name \"$rate\": illegal initial character"},
    {"", "invalid name \"\": attribute names cannot be nil or empty"},
    {"other", "Entity Shop already has an attribute named: other"},
    {"link", "Entity Shop already has an attribute named: link"},
};

TEST_F(AttributeEditing, NamesFollowTheRulesWithTheirMessages) {
  OVEntity* shop = addEntity(
      "{name = Shop; attributes = ({name = a; columnName = A;}, {name = other; columnName = O;});"
      " relationships = ({name = link; destination = Shop; isToMany = N;});}");
  OVAttribute* a = shop->attributeNamed(s("a"));
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.name);
    KSException* refused = a->validateName(s(c.name));
    if (!c.refusal) {
      EXPECT_EQ(refused, nil);
      continue;
    }
    ASSERT_NE(refused, nil);
    EXPECT_EQ(text(refused->name()), "OVValidationException");
    EXPECT_EQ(text(refused->reason()), c.refusal);
    Raised raised = raisedBy([&] { a->setName(s(c.name)); });
    EXPECT_EQ(raised.reason, c.refusal);
    EXPECT_EQ(text(a->name()), "a");
  }
  a->setName(s("9lives"));
  EXPECT_EQ(shop->attributeNamed(s("9lives")), a);

  // Without an owner every name passes; a procedure refuses its arguments'.
  OVAttribute* loose = OVAttribute::class_()->alloc()->init();
  EXPECT_EQ(loose->validateName(s("pay-rate")), nil);
  OVAttribute* argument = OVAttribute::class_()->alloc()->init();
  argument->setName(s("key"));
  OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(s("nextKey"));
  procedure->setArguments(KSArray::class_()->arrayWithObject(argument));
  loose->setStoredProcedure(procedure);
  EXPECT_EQ(text(loose->validateName(s("key"))->reason()), "Stored Procedure nextKey already has an argument named: key");
  EXPECT_EQ(loose->validateName(s("other")), nil);
  loose->setParent(nil);
  procedure->release();
  argument->release();
  loose->release();
}

TEST_F(AttributeEditing, BeautifiedNamesLoseTheirSeparators) {
  OVAttribute* a = attributeFrom("{name = FIRST_NAME; columnName = FIRST_NAME;}");
  a->beautifyName();
  EXPECT_EQ(text(a->name()), "firstName");
}

TEST_F(AttributeEditing, OnlyAPrimaryKeyAttributeRefusesToAllowNull) {
  OVEntity* shop = addEntity(
      "{name = Shop; attributes = ({name = id; columnName = ID;}, {name = note; columnName = NOTE;});"
      " primaryKeyAttributes = (id);}");
  OVAttribute* key = shop->attributeNamed(s("id"));
  KSNumber* yes = KSNumber::class_()->numberWithBool(YES);
  KSNumber* no = KSNumber::class_()->numberWithBool(NO);
  KSException* refused = key->validateAllowsNull(yes);
  ASSERT_NE(refused, nil);
  EXPECT_EQ(text(refused->reason()),
            "Attribute \"id\" cannot allow NULL values because it is a component of the primary key.");
  EXPECT_EQ(key->validateAllowsNull(no), nil);
  EXPECT_EQ(shop->attributeNamed(s("note"))->validateAllowsNull(yes), nil);
}

struct ValueTypeCase {
  const char* valueClassName;  // nullptr: none
  OVFactoryMethodArgumentType argument;
  OVAdaptorValueType expected;
};

const ValueTypeCase kValueTypes[] = {
    {nullptr, OVFactoryMethodArgumentIsKSString, OVAdaptorBytesType},
    {"KSString", OVFactoryMethodArgumentIsKSData, OVAdaptorCharactersType},
    {"KSNumber", OVFactoryMethodArgumentIsKSData, OVAdaptorNumberType},
    {"KSDecimalNumber", OVFactoryMethodArgumentIsKSData, OVAdaptorNumberType},
    {"KSCalendarDate", OVFactoryMethodArgumentIsKSData, OVAdaptorDateType},
    {"KSData", OVFactoryMethodArgumentIsKSString, OVAdaptorBytesType},
    {"KSMutableString", OVFactoryMethodArgumentIsKSString, OVAdaptorCharactersType},
    {"KSMutableString", OVFactoryMethodArgumentIsKSData, OVAdaptorBytesType},
    {"NoSuchClass", OVFactoryMethodArgumentIsKSString, OVAdaptorCharactersType},
    {"NoSuchClass", OVFactoryMethodArgumentIsBytes, OVAdaptorBytesType},
};

TEST_F(AttributeEditing, AdaptorValueTypeComparesClassesExactly) {
  for (const ValueTypeCase& c : kValueTypes) {
    SCOPED_TRACE(c.valueClassName ? c.valueClassName : "none");
    OVAttribute* a = OVAttribute::class_()->alloc()->init();
    if (c.valueClassName) a->setValueClassName(s(c.valueClassName));
    a->setFactoryMethodArgumentType(c.argument);
    EXPECT_EQ(a->adaptorValueType(), c.expected);
    a->release();
  }
}

TEST(AttributeCount, RetainAndReleaseKeepTheirOwnCount) {
  ks::AutoreleasePool pool;
  OVAttribute* a = OVAttribute::class_()->alloc()->init();
  EXPECT_EQ(a->retainCount(), 1u);
  a->retain();
  a->retain();
  EXPECT_EQ(a->retainCount(), 3u);
  a->release();
  EXPECT_EQ(a->retainCount(), 2u);
  a->release();
  a->release();
}

TEST(AttributeCountThreads, RacingRetainsAndReleasesLoseNoCount) {
  ks::AutoreleasePool pool;
  OVAttribute* a = OVAttribute::class_()->alloc()->init();
  runOnThreads(4, [&](int) {
    for (int i = 0; i < 2000; ++i) a->retain();
    for (int i = 0; i < 2000; ++i) a->release();
    a->retain();
  });
  EXPECT_EQ(a->retainCount(), 5u);
  for (int i = 0; i < 5; ++i) a->release();
}

}  // namespace

}  // namespace attribute_editing_test
