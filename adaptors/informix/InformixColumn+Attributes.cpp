// The class side of InformixColumn that describes columns: the server
// type names, the settings a catalog length gives, and attributes made
// from catalog rows and from described result entries.
#include <cstdio>
#include <string>

#include "adaptors/informix/_InformixColumnSupport.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"

namespace {

using ks::str;

const char* const serverTypes[] = {"CHAR",    "SMALLINT", "INTEGER", "FLOAT", "SMALLFLOAT", "DECIMAL",
                                   "SERIAL",  "DATE",     "MONEY",   nullptr, "DATETIME",   "BYTE",
                                   "TEXT",    "VARCHAR",  "INTERVAL", "NCHAR", "NVARCHAR"};

const char* unitName(int code) {
  switch (code) {
    case 2: return "MONTH";
    case 4: return "DAY";
    case 6: return "HOUR";
    case 8: return "MINUTE";
    case 10: return "SECOND";
    case 11: return "FRACTION(1)";
    case 12: return "FRACTION";
    case 13: return "FRACTION(3)";
    case 14: return "FRACTION(4)";
    case 15: return "FRACTION(5)";
    default: return "YEAR";
  }
}

KSString* string(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

KSString* nameForInformixServerType(Class, SEL, int32_t code) {
  if (code < 0 || code > 16 || !serverTypes[code])
    ks::raise(KSInvalidArgumentException, "*** - unknown Informix server type: %d.", code);
  return string(serverTypes[code]);
}

void setExternalType(Class, SEL, KSString* type, OVAttribute* attribute, int32_t length) {
  auto is = [&](const char* prefix) { return type->hasPrefix(string(prefix)); };
  if (is("NVARCHAR") || is("VARCHAR")) {
    attribute->setWidth(length & 0xFF);
    attribute->setExternalType(is("NVARCHAR") ? str<"NVARCHAR">() : str<"VARCHAR">());
  } else if (is("DECIMAL") || is("MONEY")) {
    if (length & 0xFF) attribute->setScale(length & 0xFF);
    attribute->setPrecision((length >> 8) & 0xFF);
    attribute->setExternalType(is("DECIMAL") ? str<"DECIMAL">() : str<"MONEY">());
  } else if (is("NCHAR") || is("CHAR")) {
    attribute->setWidth(static_cast<uint32_t>(length));
    attribute->setExternalType(is("NCHAR") ? str<"NCHAR">() : str<"CHAR">());
  } else if (is("TEXT") || is("BYTE")) {
    attribute->setWidth(0);
  } else if (is("DATETIME") || is("INTERVAL")) {
    int qualifier = length & 0xFF;
    std::string name = std::string(is("DATETIME") ? "DATETIME" : "INTERVAL") + " " + unitName(qualifier >> 4) + " TO " +
                       unitName(qualifier & 0x0F);
    attribute->setExternalType(string(name));
  }
}

OVAttribute* attributeWithName(Class self, SEL, KSString* name, KSString* columnName, KSString* externalType,
                               int32_t length, int32_t, int32_t, BOOL nullable) {
  OVAttribute* attribute = OVAttribute::class_()->alloc()->init()->autorelease();
  attribute->setName(name);
  attribute->setColumnName(columnName);
  attribute->setExternalType(externalType);
  ks::asClass<InformixColumn>(self)->setExternalType_attribute_length(externalType, attribute, length);
  auto is = [&](const char* prefix) { return externalType->hasPrefix(string(prefix)); };
  auto set = [&](const char* valueClass, const char* valueType) {
    attribute->setValueClassName(string(valueClass));
    if (valueType) attribute->setValueType(string(valueType));
  };
  if (is("INTEGER") || is("SERIAL") || is("SMALLINT")) {
    set("KSNumber", "i");
  } else if (is("DECIMAL") || is("MONEY")) {
    set("KSDecimalNumber", nullptr);
  } else if (is("SMFLOAT") || is("SMALLFLOAT")) {
    set("KSNumber", "f");
  } else if (is("FLOAT")) {
    set("KSNumber", "d");
  } else if (is("TEXT")) {
    set("KSString", nullptr);
    attribute->setWidth(0);
  } else if (is("BYTE")) {
    set("KSData", nullptr);
    attribute->setWidth(0);
  } else if (is("INTERVAL")) {
    set("KSString", nullptr);
  } else if (is("DATE")) {
    set("KSCalendarDate", nullptr);
  } else {
    set("KSString", nullptr);
  }
  attribute->setAllowsNull(nullable);
  return attribute;
}

OVAttribute* attributeAtPosition(Class self, SEL, int32_t position, informix_cursor* cursor) {
  sqlda* area = cursor ? cursor->sqlda_ptr : nullptr;
  if (!area || position < 0 || position >= area->sqld) return nil;
  const ifx_sqlvar& entry = area->sqlvar[position];
  InformixColumn::Meta<InformixColumn>* columns = ks::asClass<InformixColumn>(self);
  return columns->attributeWithName_columnName_externalType_externalLength_precision_scale_nullable(
      string("Attribute" + std::to_string(position)), string(entry.sqlname ? entry.sqlname : ""),
      columns->nameForInformixServerType(entry.sqltype & ~IFX_NOT_NULL), static_cast<uint16_t>(entry.sqllen), 0, 0,
      YES);
}

}  // namespace

KS_REGISTER_CATEGORY(InformixColumn, InformixAttributes, {},
                     {
                         ks::method<nameForInformixServerType>("nameForInformixServerType:"),
                         ks::method<setExternalType>("setExternalType:attribute:length:"),
                         ks::method<attributeWithName>(
                             "attributeWithName:columnName:externalType:externalLength:precision:scale:nullable:"),
                         ks::method<attributeAtPosition>("attributeAtPosition:cursor:"),
                     });
