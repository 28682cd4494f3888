// Tests of attribute values: validation with its conversions and messages,
// values made from fetched bytes with and without custom factories, the
// conversion for the adaptor and dates with milliseconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/OVNull.h"

namespace attribute_values_test {

// A custom value class: made by a factory from a string, data or bytes,
// and turned back into a string for the adaptor.
struct TestMoney : KSObject {
  KS_CLASS_FACE(TestMoney)
  KSString* _text;
  KSString* text() { return ks::send<KSString*>(this, ks::sel<"amountText">()); }
};

// An attribute class that a test gives a conversion for the adaptor or an
// adaptor value type of its own for a while.
struct TestOwnAttribute : OVAttribute {
  KS_CLASS_FACE(TestOwnAttribute)
};

namespace {

KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

TestMoney* newMoney(KSString* text) {
  TestMoney* money = TestMoney::class_()->alloc()->init()->autorelease();
  money->_text = text->copy()->retain();
  money->_text->release();
  return money;
}

id moneyWithString(Class, SEL, KSString* text) { return newMoney(text); }
id moneyWithData(Class, SEL, KSData* data) {
  return newMoney(KSString::class_()->alloc()->initWithBytes_length_encoding(data->bytes(), data->length(),
                                                                             KSUTF8StringEncoding)->autorelease());
}
id moneyWithBytes(Class, SEL, const void* bytes, uint32_t length) {
  return newMoney(
      KSString::class_()->alloc()->initWithBytes_length_encoding(bytes, length, KSUTF8StringEncoding)->autorelease());
}
KSString* amountText(TestMoney* self, SEL) { return self->_text; }
void deallocMoney(TestMoney* self, SEL) {
  if (self->_text) self->_text->release();
  ks::sendSuper<void>(&TestMoney::_obrt_class, self, ks::sel<"dealloc">());
}

KSDictionary* plist(const std::string& textForm) { return ks::as<KSDictionary>(s(textForm.c_str())->propertyList()); }

// An entity Item with the attributes given as property-list text and the
// attribute "id" as its primary key.
OVEntity* itemWith(const std::string& attributes) {
  std::string form = "{name = Item; attributes = ({name = id; columnName = ID; valueClassName = KSNumber; "
                     "valueType = i;}, " +
                     attributes + "); primaryKeyAttributes = (id);}";
  return ks::as<OVEntity>(OVEntity::class_()->alloc()->initWithPropertyList_owner(plist(form), nil)->autorelease());
}

// The attribute "a" of an entity made with one more attribute of these keys.
OVAttribute* attribute(const std::string& keys) {
  return itemWith("{name = a; columnName = A; " + keys + "}")->attributeNamed(s("a"));
}

std::string className(id object) { return object ? text(KSStringFromClass(ks::rootFace(object)->isa)) : "nil"; }

std::string reasonOf(id exception) { return exception ? text(ks::as<KSException>(exception)->reason()) : ""; }

id refusingConversion(OVAttribute*, SEL, id) { ks::raise(KSInvalidArgumentException, "not for this adaptor"); }
OVAdaptorValueType numberType(OVAttribute*, SEL) { return OVAdaptorNumberType; }

}  // namespace

KS_CLASS_DEFINITION(TestMoney, KSObject);
KS_CLASS_DEFINITION(TestOwnAttribute, OVAttribute);
KS_REGISTER_CLASS(TestOwnAttribute, {}, {});
KS_REGISTER_CLASS(TestMoney, {ks::method<amountText>("amountText"), ks::method<deallocMoney>("dealloc")},
                  {ks::method<moneyWithString>("moneyWithString:"), ks::method<moneyWithData>("moneyWithData:"),
                   ks::method<moneyWithBytes>("moneyWithBytes:length:")});

struct AttributeValues : ::testing::Test {
  ks::AutoreleasePool pool;
};

// ---- Validation

TEST_F(AttributeValues, ValidationConvertsMeasuresAndNamesWhatFails) {
  struct Case {
    const char* keys;
    id (*value)();
    const char* reason;    // empty: valid
    const char* replaced;  // the class and description of the value afterwards, when valid
  } cases[] = {
      // Text of an int becomes the int for an "i" number.
      {"valueClassName = KSNumber; valueType = i;", []() -> id { return s("42"); }, "", "number:42"},
      // Without a value type no number reads from the text.
      {"valueClassName = KSNumber;", []() -> id { return s("42"); },
       "Error encountered converting value of class %C to type specified in attribute 'a' of entity 'Item'", ""},
      {"valueClassName = KSDecimalNumber;", []() -> id { return s("12.50"); }, "", "decimal:12.5"},
      {"valueClassName = KSString; width = 3;", []() -> id { return s("abcd"); },
       "Value for attribute 'a' exceeds maximum length of 3 characters", ""},
      {"valueClassName = KSString; width = 3;", []() -> id { return s("abc"); }, "", "string:abc"},
      {"valueClassName = KSData; width = 2;",
       []() -> id { return KSData::class_()->dataWithBytes_length("xyz", 3); },
       "Value for attribute 'a' exceeds maximum length of 2 characters", ""},
      // A number is never measured against the width.
      {"valueClassName = KSNumber; valueType = i; width = 1;",
       []() -> id { return KSNumber::class_()->numberWithInt(12345); }, "", "number:12345"},
      // A name that names no class accepts anything as it is.
      {"valueClassName = NoSuchValueClass;", []() -> id { return s("free"); }, "", "string:free"},
      {"allowsNull = N;", []() -> id { return nil; }, "The 'a' property is not allowed to be NULL", ""},
      {"allowsNull = N;", []() -> id { return OVNull::class_()->null(); }, "The 'a' property is not allowed to be NULL",
       ""},
      {"allowsNull = Y;", []() -> id { return OVNull::class_()->null(); }, "", "null"},
      // A conversion method answering the wrong kind fails the adaptor step.
      {"valueClassName = KSData; adaptorValueConversionMethodName = description;",
       []() -> id { return KSData::class_()->dataWithBytes_length("xy", 2); },
       "Error encountered converting value of class %C to type specified in attribute 'a' of entity 'Item'", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    OVAttribute* a = attribute(c.keys);
    id original = c.value();
    id value = original;
    id refused = a->validateValue(&value);
    std::string expected = c.reason;
    if (size_t at = expected.find("%C"); at != std::string::npos) expected.replace(at, 2, className(original));
    EXPECT_EQ(reasonOf(refused), expected);
    if (refused) {
      EXPECT_EQ(text(ks::as<KSException>(refused)->name()), "OVValidationException");
      EXPECT_EQ(value, original);
      continue;
    }
    std::string got;
    KSObject* v = ks::rootFace(value);
    if (!value || value == OVNull::class_()->null())
      got = "null";
    else if (v->isKindOfClass(KSDecimalNumber::class_()))
      got = "decimal:" + describe(value);
    else if (v->isKindOfClass(KSNumber::class_()))
      got = "number:" + std::to_string(ks::as<KSNumber>(value)->intValue());
    else if (v->isKindOfClass(KSString::class_()))
      got = "string:" + describe(value);
    EXPECT_EQ(got, c.replaced);
  }
}

TEST_F(AttributeValues, NullIsAcceptedForPrimaryKeyThatRefusesNull) {
  OVEntity* item = itemWith("{name = a; columnName = A;}");
  OVAttribute* key = item->attributeNamed(s("id"));
  ASSERT_FALSE(key->allowsNull());
  id value = nil;
  EXPECT_EQ(key->validateValue(&value), nullptr);
  value = OVNull::class_()->null();
  EXPECT_EQ(key->validateValue(&value), nullptr);
}

// A string already of the value class needs no conversion only while the
// attribute's class converts and types values as OVAttribute does: one that
// gains its own conversion or adaptor value type after validating a value
// (as a category loaded later would give it) has it asked for the next.
TEST_F(AttributeValues, ValidationAsksAConversionOrValueTypeTheClassGainsLater) {
  struct Case {
    const char* what;
    obrt_method method;
  } cases[] = {
      {"conversion", ks::method<refusingConversion>("adaptorValueByConvertingAttributeValue:")},
      // A string is no number: the stock conversion refuses it.
      {"value type", ks::method<numberType>("adaptorValueType")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OVAttribute* a = attribute("valueClassName = KSString; width = 8;");
    a->isa = TestOwnAttribute::class_();
    id value = s("abc");
    EXPECT_EQ(a->validateValue(&value), nullptr);
    obrt_method_list* own = ks::makeMethodList({c.method});
    class_addMethods(TestOwnAttribute::class_(), own);
    id refused = a->validateValue(&value);
    class_removeMethods(TestOwnAttribute::class_(), own);
    free(own);
    a->isa = OVAttribute::class_();
    EXPECT_EQ(reasonOf(refused), "Error encountered converting value of class " + className(value) +
                                     " to type specified in attribute 'a' of entity 'Item'");
  }
}

// ---- Conversion for the adaptor

TEST_F(AttributeValues, ConversionForTheAdaptorRaisesWithBothBlanks) {
  OVAttribute* a = attribute("valueClassName = KSNumber; valueType = i;");
  KSString* value = s("seven");
  Raised raised = raisedBy([&] { a->adaptorValueByConvertingAttributeValue(value); });
  char address[32];
  snprintf(address, sizeof address, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)));
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "adaptorValueByConvertingAttributeValue: -- OVAttribute " + std::string(address) +
                               ": unable to convert value of class " + className(value) +
                               " for attribute  a in entity Item to adaptor type OVAdaptorNumberType");
  // A value of the adaptor class passes, a conversion method is applied first.
  KSNumber* seven = KSNumber::class_()->numberWithInt(7);
  EXPECT_EQ(a->adaptorValueByConvertingAttributeValue(seven), seven);
  OVAttribute* custom = attribute(
      "valueClassName = TestMoney; factoryMethodArgumentType = OVFactoryMethodArgumentIsKSString; "
      "valueFactoryMethodName = \"moneyWithString:\"; adaptorValueConversionMethodName = amountText;");
  EXPECT_EQ(describe(custom->adaptorValueByConvertingAttributeValue(newMoney(s("9.99")))), "9.99");
}

TEST_F(AttributeValues, AdaptorValueTypeOfAStringSubclassFollowsTheFactoryArgument) {
  EXPECT_EQ(attribute("valueClassName = KSMutableString; factoryMethodArgumentType = "
                      "OVFactoryMethodArgumentIsKSString;")
                ->adaptorValueType(),
            OVAdaptorCharactersType);
  EXPECT_EQ(attribute("valueClassName = KSMutableString;")->adaptorValueType(), OVAdaptorBytesType);
  EXPECT_EQ(attribute("valueClassName = KSString;")->adaptorValueType(), OVAdaptorCharactersType);
}

// ---- Values from bytes

TEST_F(AttributeValues, FactoriesServeOnlyTheOperationTheirArgumentFits) {
  struct Case {
    const char* argumentType;
    const char* factory;
    const char* fromBytes;     // what newValueForBytes:length: answers
    const char* inEncoding;    // what newValueForBytes:length:encoding: answers
  } cases[] = {
      {"OVFactoryMethodArgumentIsKSString", "moneyWithString:", "nil", "TestMoney:12.30"},
      {"OVFactoryMethodArgumentIsKSData", "moneyWithData:", "TestMoney:12.30", "nil"},
      {"OVFactoryMethodArgumentIsBytes", "moneyWithBytes:length:", "TestMoney:12.30", "TestMoney:12.30"},
  };
  auto shown = [](id made) -> std::string {
    if (!made) return "nil";
    std::string shown = className(made) + ":" + text(ks::as<TestMoney>(made)->text());
    ks::rootFace(made)->release();
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argumentType);
    OVAttribute* a = attribute(std::string("valueClassName = TestMoney; factoryMethodArgumentType = ") +
                               c.argumentType + "; valueFactoryMethodName = \"" + c.factory + "\";");
    EXPECT_EQ(shown(a->newValueForBytes_length("12.30", 5)), c.fromBytes);
    EXPECT_EQ(shown(a->newValueForBytes_length_encoding("12.30", 5, KSUTF8StringEncoding)), c.inEncoding);
  }
}

TEST_F(AttributeValues, PlainClassesComeStraightFromTheBytes) {
  id data = attribute("valueClassName = KSData;")->newValueForBytes_length("ab", 2);
  EXPECT_TRUE(ks::rootFace(data)->isKindOfClass(KSData::class_()));
  EXPECT_EQ(ks::as<KSData>(data)->length(), 2u);
  ks::rootFace(data)->release();
  // Without a factory a custom class gets plain strings.
  id plain = attribute("valueClassName = TestMoney;")->newValueForBytes_length_encoding("ab", 2, KSUTF8StringEncoding);
  EXPECT_EQ(describe(plain), "ab");
  EXPECT_TRUE(ks::rootFace(plain)->isKindOfClass(KSString::class_()));
  ks::rootFace(plain)->release();
}

TEST_F(AttributeValues, EncodingZeroReadsDefaultCStringBytes) {
  OVAttribute* a = attribute("valueClassName = KSString;");
  const char bytes[] = "caf\xe9";
  id made = a->newValueForBytes_length_encoding(bytes, 4, 0);
  ASSERT_NE(made, nullptr);
  KSString* expected = KSString::class_()->stringWithCString_length(bytes, 4);
  EXPECT_TRUE(ks::as<KSString>(made)->isEqualToString(expected)) << describe(made);
  EXPECT_EQ(ks::as<KSString>(made)->length(), 4u);
  ks::rootFace(made)->release();
}

// A value class name that names no class: each operation keeps its own
// plain class and never sends the factory, in either order.
TEST_F(AttributeValues, UnknownValueClassFallsBackPerOperationInEitherOrder) {
  for (bool bytesFirst : {true, false}) {
    SCOPED_TRACE(bytesFirst ? "bytes first" : "encoding first");
    OVAttribute* a = attribute(
        "valueClassName = NoSuchValueClass; factoryMethodArgumentType = OVFactoryMethodArgumentIsKSString; "
        "valueFactoryMethodName = \"moneyWithString:\";");
    id data = nil;
    id string = nil;
    Raised raised = raisedBy([&] {
      if (bytesFirst) data = a->newValueForBytes_length("xy", 2);
      string = a->newValueForBytes_length_encoding("xy", 2, KSUTF8StringEncoding);
      if (!bytesFirst) data = a->newValueForBytes_length("xy", 2);
    });
    EXPECT_EQ(raised.reason, "");
    EXPECT_EQ(className(data).find("Data") != std::string::npos, true) << className(data);
    EXPECT_TRUE(string && ks::rootFace(string)->isKindOfClass(KSString::class_())) << className(string);
    if (data) ks::rootFace(data)->release();
    if (string) ks::rootFace(string)->release();
  }
}

TEST_F(AttributeValues, ChangingTheValueClassNameDropsTheKeptClass) {
  OVAttribute* a = attribute("valueClassName = KSString;");
  id first = a->newValueForBytes_length_encoding("5", 1, KSUTF8StringEncoding);
  EXPECT_TRUE(ks::rootFace(first)->isKindOfClass(KSString::class_()));
  ks::rootFace(first)->release();
  a->setValueClassName(s("TestMoney"));
  a->setFactoryMethodArgumentType(OVFactoryMethodArgumentIsKSString);
  a->setValueFactoryMethodName(s("moneyWithString:"));
  id second = a->newValueForBytes_length_encoding("5", 1, KSUTF8StringEncoding);
  EXPECT_EQ(className(second), "TestMoney");
  if (second) ks::rootFace(second)->release();
}

// ---- Dates

TEST_F(AttributeValues, DatesComeInTheServerZoneWithMilliseconds) {
  KSTimeZone* berlin = KSTimeZone::class_()->timeZoneWithName(s("Europe/Berlin"));
  ASSERT_NE(berlin, nullptr);
  OVAttribute* a = attribute("valueClassName = KSCalendarDate; serverTimeZone = UTC;");
  struct Case {
    KSTimeZone* given;
    int hourShown;  // in the server zone
  } cases[] = {{berlin, 11}, {nullptr, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? "with a zone" : "without a zone");
    KSCalendarDate* date = a->newDateForYear_month_day_hour_minute_second_millisecond_timezone_zone(
        2001, 1, 15, 12, 30, 45, 250, c.given, nullptr);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(text(date->timeZone()->name()), "UTC");
    EXPECT_EQ(date->hourOfDay(), c.hourShown);
    EXPECT_EQ(date->secondOfMinute(), 45);
    double seconds = date->timeIntervalSinceReferenceDate();
    EXPECT_NEAR(seconds - std::floor(seconds), 0.25, 1e-6);
    date->release();
  }
}

}  // namespace attribute_values_test
