// The typed stream's type layouts and the names both coders export. A
// type string is measured by the same rules the walk in KSTypedStream.h
// follows, so every offset the walk uses lies inside the measured size.
#include "keelson/objects/KSTypedStream.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING(KSInconsistentArchiveException);

extern "C" {
void (*_KSJavaArchiverCallout)(int, id, uintptr_t, uintptr_t) = nullptr;
}

namespace ks::typedstream {
namespace {

uint32_t hashKey(KSMapTable*, const void* key) {
  const char* s = static_cast<const char*>(key);
  return KSHashCString(s, static_cast<uint32_t>(strlen(s)));
}
BOOL equalKeys(KSMapTable*, const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) == 0;
}
void freeKey(KSMapTable*, const void* key) { KSZoneFree(nullptr, const_cast<void*>(key)); }

}  // namespace

const KSMapTableKeyCallBacks kOwnedCStringKeys = {hashKey, equalKeys, nullptr, freeKey, nullptr, nullptr};

char* copyCString(const char* string, uint32_t length) {
  auto* copy = static_cast<char*>(KSZoneMalloc(nullptr, size_t(length) + 1));
  if (length) memcpy(copy, string, length);
  copy[length] = 0;
  return copy;
}

void typeError(char code, const char* type, const char* what) {
  raise(KSInconsistentArchiveException, "*** type descriptor error for '%c' in '%s': %s", code, type, what);
}

void checkDepth(int depth, const char* whole) { checkTypeNesting(depth, whole); }

const char* skipQualifiers(const char* t) {
  while (isTypeQualifier(*t)) t++;
  return t;
}

const char* recordMembers(const char* t) {
  const char* p = t + 1;
  while (*p && *p != '=' && *p != '{' && *p != '}' && *p != '(' && *p != ')') p++;
  return *p == '=' ? p + 1 : t + 1;
}

const char* arrayElement(const char* t, uint32_t* count, const char* whole) { return arrayCount(t + 1, count, whole); }

namespace {

// Members from t up to closer, as a record (or a union).
const char* measureMembers(const char* t, char closer, bool isUnion, Layout* layout, const char* whole, int depth) {
  uint64_t offset = 0;
  uint32_t alignment = 1;
  while (*t && *t != closer) {
    Layout member;
    t = measure(t, &member, whole, depth + 1);
    offset = isUnion ? std::max<uint64_t>(offset, member.size) : roundUp(offset, member.alignment) + member.size;
    checkTypeSize(offset, whole);
    alignment = std::max(alignment, member.alignment);
  }
  if (*t != closer)
    typeError(*t, whole,
              closer == ']' ? "missing ']' in type descriptor"
                            : (closer == ')' ? "missing ')' in type descriptor" : "missing '}' in type descriptor"));
  offset = roundUp(offset, alignment);
  checkTypeSize(offset, whole);
  layout->size = static_cast<uint32_t>(offset);
  layout->alignment = alignment;
  return t + 1;
}

}  // namespace

const char* measure(const char* t, Layout* layout, const char* whole, int depth) {
  checkDepth(depth, whole);
  t = skipQualifiers(t);
  auto scalar = [&](uint32_t size) {
    layout->size = layout->alignment = size;
    return t + 1;
  };
  switch (*t) {
    case 'c': case 'C':
      return scalar(1);
    case 's': case 'S':
      return scalar(2);
    case 'i': case 'I': case 'l': case 'L': case 'f': case '!':
      return scalar(4);
    case 'q': case 'Q': case 'd':
      return scalar(8);
    case '@': case '#': case '*': case '%': case ':':
      return scalar(sizeof(void*));
    case '{':
      return measureMembers(recordMembers(t), '}', false, layout, whole, depth);
    case '(':
      return measureMembers(recordMembers(t), ')', true, layout, whole, depth);
    case '[': {
      uint32_t count = 0;
      const char* element = arrayElement(t, &count, whole);
      Layout one;
      const char* after = measure(element, &one, whole, depth + 1);
      if (*after != ']') after = measureMembers(element, ']', false, &one, whole, depth + 1) - 1;
      uint64_t size = uint64_t(count) * roundUp(one.size, one.alignment);
      checkTypeSize(size, whole);
      layout->size = static_cast<uint32_t>(size);
      layout->alignment = one.alignment;
      return after + 1;
    }
    default:
      typeError(*t, whole, "unknown type descriptor");
  }
}

}  // namespace ks::typedstream
