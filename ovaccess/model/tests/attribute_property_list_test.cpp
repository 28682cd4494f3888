// Attributes read from and written to property lists: every key written
// back, the older key names and which of two wins, widths taken from the
// external type, the null flag's defaults, and what an attribute with a
// prototype writes (only what it overrides) against one without.
#include <gtest/gtest.h>

#include <string>

#include "attribute_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess_fixtures.h"

namespace attribute_property_list_test {

using attributetest::plist;
using attributetest::s;
using attributetest::valueOf;
using attributetest::written;

namespace {

struct AttributePropertyList : attributetest::AttributeTest {};

// Lists that must come back exactly as they were read.
const char* const kWrittenBack[] = {
    "{name = total; columnName = TOTAL; externalType = NUMBER; valueType = d; valueClassName = KSNumber;"
    " writeFormat = \"%P * 100\"; readFormat = \"%P / 100\"; width = 12; precision = 10; scale = \"-2\";"
    " isReadOnly = Y; allowsNull = Y; userInfo = {note = cents;}; internalInfo = {editor = {x = 1;};};}",
    "{name = picture; columnName = PIC; externalType = blob; valueClassName = Picture;"
    " valueFactoryMethodName = \"pictureWithData:\"; adaptorValueConversionMethodName = pictureData;"
    " factoryMethodArgumentType = OVFactoryMethodArgumentIsBytes;}",
    ("{name = code; columnName = CODE; valueClassName = Code;"
     " factoryMethodArgumentType = OVFactoryMethodArgumentIsKSString;}"),
    "{name = born; columnName = BORN; valueClassName = KSCalendarDate; serverTimeZone = Europe/Berlin;}",
    "{name = result; columnName = RESULT; parameterDirection = 3;}",
    "{name = plain; columnName = PLAIN;}",
};

TEST_F(AttributePropertyList, EveryKeyIsWrittenBack) {
  for (const char* text : kWrittenBack) {
    SCOPED_TRACE(text);
    OVAttribute* a = attributeFrom(text);
    ASSERT_NE(a, nil);
    KSDictionary* expected = plist(text);
    KSMutableDictionary* out = written(a);
    EXPECT_TRUE(out->isEqualToDictionary(expected)) << describe(out);
  }
}

TEST_F(AttributePropertyList, ReadValuesReachTheReaders) {
  OVAttribute* a = attributeFrom(kWrittenBack[0]);
  EXPECT_EQ(a->width(), 12u);
  EXPECT_EQ(a->precision(), 10u);
  EXPECT_EQ(a->scale(), -2);
  EXPECT_TRUE(a->isReadOnly());
  EXPECT_TRUE(a->allowsNull());
  EXPECT_EQ(text(a->columnName()), "TOTAL");
  OVAttribute* p = attributeFrom(kWrittenBack[1]);
  EXPECT_EQ(p->factoryMethodArgumentType(), OVFactoryMethodArgumentIsBytes);
  EXPECT_STREQ(sel_getName(p->valueFactoryMethod()), "pictureWithData:");
  EXPECT_STREQ(sel_getName(p->adaptorValueConversionMethod()), "pictureData");
  EXPECT_EQ(attributeFrom(kWrittenBack[4])->parameterDirection(), OVInOutParameter);
  EXPECT_EQ(text(attributeFrom(kWrittenBack[3])->serverTimeZone()->name()), "Europe/Berlin");
  // No zone of its own: the local one, which is not written.
  OVAttribute* plain = attributeFrom(kWrittenBack[5]);
  EXPECT_EQ(plain->serverTimeZone(), KSTimeZone::class_()->localTimeZone());
}

struct OlderNameCase {
  const char* attribute;
  const char* key;
  const char* expected;  // as written; "nil" when not written
};

const OlderNameCase kOlderNames[] = {
    {"maximumLength = 30; width = 5;", "width", "30"},
    {"width = 5;", "width", "5"},
    {"writeFormat = w; updateFormat = u; insertFormat = i;", "writeFormat", "w"},
    {"updateFormat = u; insertFormat = i;", "writeFormat", "u"},
    {"insertFormat = i;", "writeFormat", "i"},
    {"readFormat = r; selectFormat = s;", "readFormat", "r"},
    {"selectFormat = s;", "readFormat", "s"},
    {"userInfo = {a = 1;}; userDictionary = {b = 2;};", "userInfo", "{a = 1; }"},
    {"userDictionary = {b = 2;};", "userInfo", "{b = 2; }"},
    {"externalType = \"char(10)\";", "externalType", "char"},
    {"externalType = \"char(10)\";", "width", "10"},
    {"externalType = \"char(10)\"; width = 5;", "externalType", "char(10)"},
    {"externalType = \"char(10)\"; width = 5;", "width", "5"},
    {"externalType = \"varchar(max)\";", "externalType", "varchar(max)"},
    {"externalType = \"varchar(max)\";", "width", "nil"},
    {"factoryMethodArgumentType = Elsewhere;", "factoryMethodArgumentType", "nil"},
    {"isReadOnly = N; allowsNull = N; width = 0;", "isReadOnly", "nil"},
    {"isReadOnly = N; allowsNull = N; width = 0;", "allowsNull", "nil"},
    {"isReadOnly = N; allowsNull = N; width = 0;", "width", "nil"},
    {"isReadOnly = yes; allowsNull = true;", "isReadOnly", "nil"},
    {"isReadOnly = yes; allowsNull = true;", "allowsNull", "nil"},
};

TEST_F(AttributePropertyList, OlderNamesAndDefaultsWithoutPrototype) {
  for (const OlderNameCase& c : kOlderNames) {
    std::string attribute = std::string("{name = a; columnName = A; ") + c.attribute + "}";
    SCOPED_TRACE(attribute + " " + c.key);
    EXPECT_EQ(valueOf(written(attributeFrom(attribute.c_str())), c.key), c.expected);
  }
}

struct NullCase {
  const char* prototype;  // nullptr: none
  const char* attribute;
  bool allowsNull;
};

const NullCase kNullCases[] = {
    {nullptr, "{name = a; columnName = A;}", false},
    {nullptr, "{name = a; columnName = A; allowsNull = Y;}", true},
    {nullptr, "{name = a; columnName = A; allowsNull = N;}", false},
    {"{name = nullable; allowsNull = Y;}", "{name = a; prototypeName = nullable;}", true},
    {"{name = nullable; allowsNull = Y;}", "{name = a; prototypeName = nullable; allowsNull = N;}", false},
    {"{name = required; allowsNull = N;}", "{name = a; prototypeName = required;}", false},
    {"{name = required; allowsNull = N;}", "{name = a; prototypeName = required; allowsNull = Y;}", true},
};

TEST_F(AttributePropertyList, AllowsNullFromTheListThePrototypeOrNot) {
  for (const NullCase& c : kNullCases) {
    SCOPED_TRACE(c.attribute);
    if (c.prototype) addPrototype(c.prototype);
    EXPECT_EQ(attributeFrom(c.attribute)->allowsNull(), c.allowsNull ? YES : NO);
  }
  // init itself allows null.
  OVAttribute* fresh = OVAttribute::class_()->alloc()->init();
  EXPECT_TRUE(fresh->allowsNull());
  fresh->release();
}

const char* const kPrototype =
    "{name = money; externalType = NUMBER; valueClassName = KSNumber; valueType = d; width = 14; precision = 12;"
    " scale = 2; allowsNull = Y; readFormat = \"%P\"; userInfo = {currency = EUR;}; internalInfo = {tool = 1;};}";

struct PrototypedCase {
  const char* attribute;
  const char* key;
  const char* expected;
};

const PrototypedCase kPrototyped[] = {
    // Taken from the prototype: not written.
    {"{name = a; prototypeName = money; columnName = A;}", "externalType", "nil"},
    {"{name = a; prototypeName = money; columnName = A;}", "width", "nil"},
    {"{name = a; prototypeName = money; columnName = A;}", "allowsNull", "nil"},
    {"{name = a; prototypeName = money; columnName = A;}", "userInfo", "nil"},
    {"{name = a; prototypeName = money; columnName = A;}", "prototypeName", "money"},
    {"{name = a; prototypeName = money; columnName = A;}", "columnName", "A"},
    // Overridden: written, 0 and "N" too.
    {"{name = a; prototypeName = money; width = 0;}", "width", "0"},
    {"{name = a; prototypeName = money; precision = 0;}", "precision", "0"},
    {"{name = a; prototypeName = money; allowsNull = N;}", "allowsNull", "N"},
    {"{name = a; prototypeName = money; isReadOnly = Y;}", "isReadOnly", "Y"},
    {"{name = a; prototypeName = money; externalType = DECIMAL;}", "externalType", "DECIMAL"},
    {"{name = a; prototypeName = money; userInfo = {currency = USD;};}", "userInfo", "{currency = USD; }"},
    // Never written with a prototype, even when the list had one.
    {"{name = a; prototypeName = money; internalInfo = {mine = 1;};}", "internalInfo", "nil"},
    // A prototype the model does not know is dropped.
    {"{name = a; prototypeName = nowhere; columnName = A;}", "prototypeName", "nil"},
};

TEST_F(AttributePropertyList, WithAPrototypeOnlyOverriddenKeysAreWritten) {
  addPrototype(kPrototype);
  for (const PrototypedCase& c : kPrototyped) {
    SCOPED_TRACE(std::string(c.attribute) + " " + c.key);
    EXPECT_EQ(valueOf(written(attributeFrom(c.attribute)), c.key), c.expected);
  }
}

TEST_F(AttributePropertyList, APrototypedAttributeTakesThePrototypesValues) {
  OVAttribute* prototype = addPrototype(kPrototype);
  OVAttribute* a = attributeFrom("{name = a; prototypeName = money; columnName = A;}");
  EXPECT_EQ(a->prototype(), prototype);
  EXPECT_EQ(text(a->externalType()), "NUMBER");
  EXPECT_EQ(text(a->valueClassName()), "KSNumber");
  EXPECT_EQ(a->width(), 14u);
  EXPECT_EQ(a->scale(), 2);
  EXPECT_TRUE(a->allowsNull());
  EXPECT_EQ(describe(a->_internalInfo_()), "{tool = 1; }");
  // A list without user info keeps the prototype's, which stays the
  // prototype's to change.
  EXPECT_EQ(describe(a->userInfo()), "{currency = EUR; }");
  EXPECT_FALSE(a->overridesPrototypeDefinitionForKey(s("userInfo")));
  EXPECT_TRUE(a->overridesPrototypeDefinitionForKey(s("columnName")));
  EXPECT_FALSE(a->overridesPrototypeDefinitionForKey(s("name")));
  EXPECT_TRUE(a->_isKeyEnumDefinedByPrototype(OVAttributeExternalTypeKey));
  EXPECT_FALSE(a->_isKeyEnumOverriden(OVAttributeExternalTypeKey));
  // Without a prototype every prototype key is the attribute's own.
  OVAttribute* plain = attributeFrom("{name = b; columnName = B;}");
  EXPECT_TRUE(plain->overridesPrototypeDefinitionForKey(s("externalType")));
  EXPECT_FALSE(plain->_isKeyEnumDefinedByPrototype(OVAttributeExternalTypeKey));
}

TEST_F(AttributePropertyList, TheDescriptionIsTheWrittenList) {
  OVAttribute* a = attributeFrom(kWrittenBack[0]);
  KSDictionary* described = ks::as<KSDictionary>(a->description()->propertyList());
  EXPECT_TRUE(described->isEqualToDictionary(plist(kWrittenBack[0])));
}

TEST_F(AttributePropertyList, PrototypeKeysByIndex) {
  auto meta = OVAttribute::class_();
  EXPECT_EQ(meta->_prototypeKeys()->count(), 18u);
  EXPECT_EQ(text(meta->_keyForEnum(OVAttributeFactoryMethodArgumentTypeKey)), "factoryMethodArgumentType");
  EXPECT_EQ(meta->_enumForKey(s("allowsNull")), uint32_t{OVAttributeAllowsNullKey});
  EXPECT_EQ(meta->_enumForKey(s("_internalInfo")), uint32_t{OVAttributeInternalInfoKey});
  EXPECT_EQ(meta->_enumForKey(s("name")), uint32_t{KSNotFound});
  EXPECT_EQ(meta->_keyForEnum(18), nil);
}

}  // namespace

}  // namespace attribute_property_list_test
