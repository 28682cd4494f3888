// Sizes and alignments of type-encoding strings. Records place each member
// at the running offset rounded up to its alignment and runs of bit fields
// without rounding; unions take their largest member. A member code that
// cannot be parsed is stepped over, so no record or array walk stands still.
#include "keelson/objects/KSTypeEncoding.h"

#include <algorithm>

#include "keelson/objects/KSRaise.h"

namespace ks {

void checkTypeSize(uint64_t value, const char* whole) {
  if (value > UINT32_MAX) raise(KSInvalidArgumentException, "*** type description too large: %s", whole);
}

void checkTypeNesting(int depth, const char* whole) {
  if (depth > kMostTypeNesting) raise(KSInvalidArgumentException, "*** type description nested too deeply: %s", whole);
}

BitFieldRun startBitFieldRun(uint64_t offset) {
  BitFieldRun run;
  run.room = 32 - static_cast<uint32_t>((8 * offset) % 32);
  return run;
}

uint32_t BitFieldRun::place(uint32_t width, const char* whole) {
  if (width > 32)
    raise(KSInternalInconsistencyException, "can't determine size of struct/union: %s (parsing error)", whole);
  if (width == 0) {
    // A zero width only pads to the next word boundary.
    if (room != 32) bits += room;
    room = 32;
    return bits;
  }
  if (width > room) {  // does not fit: the rest of this word is spent
    bits += room;
    room = 32;
  }
  uint32_t position = bits;
  bits += width;
  room -= width;
  return position;
}

const char* bitFieldWidth(const char* type, uint32_t* width, const char* whole) {
  uint64_t w = 0;
  for (; *type >= '0' && *type <= '9'; type++) {
    w = w * 10 + uint32_t(*type - '0');
    if (w > 32)
      raise(KSInternalInconsistencyException, "can't determine size of struct/union: %s (parsing error)", whole);
  }
  *width = static_cast<uint32_t>(w);
  return type;
}

const char* arrayCount(const char* type, uint32_t* count, const char* whole) {
  uint64_t n = 0;
  for (; *type >= '0' && *type <= '9'; type++) {
    n = n * 10 + uint32_t(*type - '0');
    checkTypeSize(n, whole);
  }
  *count = static_cast<uint32_t>(n);
  return type;
}

}  // namespace ks

namespace {

struct Measure {
  uint64_t size = 0;
  uint32_t alignment = 0;
};

const char* measure(const char* t, Measure* m, bool asked, int depth, const char* whole);

// One member of a record or an array element: a code that does not parse
// is stepped over with size 0, so the walk always advances.
const char* measureMember(const char* t, Measure* m, bool asked, int depth, const char* whole) {
  const char* next = measure(t, m, asked, depth, whole);
  if (next == t && *t) next = t + 1;
  return next;
}

// The members of a record (or union) from t up to its closer.
const char* measureMembers(const char* t, Measure* m, bool asked, bool isUnion, int depth, const char* whole) {
  uint64_t offset = 0;
  uint32_t alignment = 0;
  while (*t && *t != '}' && *t != ')') {
    if (*t == 'b' && !isUnion) {
      ks::BitFieldRun run = ks::startBitFieldRun(offset);
      while (*t == 'b') {
        uint32_t width = 0;
        t = ks::bitFieldWidth(t + 1, &width, whole);
        run.place(width, whole);
      }
      offset += run.bytes();
      alignment = std::max(alignment, 4u);
    } else {
      Measure member;
      t = measureMember(t, &member, asked, depth + 1, whole);
      if (isUnion) {
        offset = std::max(offset, member.size);
      } else {
        offset = ks::roundUp(offset, member.alignment) + member.size;
      }
      alignment = std::max(alignment, member.alignment);
    }
    ks::checkTypeSize(offset, whole);
  }
  if (!isUnion) {
    alignment = std::max(alignment, 1u);
    offset = ks::roundUp(offset, alignment);
    ks::checkTypeSize(offset, whole);
  }
  m->size = offset;
  m->alignment = alignment;
  return *t ? t + 1 : t;
}

const char* measure(const char* t, Measure* m, bool asked, int depth, const char* whole) {
  ks::checkTypeNesting(depth, whole);
  while (*t && ks::isTypeQualifier(*t)) t++;
  auto scalar = [&](uint32_t size) {
    m->size = size;
    m->alignment = size;
    return t + 1;
  };
  switch (*t) {
    case 'c': case 'C': case '$':
      return scalar(1);
    case 's': case 'S':
      return scalar(2);
    case 'i': case 'I': case 'l': case 'L': case 'f': case '!':
      return scalar(4);
    case 'q': case 'Q': case 'd':
      return scalar(8);
    case '@': case '#': case ':': case '*': case '%':
      return scalar(sizeof(void*));
    case '^': {
      Measure pointee;
      const char* end = measure(t + 1, &pointee, false, depth + 1, whole);
      m->size = m->alignment = sizeof(void*);
      return end;
    }
    case '[': {
      uint32_t count = 0;
      const char* p = ks::arrayCount(t + 1, &count, whole);
      Measure element;
      p = measureMember(p, &element, asked, depth + 1, whole);
      if (*p != ']') ks::raise(KSGenericException, "badly formed array description");
      m->size = count * ks::roundUp(element.size, element.alignment);
      ks::checkTypeSize(m->size, whole);
      m->alignment = element.alignment;
      return p + 1;
    }
    case '{': {
      const char* p = t + 1;
      while (*p && *p != '=' && *p != '}' && *p != ')') p++;
      if (!*p) ks::raise(KSInternalInconsistencyException, "can't determine size of struct/union: %s (parsing error)", t);
      if (*p != '=') {
        if (asked)
          ks::raise(KSInvalidArgumentException,
                    "can't determine size of struct/union (inadequate Obrt runtime information) for: %s (forward use?)",
                    t);
        return p + 1;
      }
      return measureMembers(p + 1, m, asked, false, depth, whole);
    }
    case '(':
      return measureMembers(t + 1, m, asked, true, depth, whole);
    default:
      m->size = 0;
      m->alignment = 0;
      // Codes from '|' on are consumed; the end, 'v', '?' and 'b' stay.
      return static_cast<unsigned char>(*t) >= 0x7C ? t + 1 : t;
  }
}

}  // namespace

extern "C" const char* KSGetSizeAndAlignment(const char* type, uint32_t* size, uint32_t* alignment) {
  Measure m;
  const char* end = measure(type, &m, size || alignment, 0, type);
  if (size) *size = static_cast<uint32_t>(m.size);
  if (alignment) *alignment = m.alignment;
  return end;
}
