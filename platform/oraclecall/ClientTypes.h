// Values in and out of a caller's buffers by client type (OracleCall.h):
// what a define's element or an out bind receives, and what a bound buffer
// holds when a statement runs. Numbers reach text as "%.15g" of a double
// and exactly from an integer; bytes reach text as upper-case hex.
#pragma once

#include <cstdint>

#include "platform/sqlstandin/Value.h"

namespace oraclecall {

// Whether a define may use the type; whether a bind may.
bool isDefineType(int clientType);
bool isBindType(int clientType);

// Writes a value that is not NULL into a slot of `capacity` bytes. Answers
// 0 or an error code; `*length` gets the bytes the slot holds, `*whole`
// the value's full length (above `*length` when the slot cut it).
int writeSlot(const sqlstandin::Value& value, int clientType, void* slot, int32_t capacity, uint32_t* length,
              uint32_t* whole);

// Reads the value a bound slot holds: `given` (may be null) the bytes in
// use, else the capacity; the long kinds (94, 95) carry their length in
// their first 4 bytes, the capacity -1 when the caller sets no bound.
int readSlot(const void* slot, int32_t capacity, const uint16_t* given, int clientType, sqlstandin::Value* value);

}  // namespace oraclecall
