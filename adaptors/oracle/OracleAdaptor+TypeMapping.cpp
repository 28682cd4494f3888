// The type map of OracleAdaptor: server type names to value class names,
// made once from two parallel lists and kept for the life of the process,
// and the server type an attribute gets from its adaptor value type.
#include "adaptors/oracle/OracleAdaptor.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

constexpr const char* externalTypeNames[] = {"VARCHAR2", "NUMBER", "LONG", "ROWID", "DATE",
                                             "RAW",      "LONG RAW", "CHAR", "MLSLABEL", "REFCURSOR"};
constexpr const char* internalTypeNames[] = {"KSString", "KSDecimalNumber", "KSString", "KSString", "KSCalendarDate",
                                             "KSData",   "KSData",          "KSString", "KSData",   "OracleChannel"};
static_assert(sizeof externalTypeNames == sizeof internalTypeNames, "the two lists run in parallel");

KSDictionary* externalToInternalTypeMap(Class, SEL) {
  static KSDictionary* map = [] {
    constexpr uint32_t count = sizeof externalTypeNames / sizeof *externalTypeNames;
    id keys[count];
    id values[count];
    for (uint32_t i = 0; i < count; i++) {
      keys[i] = ks::toId(KSString::class_()->stringWithUTF8String(externalTypeNames[i]));
      values[i] = ks::toId(KSString::class_()->stringWithUTF8String(internalTypeNames[i]));
    }
    return KSRetain(KSDictionary::class_()->dictionaryWithObjects_forKeys_count(values, keys, count));
  }();
  return map;
}

KSString* internalTypeForExternalType(Class self, SEL, KSString* externalType, OVModel*) {
  if (!externalType) return nil;
  return ks::as<KSString>(ks::asClass<OracleAdaptor>(self)->externalToInternalTypeMap()->objectForKey(externalType));
}

KSArray* externalTypesWithModel(Class self, SEL, OVModel*) {
  return ks::asClass<OracleAdaptor>(self)->externalToInternalTypeMap()->allKeys();
}

// Widths from 1 to 2048 fit the short types; 0 means unbounded.
bool fitsShortType(uint32_t width) { return width >= 1 && width <= 2048; }

void assignExternalTypeForAttribute(Class, SEL, OVAttribute* attribute) {
  if (!attribute->valueClassName()) return;
  KSString* type = attribute->externalType();
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      type = ks::str<"NUMBER">();
      break;
    case OVAdaptorCharactersType:
      type = fitsShortType(attribute->width()) ? ks::str<"VARCHAR2">() : ks::str<"LONG">();
      break;
    case OVAdaptorBytesType:
      type = fitsShortType(attribute->width()) ? ks::str<"RAW">() : ks::str<"LONG RAW">();
      break;
    case OVAdaptorDateType:
      type = ks::str<"DATE">();
      break;
  }
  attribute->setExternalType(type);
}

}  // namespace

KS_REGISTER_CATEGORY(OracleAdaptor, TypeMapping, {},
                     {
                         ks::method<externalToInternalTypeMap>("externalToInternalTypeMap"),
                         ks::method<internalTypeForExternalType>("internalTypeForExternalType:model:"),
                         ks::method<externalTypesWithModel>("externalTypesWithModel:"),
                         ks::method<assignExternalTypeForAttribute>("assignExternalTypeForAttribute:"),
                     });
