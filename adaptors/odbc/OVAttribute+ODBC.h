// The category _ODBCPrivate on OVAttribute: an attribute's standard SQL type
// as the ODBC adaptor reads it from the type information of the attribute's
// model. The attribute face belongs to the access layer, which knows no
// adaptor, so the category's messages are sent through these functions.
//
//   int32_t type = odbc::odbcType(attribute);   // SQL_VARCHAR (12) for a varchar column
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSString;
struct OVAttribute;

namespace odbc {

// The ODBC type name ("VARCHAR") of the attribute's external type in the
// type information of its entity's model, or nil (sends odbcTypeString).
inline KSString* odbcTypeString(OVAttribute* attribute) {
  return ks::send<KSString*>(attribute, ks::sel<"odbcTypeString">());
}

// The SQL type code of that name, 0 when there is none (sends odbcType).
inline int32_t odbcType(OVAttribute* attribute) { return ks::send<int32_t>(attribute, ks::sel<"odbcType">()); }

}  // namespace odbc
