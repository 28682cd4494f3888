// The type-directed serialization of C values into data objects: the
// walker of KSWalkData.h appending to a mutable data through the
// data-object writers, and reading back from a data object at a byte
// offset. Objects inside a value are handed to a context object, which
// answers serializeObjectAt:ofObrtType:intoData: and
// deserializeObjectAt:ofObrtType:fromData:atCursor:. The methods are
// categories of KSMutableData and KSData; these inline sends reach them.
#pragma once

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableData.h"

namespace ks {

// Appends the value at address, described by type, to data.
inline void serializeDataAt(KSMutableData* data, const void* address, const char* type, id context) {
  send<void>(data, sel<"serializeDataAt:ofObrtType:context:">(), address, type, context);
}

// Reads a value described by type from data at *cursor into address and
// advances *cursor past it; reading past the data's end raises.
inline void deserializeDataAt(KSData* data, void* address, const char* type, uint32_t* cursor, id context) {
  send<void>(data, sel<"deserializeDataAt:ofObrtType:atCursor:context:">(), address, type, cursor, context);
}

}  // namespace ks
