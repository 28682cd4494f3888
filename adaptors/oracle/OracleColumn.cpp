// OracleColumn, the public face of the column cluster: the placeholder that
// picks the concrete class, the abstract operations, the decimal separator
// kept in a one-entry locale dictionary, server type names and attributes
// from described select items. The placeholder and the locale are made on
// first use and kept for the life of the process.
#include "adaptors/oracle/OracleColumn.h"
#include "adaptors/oracle/_OracleColumnSupport.h"

#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "platform/oraclecall/OracleCall.h"

namespace {

using ks::sel;
using ks::str;

OracleColumn* placeholder() {
  static OracleColumn* shared = ks::as<OracleColumn>(KSAllocateObject(OracleColumn::class_(), 0, nullptr));
  return shared;
}

// ---- Class side.

KSDictionary* fakeLocaleForDecimalNumberValues = nullptr;

void useSeparator(KSString* separator) {
  KSDictionary* locale = KSDictionary::class_()->dictionaryWithObject_forKey(separator ? separator : str<".">(),
                                                                            KSDecimalSeparator);
  KSRelease(fakeLocaleForDecimalNumberValues);
  fakeLocaleForDecimalNumberValues = KSRetain(locale);
}

void initialize(Class self, SEL) {
  if (self != OracleColumn::class_() || fakeLocaleForDecimalNumberValues) return;
  useSeparator(KSUserDefaults::class_()->standardUserDefaults()->stringForKey(str<"OVOracleDecimalSeparator">()));
}

KSString* decimalSeparator(Class, SEL) {
  return ks::as<KSString>(oracle::column::decimalLocale()->objectForKey(KSDecimalSeparator));
}

void setDecimalSeparator(Class, SEL, KSString* separator) { useSeparator(separator); }

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == OracleColumn::class_()) return ks::toId(placeholder());
  return KSAllocateObject(self, 0, zone);
}

bool startsWith(KSString* text, const char* prefix) {
  return text && text->hasPrefix(KSString::class_()->stringWithUTF8String(prefix));
}

bool contains(KSString* text, const char* part) {
  return text && text->rangeOfString(KSString::class_()->stringWithUTF8String(part)).length > 0;
}

Class columnClassForAttribute(Class, SEL, OVAttribute* attribute) {
  KSString* type = attribute->externalType();
  if (type && type->isEqualToString(str<"REFCURSOR">())) return OracleRefCursorColumn::class_();
  OVAdaptorValueType valueType = attribute->adaptorValueType();
  if (valueType == OVAdaptorNumberType) return OracleNumberColumn::class_();
  if ((valueType == OVAdaptorCharactersType || valueType == OVAdaptorBytesType) && startsWith(type, "LONG"))
    return OracleLongColumn::class_();
  if (valueType == OVAdaptorDateType) return OracleDateColumn::class_();
  return OracleByteColumn::class_();
}

KSString* nameForOracleServerType(Class, SEL, int32_t type) {
  switch (type) {
    case 1: return str<"VARCHAR2">();
    case 2: return str<"NUMBER">();
    case 8: return str<"LONG">();
    case 11: return str<"ROWID">();
    case 12: return str<"DATE">();
    case 23: return str<"RAW">();
    case 24: return str<"LONG RAW">();
    case 96: return str<"CHAR">();
    case 102: return str<"REFCURSOR">();
    case 106: return str<"MLSLABEL">();
  }
  ks::raise(KSInvalidArgumentException, "*** Unknown Oracle server type: %d.", type);
}

OVAttribute* formatAttribute(Class, SEL, OVAttribute* attribute) { return attribute; }

KSString* valueClassForDescribed(KSString* type, int32_t precision, int32_t scale, bool* integer) {
  *integer = false;
  if (type->isEqualToString(str<"NUMBER">()) && precision >= 1 && precision <= 8 && scale == 0) {
    *integer = true;
    return str<"KSNumber">();
  }
  if (type->isEqualToString(str<"NUMBER">()) || type->isEqualToString(str<"FLOAT">())) return str<"KSDecimalNumber">();
  if (contains(type, "RAW")) return str<"KSData">();
  if (startsWith(type, "DATE")) return str<"KSCalendarDate">();
  if (type->isEqualToString(str<"REFCURSOR">())) return str<"OracleChannel">();
  return str<"KSString">();
}

OVAttribute* attributeForDescription(Class, SEL, KSString* name, KSString* columnName, KSString* type,
                                     int32_t externalLength, int32_t precision, int32_t scale, BOOL nullable) {
  OVAttribute* attribute = OVAttribute::class_()->alloc()->init()->autorelease();
  attribute->setName(name);
  attribute->setColumnName(columnName);
  attribute->setExternalType(type);
  bool integer = false;
  attribute->setValueClassName(valueClassForDescribed(type, precision, scale, &integer));
  if (integer) attribute->setValueType(str<"i">());
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      attribute->setPrecision(uint32_t(precision < 0 ? 0 : precision));
      attribute->setScale(scale);
      attribute->setWidth(0);
      break;
    case OVAdaptorDateType:
      attribute->setWidth(0);
      break;
    default:
      attribute->setWidth(uint32_t(externalLength < 0 ? 0 : externalLength));
  }
  attribute->setAllowsNull(nullable);
  return attribute;
}

OVAttribute* attributeAtPosition(Class self, SEL, int32_t position, OracleCursorArea* cda) {
  int32_t size = 0, nameLength = 256, displaySize = 0;
  int16_t serverType = 0, precision = 0, scale = 0, nullable = 0;
  char name[256];
  if (odescr(cda, position + 1, &size, &serverType, name, &nameLength, &displaySize, &precision, &scale, &nullable) != 0)
    return nil;
  if (nameLength < 0 || nameLength > 256) nameLength = 0;
  KSString* columnName = KSString::class_()->alloc()->initWithCString_length(name, uint32_t(nameLength))->autorelease();
  auto* meta = ks::asClass<OracleColumn>(self);
  return meta->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
      KSString::class_()->stringWithFormat(str<"Attribute%d">(), position), columnName,
      meta->nameForOracleServerType(serverType), size, precision, scale, nullable != 0);
}

// ---- The abstract instance operations.

[[noreturn]] void abstract(id self, SEL cmd) {
  Class cls = ks::rootFace(self)->isa;
  if (cls == OracleColumn::class_())
    ks::raise(KSInvalidArgumentException, "*** -%s cannot be sent to an abstract object of class %@: Create an concrete instance!",
              sel_getName(cmd), KSStringFromClass(cls));
  ks::raise(KSInvalidArgumentException, "*** -%s only defined for abstract class.  Define -[%@ %s]!", sel_getName(cmd),
            KSStringFromClass(cls), sel_getName(cmd));
}

OracleColumn* initWithAttributeChannel(OracleColumn* self, SEL cmd, OVAttribute* attribute,
                                       OVAdaptorChannel* channel) {
  if (self == placeholder()) {
    Class concrete = OracleColumn::class_()->columnClassForAttribute(attribute);
    OracleColumn* column = ks::as<OracleColumn>(KSAllocateObject(concrete, 0, nullptr));
    return column->initWithAttribute_channel(attribute, channel);
  }
  abstract(ks::toId(self), cmd);
}

int32_t columnLength(OracleColumn* self, SEL cmd) { abstract(ks::toId(self), cmd); }
OVAttribute* attribute(OracleColumn* self, SEL cmd) { abstract(ks::toId(self), cmd); }
void define(OracleColumn* self, SEL cmd, OracleCursorArea*, int32_t, int32_t) { abstract(ks::toId(self), cmd); }
BOOL canUseArrayFetching(OracleColumn* self, SEL cmd) { abstract(ks::toId(self), cmd); }
id fetchFromIndex(OracleColumn* self, SEL cmd, int32_t, KSZone*) { abstract(ks::toId(self), cmd); }
void bindToVariable(OracleColumn* self, SEL cmd, KSString*, OracleCursorArea*) { abstract(ks::toId(self), cmd); }
void takeInputValue(OracleColumn* self, SEL cmd, id) { abstract(ks::toId(self), cmd); }

}  // namespace

KSDictionary* oracle::column::decimalLocale() {
  if (!fakeLocaleForDecimalNumberValues) initialize(OracleColumn::class_(), nullptr);
  return fakeLocaleForDecimalNumberValues;
}

KS_CLASS_DEFINITION(OracleColumn, KSObject);
KS_REGISTER_CLASS(OracleColumn,
                  {
                      ks::method<initWithAttributeChannel>("initWithAttribute:channel:"),
                      ks::method<columnLength>("columnLength"),
                      ks::method<attribute>("attribute"),
                      ks::method<define>("defineWithCursor:selectPosition:rowCapacity:"),
                      ks::method<canUseArrayFetching>("canUseArrayFetching"),
                      ks::method<fetchFromIndex>("fetchFromIndex:zone:"),
                      ks::method<bindToVariable>("bindToVariableNamed:withCda:"),
                      ks::method<takeInputValue>("takeInputValue:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<decimalSeparator>("decimalSeparator"),
                      ks::method<setDecimalSeparator>("setDecimalSeparator:"),
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<columnClassForAttribute>("columnClassForAttribute:"),
                      ks::method<nameForOracleServerType>("nameForOracleServerType:"),
                      ks::method<formatAttribute>("formatAttribute:"),
                      ks::method<attributeForDescription>(
                          "attributeWithName:columnName:externalType:externalLength:precision:scale:nullable:"),
                      ks::method<attributeAtPosition>("attributeAtPosition:cursor:"),
                  });
