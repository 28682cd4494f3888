// KSDeserializer: reads the binary property-list form. Counts, lengths and
// table sums come from outside, so each is checked against the bytes left
// before it is used, sums are taken in 64 bits, and nesting is bounded;
// malformed input raises KSRangeException and never reads outside the data.
#include "keelson/objects/KSSerializer.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSDeserializerPrivate.h"
#include "keelson/objects/KSLazyDeserializationFault.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace ks::binplist {

namespace {

constexpr uint32_t kAlignedMarker = 0x80000000u;

[[noreturn]] void malformed(uint32_t at, uint32_t end) {
  ks::raise(KSRangeException, "*** malformed serialization: %u bytes needed at %u, %u available", 4u, at, end);
}

bool fits(uint32_t at, uint64_t count, uint32_t end) { return at <= end && count <= uint64_t(end - at); }

// The aligned block at cursor: its bytes' offset and length; the cursor
// moves past the padding.
uint32_t alignedBytes(const Reader& r, uint32_t* cursor, uint32_t end, uint32_t* length) {
  uint32_t n = word(r, cursor, end);
  if (n == kAlignedMarker) {
    n = word(r, cursor, end);
    uint32_t gap = word(r, cursor, end);
    if (!fits(*cursor, gap, end)) malformed(*cursor, end);
    *cursor += gap;
  }
  uint64_t padded = (uint64_t(n) + 3) & ~uint64_t(3);
  if (!fits(*cursor, padded, end)) malformed(*cursor, end);
  uint32_t start = *cursor;
  *cursor += uint32_t(padded);
  *length = n;
  return start;
}

// The texts 8-bit strings most often hold, answered as shared constants.
KSString* sharedText(const uint8_t* bytes, uint32_t length) {
  static KSString* const digits[] = {ks::str<"0">(), ks::str<"1">(), ks::str<"2">(), ks::str<"3">(), ks::str<"4">()};
  std::string_view text(reinterpret_cast<const char*>(bytes), length);
  if (length == 0) return ks::str<"">();
  if (length == 1 && bytes[0] >= '0' && bytes[0] <= '4') return digits[bytes[0] - '0'];
  if (text == "NO") return ks::str<"NO">();
  if (text == "No") return ks::str<"No">();
  if (text == "YES") return ks::str<"YES">();
  if (text == "Yes") return ks::str<"Yes">();
  return nullptr;
}

id newString(const Reader& r, uint32_t start, uint32_t length, KSStringEncoding encoding) {
  KSString* string = KSString::class_()->allocWithZone(r.zone);
  return string->initWithBytes_length_encoding(r.bytes + start, length, encoding);
}

// The container's count, checked against the least its entries take:
// perEntry bytes each.
uint32_t countWord(const Reader& r, uint32_t* cursor, uint32_t end, uint32_t perEntry) {
  uint32_t count = word(r, cursor, end);
  if (!fits(*cursor, uint64_t(count) * perEntry, end)) malformed(*cursor, end);
  return count;
}

struct Depth {
  explicit Depth(Reader& r) : r_(r) {
    if (++r_.depth > kMaxDepth)
      ks::raise(KSRangeException, "*** malformed serialization: nested deeper than %u", kMaxDepth);
  }
  ~Depth() { r_.depth--; }
  Reader& r_;
};

// Releases what a failed read had already decoded.
struct Held {
  std::vector<id> objects;
  ~Held() {
    for (id o : objects)
      if (o) ks::rootFace(o)->release();
  }
};

id readArray(Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t count = countWord(r, cursor, end, 8);
  uint32_t table = *cursor;
  uint32_t sum = tableSum(r, table, count, end);
  uint32_t after = table + 4 * count + sum;
  Class cls = r.mutableContainers ? &KSMutableArray::_obrt_class : &KSArray::_obrt_class;
  if (count && !r.mutableContainers && r.lazyThreshold && 4 * uint64_t(count) >= r.lazyThreshold) {
    *cursor = after;
    return ks::lazy::newFault(r, cls, KSRange{table, after - table}, count, false);
  }
  Held held;
  held.objects.resize(count);
  uint32_t kept = readTabled(r, table, count, after, held.objects.data());
  *cursor = after;
  return ks::send<id>(ks::send<id>(cls, ks::sel<"allocWithZone:">(), r.zone), ks::sel<"initWithObjects:count:">(),
                      static_cast<const id*>(held.objects.data()), kept);
}

id readDictionary(Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t count = countWord(r, cursor, end, 16);
  uint32_t keysStart = *cursor;
  for (uint32_t i = 0; i < count; i++) skipKey(r, cursor, end);
  uint32_t table = *cursor;
  if (!fits(table, 8 * uint64_t(count), end)) malformed(table, end);
  uint32_t sum = tableSum(r, table, count, end);
  uint32_t after = table + 4 * count + sum;
  Class cls = r.mutableContainers ? &KSMutableDictionary::_obrt_class : &KSDictionary::_obrt_class;
  if (count && !r.mutableContainers && r.lazyThreshold && 8 * uint64_t(count) >= r.lazyThreshold) {
    *cursor = after;
    return ks::lazy::newFault(r, cls, KSRange{keysStart, after - keysStart}, count, true);
  }
  Held keys, values;
  keys.objects.resize(count);
  values.objects.resize(count);
  uint32_t kept = readEntries(r, keysStart, count, after, keys.objects.data(), values.objects.data());
  *cursor = after;
  return ks::send<id>(ks::send<id>(cls, ks::sel<"allocWithZone:">(), r.zone),
                      ks::sel<"initWithObjects:forKeys:count:">(), static_cast<const id*>(values.objects.data()),
                      static_cast<const id*>(keys.objects.data()), kept);
}

}  // namespace

uint32_t readTabled(Reader& r, uint32_t table, uint32_t count, uint32_t end, id* out, bool compact);

uint32_t word(const Reader& r, uint32_t* cursor, uint32_t end) {
  if (!fits(*cursor, 4, end)) malformed(*cursor, end);
  const uint8_t* p = r.bytes + *cursor;
  *cursor += 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool keptType(uint32_t type) {
  return type == KSSerializedArray || type == KSSerializedData || type == KSSerializedCString ||
         type == KSSerializedString || type == KSSerializedDictionary;
}

bool keptKeyType(uint32_t type) { return type == KSSerializedCString || type == KSSerializedString; }

uint32_t typeWord(const Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t type = word(r, cursor, end);
  return type == 0 ? word(r, cursor, end) : type;
}

// A key is a type word and, unless it is nil, aligned bytes.
uint32_t skipKey(const Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t type = typeWord(r, cursor, end);
  if (type == KSSerializedNil) return type;
  uint32_t length;
  alignedBytes(r, cursor, end, &length);
  return type;
}

id readKey(Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t start = *cursor;
  uint32_t type = skipKey(r, cursor, end);
  if (!keptKeyType(type)) {
    if (type != KSSerializedNil) KSLog(ks::str<"*** Unknown serialization type %d">(), int(type));
    return nil;
  }
  return readObject(r, &start, *cursor);
}

uint32_t readEntries(Reader& r, uint32_t keys, uint32_t count, uint32_t end, id* keysOut, id* valuesOut) {
  for (uint32_t i = 0; i < count; i++) keysOut[i] = readKey(r, &keys, end);
  uint32_t table = keys;
  readTabled(r, table, count, end, valuesOut, false);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; i++) {
    id key = keysOut[i], value = valuesOut[i];
    keysOut[i] = valuesOut[i] = nil;
    if (key && value) {
      keysOut[kept] = key;
      valuesOut[kept++] = value;
      continue;
    }
    if (key) ks::rootFace(key)->release();
    if (value) ks::rootFace(value)->release();
    KSLog(ks::str<"*** Attempt to enter nil in a dictionary while deserializing; skipping">());
  }
  return kept;
}

uint32_t tableSum(const Reader& r, uint32_t table, uint32_t count, uint32_t end) {
  uint64_t sum = 0;
  uint32_t cursor = table;
  for (uint32_t i = 0; i < count; i++) sum += word(r, &cursor, end);
  if (!fits(cursor, sum, end)) malformed(cursor, end);
  return uint32_t(sum);
}

// With compact clear, nil elements stay in place (a dictionary's values
// are paired with their keys afterwards).
uint32_t readTabled(Reader& r, uint32_t table, uint32_t count, uint32_t end, id* out, bool compact) {
  uint32_t at = table + 4 * count, kept = 0;
  for (uint32_t i = 0, cursor = table; i < count; i++) {
    uint32_t length = word(r, &cursor, end);
    uint32_t elementCursor = at;
    id object = readObject(r, &elementCursor, at + length);
    at += length;
    if (!compact) {
      out[i] = object;
    } else if (object) {
      out[kept++] = object;
    } else {
      KSLog(ks::str<"*** Attempt to enter nil in an array while deserializing; item skipped">());
    }
  }
  if (!compact) return count;
  for (uint32_t i = kept; i < count; i++) out[i] = nil;
  return kept;
}

uint32_t readTabled(Reader& r, uint32_t table, uint32_t count, uint32_t end, id* out) {
  return readTabled(r, table, count, end, out, true);
}

id readObject(Reader& r, uint32_t* cursor, uint32_t end) {
  uint32_t type = typeWord(r, cursor, end);
  uint32_t length;
  switch (type) {
    case KSSerializedString: {
      uint32_t start = alignedBytes(r, cursor, end, &length);
      if (length == 0) return ks::str<"">()->retain();
      return newString(r, start, length, KSUnicodeStringEncoding);
    }
    case KSSerializedCString: {
      uint32_t start = alignedBytes(r, cursor, end, &length);
      if (KSString* shared = sharedText(r.bytes + start, length)) return shared->retain();
      return newString(r, start, length, KSTarvonaStringEncoding);
    }
    case KSSerializedData: {
      uint32_t start = alignedBytes(r, cursor, end, &length);
      return KSData::class_()->allocWithZone(r.zone)->initWithBytes_length(r.bytes + start, length);
    }
    case KSSerializedArray: {
      Depth depth(r);
      return readArray(r, cursor, end);
    }
    case KSSerializedDictionary: {
      Depth depth(r);
      return readDictionary(r, cursor, end);
    }
    case KSSerializedNil:
      return nil;
    default:
      KSLog(ks::str<"*** Unknown serialization type %d">(), int(type));
      return nil;
  }
}

}  // namespace ks::binplist

namespace {

using ks::binplist::Reader;

// Containers whose length table is at least this many bytes are read
// lazily; read and set without ordering, as a tuning value.
std::atomic<uint32_t> lazyThreshold{128};

id deserialize(KSData* data, uint32_t* cursor, BOOL mutableContainers, uint32_t threshold) {
  KSZone* zone = KSZoneFromPointer(data);
  Reader r{data, static_cast<const uint8_t*>(data->bytes()), mutableContainers != NO,
           zone ? zone : KSDefaultMallocZone(), threshold, 0};
  id object = ks::binplist::readObject(r, cursor, data->length());
  return object ? ks::rootFace(object)->autorelease() : nil;
}

id fromDataAtCursor(Class, SEL, KSData* data, uint32_t* cursor, BOOL mutableContainers) {
  return deserialize(data, cursor, mutableContainers, 0);
}

id fromData(Class, SEL, KSData* data, BOOL mutableContainers) {
  uint32_t cursor = 0;
  return deserialize(data, &cursor, mutableContainers, 0);
}

// The faults keep a private copy, so later changes to data do not reach them.
id lazilyFromData(Class, SEL cmd, KSData* data, uint32_t* cursor, uint32_t, BOOL mutableContainers) {
  if (!data) ks::raise(KSInvalidArgumentException, "*** %s: nil data parameter", sel_getName(cmd));
  KSZone* zone = KSZoneFromPointer(data);
  KSData* copy = ks::as<KSData>(ks::rootFace(data)->copyWithZone(zone ? zone : KSDefaultMallocZone()));
  id result = nil;
  KS_DURING
    result = deserialize(copy, cursor, mutableContainers, lazyThreshold.load(std::memory_order_relaxed));
  KS_HANDLER
    copy->release();
    localException->raise();
  KS_ENDHANDLER
  copy->release();
  return result;
}

void setLazyThreshold(Class, SEL, uint32_t threshold) { lazyThreshold.store(threshold, std::memory_order_relaxed); }

}  // namespace

KS_CLASS_DEFINITION(KSDeserializer, KSObject);
KS_REGISTER_CLASS(KSDeserializer, {},
                  {ks::method<fromData>("deserializePropertyListFromData:mutableContainers:"),
                   ks::method<fromDataAtCursor>("deserializePropertyListFromData:atCursor:mutableContainers:"),
                   ks::method<lazilyFromData>("deserializePropertyListLazilyFromData:atCursor:length:mutableContainers:"),
                   ks::method<setLazyThreshold>("_setLazyThreshold:")});
