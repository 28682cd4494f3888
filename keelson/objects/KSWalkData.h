// The generic walker of C values described by type strings, and the byte
// streams it reads and writes: compact integers, C strings with a presence
// byte, and the two tables of primitive writers (a growable buffer, a
// mutable data object). A cursor never reads or writes outside
// [position, end): every read checks the bytes left first, without
// arithmetic that could wrap.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSWalkCursor;

// The primitive operations a walker encodes through, each taking the cursor.
struct KSWalkPrimitives {
  void (*encodeByte)(KSWalkCursor* cursor, uint8_t byte);
  void (*encodeInteger)(KSWalkCursor* cursor, const void* value, uint32_t width);
  void (*encodeCString)(KSWalkCursor* cursor, const char* string);
  void (*encodeBytes)(KSWalkCursor* cursor, const void* bytes, uint32_t length);  // buffer table only
  uint8_t (*decodeByte)(KSWalkCursor* cursor);                                     // buffer table only
};

// What the walker reads from or writes through.
struct KSWalkCursor {
  id data;                             // the data read or the mutable data appended to; nil for a buffer
  uint8_t* position;                   // the next byte to read or write
  uint8_t* end;                        // past the last readable byte, or past the writable buffer
  uint8_t* start;                      // the start of the buffer (of the data's bytes when reading data)
  const KSWalkPrimitives* primitives;  // null when only decoding
  id handler;                          // codes objects: a serialization context or a port coder
  uint8_t portCoder;                   // objects go through the port coder's own messages
  uint8_t reserved;
};

// The walker's modes.
enum : int { KSWalkDecode = 0, KSWalkEncode = 1, KSWalkRelease = 2, KSWalkRetain = 3, KSWalkAutorelease = 4 };

extern "C" {

// The buffer writers (the buffer between start and end grows in its zone)
// and the data-object writers (appending to the cursor's mutable data).
extern const KSWalkPrimitives KSFastFuncList;
extern const KSWalkPrimitives KSDataFuncList;

// Visits the value at address described by the first complete type of type
// in mode and answers the bytes it occupies in memory. Top-level callers
// pass follow set (pointers are followed one level); it is clear inside a
// pointed-to value, a record or an array. Raises the Part's exceptions for
// codes it cannot code and for streams cut short; a present pointer whose
// destination is null cannot be decoded into and raises too.
uint32_t _KSWalkData(int mode, BOOL follow, KSWalkCursor* cursor, void* address, const char* type);

// The walker in modes release, retain and autorelease, pointers followed.
void _KSParseAndRelease(const char* type, void* address);
void _KSParseAndRetain(const char* type, void* address);
void _KSParseAndAutorelease(const char* type, void* address);

// Decoding helpers over cursor->position and cursor->end.
// A compact integer into width bytes at value.
void _KSDecodeCompactInteger(KSWalkCursor* cursor, void* value, uint32_t width);
uint8_t _KSDecodeByte(KSWalkCursor* cursor);
// A C string with its presence byte: a pointer into the stream (null for
// an absent one); a string whose counted bytes do not end with a zero raises.
const char* _KSDecodeCString(KSWalkCursor* cursor);
// Skips count bytes; answers the old position.
uint8_t* _KSSkipBytes(KSWalkCursor* cursor, uint32_t count);
}

namespace ks {
// The compact form of width bytes (4 or 8) at value: a signed count byte,
// then that many bytes least significant first. out holds at least 9 bytes;
// answers the number written.
uint32_t compactInteger(const void* value, uint32_t width, uint8_t* out);
}  // namespace ks
