// How InformixAdaptor maps types and fixes up fetched values. Only CHAR
// and NCHAR values are padded by the server, so only theirs lose trailing
// blanks: a VARCHAR holding blanks or '' comes back as it was stored, and
// an update's locking qualifier still finds its row.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "adaptors/informix/InformixAdaptor.h"
#include "adaptors/informix/_InformixAdaptorSupport.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSDecimal.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace informix {

double roundedThroughText(double value, int width, int digits) {
  int size = std::snprintf(nullptr, 0, "%*.*f", width, digits, value);
  if (size < 0) return value;
  std::vector<char> text(static_cast<size_t>(size) + 1);
  std::snprintf(text.data(), text.size(), "%*.*f", width, digits, value);
  return std::strtod(text.data(), nullptr);
}

}  // namespace informix

namespace {

using ks::str;

KSDictionary* typeMap = nullptr;

KSDictionary* externalToInternalTypeMap(Class, SEL) {
  if (!typeMap) {
    const char* const table[][2] = {
        {"VARCHAR", "KSString"},         {"NVARCHAR", "KSString"}, {"CHAR", "KSString"},
        {"NCHAR", "KSString"},           {"TEXT", "KSString"},     {"INTERVAL", "KSString"},
        {"DECIMAL", "KSDecimalNumber"},  {"MONEY", "KSDecimalNumber"},
        {"INTEGER", "KSNumber"},         {"SMALLINT", "KSNumber"}, {"SERIAL", "KSNumber"},
        {"FLOAT", "KSNumber"},           {"SMALLFLOAT", "KSNumber"},
        {"DATE", "KSCalendarDate"},      {"DATETIME YEAR TO SECOND", "KSCalendarDate"},
        {"BYTE", "KSData"},
    };
    KSMutableDictionary* made = KSMutableDictionary::class_()->alloc()->initWithCapacity(16);
    for (const auto& [external, internal] : table)
      made->setObject_forKey(KSString::class_()->stringWithCString(internal),
                             KSString::class_()->stringWithCString(external));
    typeMap = made;
  }
  return typeMap;
}

KSArray* externalTypesWithModel(Class, SEL, OVModel*) {
  return InformixAdaptor::class_()->externalToInternalTypeMap()->allKeys();
}

KSString* internalTypeForExternalType(Class, SEL, KSString* external, OVModel*) {
  return external ? ks::as<KSString>(InformixAdaptor::class_()->externalToInternalTypeMap()->objectForKey(external))
                  : nil;
}

void assignExternalTypeForAttribute(Class, SEL, OVAttribute* attribute) {
  KSString* type = nil;
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      if (attribute->scale() == 0 && attribute->precision() <= 9)
        type = str<"INTEGER">();
      else
        type = attribute->valueClassName()->isEqualToString(str<"KSNumber">()) ? str<"FLOAT">() : str<"DECIMAL">();
      break;
    case OVAdaptorCharactersType:
      type = attribute->width() >= 1 && attribute->width() <= 255 ? str<"VARCHAR">() : str<"TEXT">();
      break;
    case OVAdaptorBytesType:
      attribute->setWidth(0);
      type = str<"BYTE">();
      break;
    case OVAdaptorDateType:
      type = str<"DATETIME YEAR TO SECOND">();
      break;
  }
  if (type) attribute->setExternalType(type);
}

bool isPadded(OVAttribute* attribute) {
  KSString* type = attribute ? attribute->externalType() : nil;
  return type && (type->isEqualToString(str<"CHAR">()) || type->isEqualToString(str<"NCHAR">()));
}

id fetchedValueForStringValue(InformixAdaptor*, SEL, KSString* value, OVAttribute* attribute) {
  if (!value || !isPadded(attribute)) return value;
  uint32_t end = value->length();
  while (end > 0 && value->characterAtIndex(end - 1) == ' ') end--;
  if (end == 0) return nil;
  return end == value->length() ? value : value->substringToIndex(end);
}

id fetchedValueForNumberValue(InformixAdaptor*, SEL, id value, OVAttribute* attribute) {
  uint32_t precision = attribute->precision();
  if (precision == 0 || !value) return value;
  int32_t scale = attribute->scale();
  KSNumber* number = ks::as<KSNumber>(value);
  if (number->isKindOfClass(KSDecimalNumber::class_())) {
    KSDecimal exact = number->decimalValue();
    KSDecimal rounded;
    KSDecimalRound(&rounded, &exact, static_cast<int16_t>(scale), KSRoundPlain);
    return KSDecimalNumber::class_()->decimalNumberWithDecimal(rounded);
  }
  return KSNumber::class_()->numberWithDouble(
      informix::roundedThroughText(number->doubleValue(), static_cast<int>(precision), scale));
}

id fetchedValueForDateValue(InformixAdaptor*, SEL, id value, OVAttribute*) {
  if (!value) return value;
  KSCalendarDate* copy = ks::as<KSCalendarDate>(ks::as<KSObject>(value)->copy());
  copy->setMilliseconds(0);
  return copy->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(InformixAdaptor, InformixValues,
                     {
                         ks::method<fetchedValueForStringValue>("fetchedValueForStringValue:attribute:"),
                         ks::method<fetchedValueForNumberValue>("fetchedValueForNumberValue:attribute:"),
                         ks::method<fetchedValueForDateValue>("fetchedValueForDateValue:attribute:"),
                     },
                     {
                         ks::method<externalToInternalTypeMap>("externalToInternalTypeMap"),
                         ks::method<externalTypesWithModel>("externalTypesWithModel:"),
                         ks::method<internalTypeForExternalType>("internalTypeForExternalType:model:"),
                         ks::method<assignExternalTypeForAttribute>("assignExternalTypeForAttribute:"),
                     });
