// The reader of the binary property-list form, shared by KSDeserializer and
// the lazy containers. A Reader never reads at or past its end: every count
// is checked against the bytes that could hold it before anything is
// allocated, and every element read from a length table stays inside the
// range its table word gives it, so no byte is decoded twice for one read.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

#include "keelson/os/KSZone.h"

struct KSData;

namespace ks::binplist {

// Containers nest at most this deep; deeper input raises.
constexpr uint32_t kMaxDepth = 256;

struct Reader {
  KSData* data;          // holds the bytes; lazy containers retain it
  const uint8_t* bytes;  // data's bytes
  bool mutableContainers;
  KSZone* zone;
  uint32_t lazyThreshold;  // 0: never lazy
  uint32_t depth;
};

// The word at cursor, which moves past it; raises when it is not below end.
uint32_t word(const Reader& r, uint32_t* cursor, uint32_t end);
// The element at cursor, retained, or nil for nil, unknown types and
// unconvertible strings; the cursor moves past it. Raises KSRangeException
// for anything that does not fit before end.
id readObject(Reader& r, uint32_t* cursor, uint32_t end);
// Whether an element of this type word reads as an object (and not nil);
// strings of either kind always convert. Keys count only as strings.
bool keptType(uint32_t type);
bool keptKeyType(uint32_t type);
// The type word at cursor (after a leading zero word), the cursor moving past it.
uint32_t typeWord(const Reader& r, uint32_t* cursor, uint32_t end);
// Moves the cursor past the key element at it without decoding it; answers its type.
uint32_t skipKey(const Reader& r, uint32_t* cursor, uint32_t end);
// The key at cursor, retained, or nil when it is not a string.
id readKey(Reader& r, uint32_t* cursor, uint32_t end);
// The sum of count table words at cursor; raises when it does not fit
// between the table's end and end.
uint32_t tableSum(const Reader& r, uint32_t table, uint32_t count, uint32_t end);
// Reads count elements laid out by the table at table, nil ones dropped in
// order (logged with what), into out (retained); answers how many were kept.
uint32_t readTabled(Reader& r, uint32_t table, uint32_t count, uint32_t end, id* out);
// Reads the count keys at keys and the values after their table, entries
// with a nil key or value dropped in order and logged; answers how many
// pairs were kept (retained) in keysOut and valuesOut.
uint32_t readEntries(Reader& r, uint32_t keys, uint32_t count, uint32_t end, id* keysOut, id* valuesOut);

}  // namespace ks::binplist
