// What the typed-stream archiver and unarchiver share: the tag bytes, the
// header, and one walk over a value's type string by the archive's layout
// rules (the machine sizes of KSTypeEncoding.h, an optional aggregate name,
// unions rounded up to their alignment). The walk hands each scalar, raw
// byte run and union to the caller's operation, so writing and reading
// visit a value in exactly the same order at the same offsets.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;
struct KSMapTableKeyCallBacks;

extern "C" {
extern KSString* const KSInconsistentArchiveException;
// Called with a phase (1 before the discovery pass of encodeRootObject:, 2
// before its writing pass, 3 when a coder is deallocated), the coder and
// two zero words. Null by default.
extern void (*_KSJavaArchiverCallout)(int phase, id coder, uintptr_t, uintptr_t);
}

namespace ks::typedstream {

enum : uint8_t {
  kSmallest = 0x92,  // -110: the smallest one-byte integer
  kInt16 = 0x81,
  kInt32 = 0x82,
  kReal = 0x83,
  kNew = 0x84,
  kNil = 0x85,
  kEndOfObject = 0x86,
  kInt64 = 0x87,
};

constexpr int32_t kFirstLabel = -110;
constexpr uint8_t kStreamVersion = 4;
constexpr uint32_t kSystemVersion = 1000;

// Map-table keys that are C strings compared by their text; the table owns
// them (copies in the default zone, freed when they leave).
extern const KSMapTableKeyCallBacks kOwnedCStringKeys;
// A copy of string in the default zone, for such a table.
char* copyCString(const char* string, uint32_t length);

// Raises KSInconsistentArchiveException "*** type descriptor error for '%c' in '%s': %s".
[[noreturn]] void typeError(char code, const char* type, const char* what);

struct Layout {
  uint32_t size = 0;
  uint32_t alignment = 1;
};

// The layout of the type at t by the archive's rules; answers its end.
const char* measure(const char* t, Layout* layout, const char* whole, int depth = 0);

// The value walk. Op provides:
//   void scalar(char code, void* p);           // c C s S i I l L q Q f d @ # * % : (! is nothing)
//   void bytes(void* p, uint32_t count);        // raw bytes: arrays of c or C, unions
template <class Op>
const char* walk(const char* t, uint8_t* p, Op& op, const char* whole, int depth = 0);

// ---- The walk, inline for both coders.

const char* skipQualifiers(const char* t);
// The start of a record's members: after the name and '=', or right after
// the brace when there is no name.
const char* recordMembers(const char* t);
// Reads an array's count; answers the element's start.
const char* arrayElement(const char* t, uint32_t* count, const char* whole);
void checkDepth(int depth, const char* whole);

template <class Op>
const char* walkMembers(const char* t, char closer, uint8_t* p, Op& op, const char* whole, int depth) {
  uint64_t offset = 0;
  while (*t && *t != closer) {
    Layout member;
    measure(t, &member, whole, depth + 1);
    offset = (offset + member.alignment - 1) / member.alignment * member.alignment;
    t = walk(t, p + offset, op, whole, depth + 1);
    offset += member.size;
  }
  if (*t != closer) typeError(*t, whole, closer == ']' ? "missing ']' in type descriptor" : "missing '}' in type descriptor");
  return t + 1;
}

template <class Op>
const char* walk(const char* t, uint8_t* p, Op& op, const char* whole, int depth) {
  checkDepth(depth, whole);
  t = skipQualifiers(t);
  switch (*t) {
    case 'c': case 'C': case 's': case 'S': case 'i': case 'I': case 'l': case 'L': case 'q': case 'Q':
    case 'f': case 'd': case '@': case '#': case '*': case '%': case ':':
      op.scalar(*t, p);
      return t + 1;
    case '!':
      return t + 1;
    case '(': {
      Layout layout;
      const char* end = measure(t, &layout, whole, depth);
      op.bytes(p, layout.size);
      return end;
    }
    case '{':
      return walkMembers(recordMembers(t), '}', p, op, whole, depth);
    case '[': {
      uint32_t count = 0;
      const char* element = arrayElement(t, &count, whole);
      Layout one;
      const char* after = measure(element, &one, whole, depth + 1);
      if ((*element == 'c' || *element == 'C') && *after == ']') {
        op.bytes(p, count);
        return after + 1;
      }
      Layout whole_;
      const char* end = measure(t, &whole_, whole, depth);
      if (count == 0) return end;
      uint32_t stride = whole_.size / count;
      bool record = *after != ']';  // several members: an unnamed record of them
      for (uint32_t i = 0; i < count; i++) {
        if (record)
          walkMembers(element, ']', p + uint64_t(i) * stride, op, whole, depth + 1);
        else
          walk(element, p + uint64_t(i) * stride, op, whole, depth + 1);
      }
      return end;
    }
    default:
      typeError(*t, whole, "unknown type descriptor");
  }
}

}  // namespace ks::typedstream
