// What the concrete columns share: the null test, the bytes a character or
// byte value is sent as, the value made from fetched bytes, and the raise
// for a value its slot cannot hold.
#pragma once

#include <cstdint>

#include "adaptors/oracle/OracleColumn.h"

struct KSData;
struct KSDictionary;

namespace oracle::column {

// Whether value is the shared null.
bool isNull(id value);

// The value as the bytes the server gets: through the attribute's adaptor
// value conversion, a string in the column's encoding (lossy allowed).
// Raises OVGeneralAdaptorException for a value that has no bytes.
KSData* bytesOfInput(OracleConcreteColumn* self, id value);

// A new value owned by the caller from fetched bytes: characters in the
// column's encoding, bytes as data.
id newValueFromBytes(OracleConcreteColumn* self, const void* bytes, uint32_t length, bool isData);

// The one-entry locale dictionary whose KSDecimalSeparator decimals bound
// as text are written with.
KSDictionary* decimalLocale();

// OVGeneralAdaptorException: the value, the attribute's name and why.
[[noreturn]] void refuseInput(OracleConcreteColumn* self, id value, const char* why);

}  // namespace oracle::column
