// The category _ODBCPrivate of ODBCAdaptor: attributes made from the column
// descriptions of catalogs and result sets. An attribute made here has the
// value class and type of its SQL type, and a width, or a precision and
// scale, only where its adaptor value type uses them.
#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/_ODBCTypeMapping.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovcontrol/OVNull.h"

namespace {

KSString* string(const char* text) { return text ? KSString::class_()->stringWithCString(text) : nil; }

OVAttribute* attributeWithName(ODBCAdaptor*, SEL, KSString* name, KSString* columnName, KSString* externalType,
                               int32_t odbcType, int32_t length, int32_t precision, int32_t scale, BOOL nullable) {
  OVAttribute* attribute = OVAttribute::class_()->alloc()->init()->autorelease();
  attribute->setName(name);
  attribute->setColumnName(columnName);
  if (externalType && ks::pointerBits(externalType) != ks::pointerBits(OVNull::class_()->null()) &&
      externalType->length())
    attribute->setExternalType(externalType);
  if (const ODBCCorrespondingType* row = odbc::correspondingTypeForSqlType(odbcType)) {
    attribute->setValueClassName(string(row->valueClassName));
    attribute->setValueType(string(row->valueType));
  }
  switch (attribute->adaptorValueType()) {
    case OVAdaptorNumberType:
      attribute->setPrecision(static_cast<uint32_t>(precision));
      attribute->setScale(scale);
      attribute->setWidth(0);
      break;
    case OVAdaptorCharactersType:
    case OVAdaptorBytesType:
      // Drivers give a negative length for "no total" (a long column): no limit.
      attribute->setWidth(length > 0 ? static_cast<uint32_t>(length) : 0);
      break;
    case OVAdaptorDateType:
      attribute->setWidth(0);
      break;
  }
  attribute->setAllowsNull(nullable);
  return attribute;
}

}  // namespace

KS_REGISTER_CATEGORY(ODBCAdaptor, _ODBCPrivate,
                     {ks::method<attributeWithName>(
                         "attributeWithName:columnName:externalType:odbcType:length:precision:scale:nullable:")});
