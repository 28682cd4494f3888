// The walker of C values and its byte streams. Decoding reads only between
// the cursor's position and end and checks the bytes left before each read;
// encoding goes through the cursor's primitive table. Records and arrays
// are walked member by member at the offsets KSGetSizeAndAlignment gives,
// so the walker and the sizes agree on every layout.
#include "keelson/objects/KSWalkData.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

using ks::sel;

namespace {

size_t bytesLeft(const KSWalkCursor* cursor) {
  return cursor->position < cursor->end ? size_t(cursor->end - cursor->position) : 0;
}

// ---- The buffer writers: the buffer between start and end grows in its
// own zone to twice what is needed.

void growBuffer(KSWalkCursor* cursor, size_t needed) {
  size_t used = size_t(cursor->position - cursor->start);
  if (size_t(cursor->end - cursor->position) >= needed) return;
  size_t size = 2 * (used + needed);
  KSZone* zone = cursor->start ? KSZoneFromPointer(cursor->start) : nullptr;
  auto* grown = static_cast<uint8_t*>(KSZoneRealloc(zone, cursor->start, size));
  cursor->start = grown;
  cursor->position = grown + used;
  cursor->end = grown + size;
}

void bufferEncodeByte(KSWalkCursor* cursor, uint8_t byte) {
  // A byte that finds no room grows the buffer to twice the used size plus 2.
  if (cursor->position >= cursor->end) growBuffer(cursor, size_t(cursor->position - cursor->start) + 2);
  *cursor->position++ = byte;
}

void bufferEncodeBytes(KSWalkCursor* cursor, const void* bytes, uint32_t length) {
  growBuffer(cursor, length);
  if (length) memcpy(cursor->position, bytes, length);
  cursor->position += length;
}

void bufferEncodeInteger(KSWalkCursor* cursor, const void* value, uint32_t width) {
  // In place when the largest form (9 bytes) fits, which spares a copy of
  // variable length; the buffer grows only by what is written either way.
  if (cursor->end - cursor->position >= 9) {
    cursor->position += ks::compactInteger(value, width, cursor->position);
    return;
  }
  uint8_t compact[9];
  bufferEncodeBytes(cursor, compact, ks::compactInteger(value, width, compact));
}

// A C string in a stream: a presence byte, then the byte count with the
// terminating zero as a compact integer, then those bytes.
template <class WriteByte, class WriteBytes>
void encodeCString(const char* string, WriteByte writeByte, WriteBytes writeBytes) {
  if (!string) {
    writeByte(uint8_t(0));
    return;
  }
  writeByte(uint8_t(1));
  size_t length = strlen(string) + 1;
  if (length > UINT32_MAX) ks::raise(KSInvalidArgumentException, "*** C string too long to encode");
  uint32_t count = static_cast<uint32_t>(length);
  uint8_t compact[9];
  writeBytes(compact, ks::compactInteger(&count, 4, compact));
  writeBytes(string, count);
}

void bufferEncodeCString(KSWalkCursor* cursor, const char* string) {
  // Class names, selectors and type strings are written on every message:
  // where the presence byte, the count's largest form and the bytes fit,
  // they go in place, as one bounds check.
  size_t length = string ? strlen(string) + 1 : 0;
  if (string && length <= UINT32_MAX && size_t(cursor->end - cursor->position) >= 10 + length) {
    uint32_t count = static_cast<uint32_t>(length);
    *cursor->position++ = 1;
    cursor->position += ks::compactInteger(&count, 4, cursor->position);
    memcpy(cursor->position, string, length);
    cursor->position += length;
    return;
  }
  encodeCString(
      string, [cursor](uint8_t b) { bufferEncodeByte(cursor, b); },
      [cursor](const void* bytes, uint32_t n) { bufferEncodeBytes(cursor, bytes, n); });
}

// ---- The data-object writers: each appends to the cursor's mutable data.

void appendToData(KSWalkCursor* cursor, const void* bytes, uint32_t length) {
  ks::as<KSMutableData>(cursor->data)->appendBytes_length(bytes, length);
}

void dataEncodeByte(KSWalkCursor* cursor, uint8_t byte) { appendToData(cursor, &byte, 1); }

void dataEncodeInteger(KSWalkCursor* cursor, const void* value, uint32_t width) {
  uint8_t compact[9];
  appendToData(cursor, compact, ks::compactInteger(value, width, compact));
}

void dataEncodeCString(KSWalkCursor* cursor, const char* string) {
  encodeCString(
      string, [cursor](uint8_t b) { dataEncodeByte(cursor, b); },
      [cursor](const void* bytes, uint32_t n) { appendToData(cursor, bytes, n); });
}

// ---- The walk.

[[noreturn]] void unencodable(const char* whole) {
  ks::raise(KSGenericException, "encodeDataAt:ofObrtType: unencodable type (%s)", whole);
}

char* copyCString(const char* string) {
  if (!string) return nullptr;
  size_t length = strlen(string) + 1;
  auto* copy = static_cast<char*>(KSZoneMalloc(nullptr, length));
  memcpy(copy, string, length);
  return copy;
}

uint32_t readBits(const uint8_t* bytes, uint32_t position, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; i++)
    value |= uint32_t((bytes[(position + i) / 8] >> ((position + i) % 8)) & 1) << i;
  return value;
}

void writeBits(uint8_t* bytes, uint32_t position, uint32_t width, uint32_t value) {
  for (uint32_t i = 0; i < width; i++) {
    uint8_t mask = uint8_t(1u << ((position + i) % 8));
    if ((value >> i) & 1)
      bytes[(position + i) / 8] |= mask;
    else
      bytes[(position + i) / 8] &= uint8_t(~mask);
  }
}

// Whether a value of the types between type and end owns anything the
// release, retain and autorelease modes would touch.
bool ownsSomething(const char* type, const char* end) {
  for (const char* p = type; p < end; p++)
    if (*p == '@' || *p == '*') return true;
  return false;
}

// The selector named name. A stream names the same few selectors again
// and again, and a selector keeps its name for good, so a thread remembers
// its recent finds rather than hash each name into the selector table.
SEL recentSelectorNamed(const char* name) {
  constexpr int kRecent = 4;
  thread_local constinit SEL recent[kRecent] = {};
  thread_local constinit int next = 0;
  for (SEL known : recent)
    if (known && strcmp(sel_getName(known), name) == 0) return known;
  SEL found = sel_registerName(name);
  recent[next] = found;
  next = (next + 1) % kRecent;
  return found;
}

struct Walker {
  int mode;
  KSWalkCursor* cursor;
  const char* whole;

  void encodeByte(uint8_t byte) { cursor->primitives->encodeByte(cursor, byte); }

  uint32_t walk(bool follow, void* p, const char* t, const char** end, int depth, bool bycopy = false,
                bool byref = false) {
    ks::checkTypeNesting(depth, whole);
    for (; ks::isTypeQualifier(*t); t++) {
      if (*t == 'O') bycopy = true;
      if (*t == 'R') byref = true;
    }
    *end = t + 1;
    switch (*t) {
      case 'c': case 'C': case '$':
        if (mode == KSWalkDecode) *static_cast<uint8_t*>(p) = _KSDecodeByte(cursor);
        if (mode == KSWalkEncode) encodeByte(*static_cast<uint8_t*>(p));
        return 1;
      case 's': case 'S':
        for (int i = 0; i < 2; i++) {
          if (mode == KSWalkDecode) static_cast<uint8_t*>(p)[i] = _KSDecodeByte(cursor);
          if (mode == KSWalkEncode) encodeByte(static_cast<uint8_t*>(p)[i]);
        }
        return 2;
      case 'i': case 'I': case 'l': case 'L': case 'f':
        return integer(p, 4);
      case 'q': case 'Q': case 'd':
        return integer(p, 8);
      case '@':
        object(static_cast<id*>(p), t, bycopy, byref);
        return sizeof(id);
      case '#':
        classValue(static_cast<Class*>(p));
        return sizeof(Class);
      case '*':
        cString(static_cast<char**>(p));
        return sizeof(char*);
      case '%':
        if (mode == KSWalkDecode) *static_cast<const char**>(p) = _KSUniqueCString(_KSDecodeCString(cursor));
        if (mode == KSWalkEncode) cursor->primitives->encodeCString(cursor, *static_cast<const char**>(p));
        return sizeof(char*);
      case ':':
        selector(static_cast<SEL*>(p));
        return sizeof(SEL);
      case '^':
        return pointer(follow, static_cast<void**>(p), t, end, depth, bycopy, byref);
      case '{':
        return record(static_cast<uint8_t*>(p), t, end, depth);
      case '[':
        return array(static_cast<uint8_t*>(p), t, end, depth);
      case '!': case '(': case 'v':
        unencodable(whole);
      default:
        ks::raise(KSGenericException, "decodeDataTo: unknown type descriptor %s", whole);
    }
  }

  uint32_t integer(void* p, uint32_t width) {
    if (mode == KSWalkDecode) _KSDecodeCompactInteger(cursor, p, width);
    if (mode == KSWalkEncode) cursor->primitives->encodeInteger(cursor, p, width);
    return width;
  }

  void object(id* p, const char* t, bool bycopy, bool byref) {
    switch (mode) {
      case KSWalkDecode:
        if (cursor->portCoder) {
          *p = ks::send<id>(cursor->handler, sel<"decodeRetainedObject">());
        } else {
          uint32_t offset = static_cast<uint32_t>(cursor->position - cursor->start);
          ks::send<void>(cursor->handler, sel<"deserializeObjectAt:ofObrtType:fromData:atCursor:">(), p, t,
                         cursor->data, &offset);
          // The context answers where it stopped; it may not leave the bytes.
          if (offset > size_t(cursor->end - cursor->start))
            ks::raise(KSInternalInconsistencyException, "no more data to decode");
          cursor->position = cursor->start + offset;
        }
        break;
      case KSWalkEncode:
        if (cursor->portCoder)
          ks::send<void>(cursor->handler, sel<"encodeObject:isBycopy:isByref:">(), *p, BOOL(bycopy), BOOL(byref));
        else
          ks::send<void>(cursor->handler, sel<"serializeObjectAt:ofObrtType:intoData:">(), p, t, cursor->data);
        break;
      case KSWalkRelease: KSRelease(*p); break;
      case KSWalkRetain: KSRetain(*p); break;
      case KSWalkAutorelease: KSAutorelease(*p); break;
    }
  }

  void classValue(Class* p) {
    if (mode == KSWalkDecode) {
      // Looked up while the stream's bytes are there: nothing keeps the name.
      const char* name = _KSDecodeCString(cursor);
      Class cls = name ? obrt_getClass(name) : nil;
      if (!cls && name && _KSAltClassNameFromString)
        cls = _KSAltClassNameFromString(KSString::class_()->stringWithCString(name));
      *p = cls;
    } else if (mode == KSWalkEncode) {
      cursor->primitives->encodeCString(cursor, *p ? (*p)->name : nullptr);
    }
  }

  void cString(char** p) {
    switch (mode) {
      case KSWalkDecode: *p = copyCString(_KSDecodeCString(cursor)); break;
      case KSWalkEncode: cursor->primitives->encodeCString(cursor, *p); break;
      case KSWalkRelease:
        if (*p) KSZoneFree(KSZoneFromPointer(*p), *p);
        break;
      case KSWalkRetain: *p = copyCString(*p); break;
      default: break;
    }
  }

  void selector(SEL* p) {
    if (mode == KSWalkDecode) {
      // The selector table keeps a copy of a name it did not have.
      const char* name = _KSDecodeCString(cursor);
      *p = name ? recentSelectorNamed(name) : nullptr;
    } else if (mode == KSWalkEncode) {
      cursor->primitives->encodeCString(cursor, *p ? sel_getName(*p) : nullptr);
    }
  }

  uint32_t pointer(bool follow, void** p, const char* t, const char** end, int depth, bool bycopy, bool byref) {
    const char* pointee = t + 1;
    *end = KSGetSizeAndAlignment(pointee, nullptr, nullptr);
    // A code nothing can size, such as '?', is stepped over, as
    // KSGetSizeAndAlignment steps over it in a record; a closer is not.
    if (*end == pointee && **end && **end != '}' && **end != ')' && **end != ']') ++*end;
    if (!follow || mode >= KSWalkRelease) return sizeof(void*);
    if (bycopy || byref) {
      const char* q = pointee;
      while (ks::isTypeQualifier(*q)) q++;
      if (*q != '@') unencodable(whole);
    }
    const char* ignored = nullptr;
    if (mode == KSWalkDecode) {
      if (!_KSDecodeByte(cursor)) {
        *p = nullptr;
        return sizeof(void*);
      }
      if (!*p) ks::raise(KSGenericException, "decodeDataTo:ofObrtType: no memory to decode %s into", whole);
      walk(false, *p, pointee, &ignored, depth + 1, bycopy, byref);
    } else {
      if (!*p) {
        encodeByte(0);
        return sizeof(void*);
      }
      encodeByte(1);
      walk(false, *p, pointee, &ignored, depth + 1, bycopy, byref);
    }
    return sizeof(void*);
  }

  uint32_t record(uint8_t* base, const char* t, const char** end, int depth) {
    const char* p = t + 1;
    while (*p && *p != '=' && *p != '}') p++;
    if (*p != '=') ks::raise(KSGenericException, "decodeDataTo:ofObrtType: can't decode struct %s", whole);
    p++;
    uint64_t offset = 0;
    uint32_t alignment = 1;
    while (*p && *p != '}') {
      if (*p == 'b') {
        p = bitFields(base, offset, p);
        alignment = std::max(alignment, 4u);
        continue;
      }
      uint32_t size = 0, memberAlignment = 0;
      KSGetSizeAndAlignment(p, &size, &memberAlignment);
      offset = ks::roundUp(offset, memberAlignment);
      ks::checkTypeSize(offset, whole);
      alignment = std::max(alignment, memberAlignment);
      offset += walk(false, base + offset, p, &p, depth + 1);
    }
    if (*p != '}') ks::raise(KSGenericException, "decodeDataTo:ofObrtType: couldn't decode %s", whole);
    *end = p + 1;
    offset = ks::roundUp(offset, alignment);
    ks::checkTypeSize(offset, whole);
    return static_cast<uint32_t>(offset);
  }

  // A run of bit fields at offset: each field as a compact integer of width
  // 4; decoding clears the run's bytes first.
  const char* bitFields(uint8_t* base, uint64_t& offset, const char* p) {
    ks::BitFieldRun measured = ks::startBitFieldRun(offset);
    const char* q = p;
    uint32_t width = 0;
    while (*q == 'b') {
      q = ks::bitFieldWidth(q + 1, &width, whole);
      measured.place(width, whole);
    }
    uint8_t* run = base + offset;
    if (mode == KSWalkDecode) memset(run, 0, measured.bytes());
    ks::BitFieldRun placing = ks::startBitFieldRun(offset);
    while (*p == 'b') {
      p = ks::bitFieldWidth(p + 1, &width, whole);
      uint32_t position = placing.place(width, whole);
      if (width == 0) continue;
      if (mode == KSWalkDecode) {
        uint32_t value = 0;
        _KSDecodeCompactInteger(cursor, &value, 4);
        writeBits(run, position, width, value);
      } else if (mode == KSWalkEncode) {
        uint32_t value = readBits(run, position, width);
        cursor->primitives->encodeInteger(cursor, &value, 4);
      }
    }
    offset += measured.bytes();
    return p;
  }

  uint32_t array(uint8_t* base, const char* t, const char** end, int depth) {
    uint32_t count = 0;
    const char* element = ks::arrayCount(t + 1, &count, whole);
    uint32_t total = 0;
    KSGetSizeAndAlignment(t, &total, nullptr);  // the whole array must have a size that fits
    const char* after = KSGetSizeAndAlignment(element, nullptr, nullptr);
    if (count == 0 || (mode >= KSWalkRelease && !ownsSomething(element, after))) {
      uint32_t size = 0;
      *end = KSGetSizeAndAlignment(t, &size, nullptr);
      return size;
    }
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; i++) offset += walk(false, base + offset, element, &after, depth + 1);
    if (*after != ']') ks::raise(KSGenericException, "badly formed array description");
    *end = after + 1;
    return static_cast<uint32_t>(offset);
  }
};

void parseAnd(int mode, const char* type, void* address) {
  // Scalars own nothing: an invocation releases every argument it holds,
  // and most are numbers.
  const char* code = type;
  while (ks::isTypeQualifier(*code)) code++;
  switch (*code) {
    case 'c': case 'C': case '$': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'f':
    case 'q': case 'Q': case 'd': case '#': case ':': case '%':
      return;
  }
  KSWalkCursor cursor{};
  _KSWalkData(mode, YES, &cursor, address, type);
}

}  // namespace

uint32_t ks::compactInteger(const void* value, uint32_t width, uint8_t* out) {
  const auto* v = static_cast<const uint8_t*>(value);
  int count = static_cast<int>(width);
  if (v[width - 1] == 0x00) {
    count = 0;
    for (uint32_t i = 0; i < width; i++)
      if (v[i] != 0x00) count = static_cast<int>(i) + 1;
  } else if (v[width - 1] == 0xFF) {
    int highest = 1;
    for (uint32_t i = 0; i < width; i++)
      if (v[i] != 0xFF) highest = static_cast<int>(i) + 1;
    count = -highest;
  }
  uint32_t n = static_cast<uint32_t>(count < 0 ? -count : count);
  out[0] = static_cast<uint8_t>(static_cast<int8_t>(count));
  // The whole value goes into out's room, of which the first n bytes count:
  // a copy of fixed length is a move or two, where n bytes take a call.
  switch (width) {
    case 8: memcpy(out + 1, v, 8); break;
    case 4: memcpy(out + 1, v, 4); break;
    default: memcpy(out + 1, v, n); break;
  }
  return n + 1;
}

extern "C" {

const KSWalkPrimitives KSFastFuncList = {bufferEncodeByte, bufferEncodeInteger, bufferEncodeCString,
                                         bufferEncodeBytes, _KSDecodeByte};
const KSWalkPrimitives KSDataFuncList = {dataEncodeByte, dataEncodeInteger, dataEncodeCString, nullptr, nullptr};

uint32_t _KSWalkData(int mode, BOOL follow, KSWalkCursor* cursor, void* address, const char* type) {
  Walker walker{mode, cursor, type};
  const char* end = nullptr;
  return walker.walk(follow, address, type, &end, 0);
}

void _KSParseAndRelease(const char* type, void* address) { parseAnd(KSWalkRelease, type, address); }
void _KSParseAndRetain(const char* type, void* address) { parseAnd(KSWalkRetain, type, address); }
void _KSParseAndAutorelease(const char* type, void* address) { parseAnd(KSWalkAutorelease, type, address); }

void _KSDecodeCompactInteger(KSWalkCursor* cursor, void* value, uint32_t width) {
  if (bytesLeft(cursor) < 1) ks::raise(KSInternalInconsistencyException, "no more int data to decode (case %d)", 1);
  int count = static_cast<int8_t>(*cursor->position);
  uint32_t n = static_cast<uint32_t>(count < 0 ? -count : count);
  if (n > width) ks::raise(KSRangeException, "more significant bytes than room to hold them");
  if (bytesLeft(cursor) - 1 < n) ks::raise(KSInternalInconsistencyException, "no more int data to decode (case %d)", 2);
  const uint8_t* bytes = cursor->position + 1;
  bool wholeWord = bytesLeft(cursor) > 8;
  cursor->position += n + 1;
  if (width == 4 || width == 8) {
    // The value is put together in a register and stored whole: a copy and
    // a fill of n bytes would each take a call. Where the stream holds
    // eight bytes past the count they are loaded at once, and the bytes
    // beyond the n that count are masked off.
    uint64_t v = 0;
    if (wholeWord)
      memcpy(&v, bytes, 8);
    else
      memcpy(&v, bytes, n);
    uint64_t counted = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    v = count < 0 ? (v & counted) | ~counted : v & counted;
    if (width == 4) {
      uint32_t narrow = static_cast<uint32_t>(v);
      memcpy(value, &narrow, 4);
    } else {
      memcpy(value, &v, 8);
    }
    return;
  }
  auto* v = static_cast<uint8_t*>(value);
  memcpy(v, bytes, n);
  memset(v + n, count < 0 ? 0xFF : 0x00, width - n);
}

uint8_t _KSDecodeByte(KSWalkCursor* cursor) {
  if (bytesLeft(cursor) < 1) ks::raise(KSInternalInconsistencyException, "no more string data to decode");
  return *cursor->position++;
}

const char* _KSDecodeCString(KSWalkCursor* cursor) {
  if (!_KSDecodeByte(cursor)) return nullptr;
  uint32_t length = 0;
  _KSDecodeCompactInteger(cursor, &length, 4);
  // The counted bytes must lie in the stream and end with the zero.
  if (length == 0 || bytesLeft(cursor) < length || cursor->position[length - 1] != 0)
    ks::raise(KSInternalInconsistencyException, "no more string data to decode");
  const char* string = reinterpret_cast<const char*>(cursor->position);
  cursor->position += length;
  return string;
}

uint8_t* _KSSkipBytes(KSWalkCursor* cursor, uint32_t count) {
  if (bytesLeft(cursor) < count) ks::raise(KSInternalInconsistencyException, "no more data to decode");
  uint8_t* old = cursor->position;
  cursor->position += count;
  return old;
}

}  // extern "C"
