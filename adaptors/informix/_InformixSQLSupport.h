// What InformixSQLExpression's files and InformixChannel share about SQL
// text: which external types travel only as bind variables, the checks
// that keep names pasted into statements to plain identifiers, and the
// MATCHES pattern of a case-insensitive match.
#pragma once

#include "runtime/obrt_types.h"

struct KSString;

namespace informix {

// Whether the external type begins with "BYTE" or "TEXT".
bool isLargeObjectType(KSString* externalType);

// What a name pasted into a statement may add to a plain identifier.
enum class NameForm {
  Plain,     // name
  Database,  // name or name@server
  Owned,     // name or owner.name
};

// Whether name is a letter or "_" followed by letters, digits, "_" or "$",
// in the form given; nil and the empty name are not.
bool isIdentifier(KSString* name, NameForm form);

// Raises KSInvalidArgumentException naming what (a "database name", ...)
// unless name is an identifier of the form; answers name.
KSString* checkedIdentifier(KSString* name, NameForm form, const char* what);

// The MATCHES pattern of a quoted like-pattern literal ('ab*'), every letter
// matching both cases: a plain or escaped letter becomes "[Aa]", each letter
// member of a bracket expression gets its other case inside the brackets,
// wildcards and escapes of other characters stay as they are.
KSString* caseInsensitiveMatchesPattern(KSString* literal);

}  // namespace informix
