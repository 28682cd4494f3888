// What OracleSQLExpression shares with its schema generation and with
// OracleChannel: Oracle's null, the type id of an attribute, and the text
// of a statement with the password of a CREATE USER masked, for every place
// a statement is shown rather than run.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;
struct OVAttribute;

namespace oracle::sql {

// OVNull, nil or a string of length 0.
bool isNull(id value);

// The server type id of the attribute's external type; raises as
// +serverTypeIdForName: does.
int32_t serverTypeIdOf(OVAttribute* attribute);

// text with the word after each "IDENTIFIED BY " made "********"; text
// itself when it holds none.
KSString* maskedStatement(KSString* text);

}  // namespace oracle::sql
