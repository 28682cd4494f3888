// The shared method signatures and their table. A signature is made once
// per reduced type string, in one allocation holding its argument records
// and the string, with the offsets the runtime's frame layout gives; the
// table maps reduced strings (structure names "?" matching any name) to
// signatures and is read and changed only under its lock once the process
// is multithreaded. Nothing in a signature changes after it is made.
#include "keelson/objects/KSMethodSignature.h"

#include <cstdint>
#include <cstring>

#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSMutableString.h"
#include "runtime/obrt_frame.h"

extern "C" {

uint32_t _KSMethodSignatureHashStr(const char* string) {
  uint32_t h = 0xCA67;
  for (const char* p = string; *p; p++) {
    auto v = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(*p)));
    h = h + (h << 8) + (uint32_t(v) << (*p & 7));
    if (*p == '{') {
      // Structure names do not take part: "{?=ff}" and "{pair=ff}" hash alike.
      while (p[1] && p[1] != '=') p++;
      if (p[1]) p++;
    }
  }
  return h;
}

BOOL _KSMethodSignatureStructurallyEqual(const char* a, const char* b) {
  while (*a && *b) {
    if (*a == *b) {
      a++, b++;
    } else if (*a == '?') {
      a++;
      while (*b && *b != '=') b++;
    } else if (*b == '?') {
      b++;
      while (*a && *a != '=') a++;
    } else {
      return NO;
    }
  }
  return *a == *b ? YES : NO;
}

}  // extern "C"

namespace {

using ks::sel;

uint32_t hashStr(KSMapTable*, const void* key) { return _KSMethodSignatureHashStr(static_cast<const char*>(key)); }
BOOL equalStr(KSMapTable*, const void* a, const void* b) {
  return a == b || _KSMethodSignatureStructurallyEqual(static_cast<const char*>(a), static_cast<const char*>(b));
}
const KSMapTableKeyCallBacks kReducedTypeKeys = {hashStr, equalStr, nullptr, nullptr, nullptr, nullptr};

KSMapTable* _KSMethodSignatureTable = nullptr;

// Holds the table's lock, which exists only once the process is multithreaded.
struct TableHold {
  KSLock* lock = ks::asUnchecked<KSLock>(_KSMethodSignatureTableLock);
  TableHold() { lock->lock(); }
  ~TableHold() { lock->unlock(); }
};

}  // namespace

// KSGetSizeAndAlignment leaves a few one-character codes (v, ?, B, D)
// where they stand; here each is an element of its own.
const char* ks::signatureElementEnd(const char* type) {
  const char* end = KSGetSizeAndAlignment(type, nullptr, nullptr);
  const char* code = type;
  while (ks::isTypeQualifier(*code)) code++;
  return end <= code && *code ? code + 1 : end;
}

namespace {

// Writes the type string without its offset numbers into out (at least
// strlen(types) + 1 bytes) and answers the number of arguments, or -1 when
// an element cannot be read.
int32_t scrunch(const char* types, char* out) {
  int32_t elements = 0;
  const char* p = types;
  while (*p) {
    const char* end = ks::signatureElementEnd(p);
    if (end <= p) return -1;
    memcpy(out, p, size_t(end - p));
    out += end - p;
    p = end;
    while ((*p >= '0' && *p <= '9') || *p == '-') p++;
    elements++;
  }
  *out = '\0';
  return elements - 1;
}

// The end of the element that starts at type inside a reduced string.
const char* elementEnd(const char* type) { return ks::signatureElementEnd(type); }

const char* uniqueElement(const char* type) {
  const char* end = elementEnd(type);
  char small[256];
  size_t length = size_t(end - type);
  char* copy = length < sizeof small ? small : static_cast<char*>(KSZoneMalloc(nullptr, length + 1));
  memcpy(copy, type, length);
  copy[length] = '\0';
  const char* unique = _KSUniqueCString(copy);
  if (copy != small) KSZoneFree(nullptr, copy);
  return unique;
}

KSMethodSignature* makeSignature(Class cls, const char* reduced, int32_t nargs) {
  const obrt_signature* frame = obrt_signatureForTypes(reduced);
  if (!frame || frame->argumentCount != uint32_t(nargs)) return nil;
  // Every argument must lie inside the frame, after the one before it:
  // sizes near 32 bits could otherwise wrap the frame length.
  uint64_t end = 0;
  for (uint32_t i = 0; i < frame->argumentCount; i++) {
    const obrt_argument_info& a = frame->arguments[i];
    if (a.offset < end || uint64_t(a.offset) + a.size > frame->frameLength || a.size > uint32_t(INT32_MAX)) return nil;
    end = uint64_t(a.offset) + a.size;
  }
  size_t length = strlen(reduced) + 1;
  // The bytes past the instance variables: each element's uniqued string
  // (ks::signatureElementType), the argument records, the reduced string.
  uint32_t elements = uint32_t(nargs + 1) * uint32_t(sizeof(const char*));
  uint32_t records = uint32_t(nargs) * uint32_t(sizeof(_KSArgInfo));
  auto* s = ks::asUnchecked<KSMethodSignature>(KSAllocateObject(cls, elements + records + uint32_t(length), nullptr));
  char* extra = reinterpret_cast<char*>(s) + cls->instance_size;
  auto* elementTypes = reinterpret_cast<const char**>(extra);
  s->_parmInfoP = reinterpret_cast<_KSArgInfo*>(extra + elements);
  char* types = extra + elements + records;
  memcpy(types, reduced, length);
  s->_types = types;
  s->_nargs = nargs;
  s->_returnValueLength = frame->returnSize;
  s->_sizeofParams = frame->frameLength;
  const char* element = elementEnd(types);
  while ((*element >= '0' && *element <= '9') || *element == '-') element++;
  for (int32_t i = 0; i < nargs; i++) {
    s->_parmInfoP[i] = {int32_t(frame->arguments[i].offset), int32_t(frame->arguments[i].size), element, nullptr, 0};
    elementTypes[i + 1] = uniqueElement(element);
    element = elementEnd(element);
  }
  elementTypes[0] = uniqueElement(types);
  return s;
}

KSMethodSignature* signatureWithObrtTypes(Class self, SEL, const char* types) {
  if (!types) return nil;
  size_t length = strlen(types) + 1;
  char small[512];
  char* reduced = length <= sizeof small ? small : static_cast<char*>(KSZoneMalloc(nullptr, length));
  struct FreeBuffer {
    char* buffer;
    char* small;
    ~FreeBuffer() {
      if (buffer != small) KSZoneFree(nullptr, buffer);
    }
  } freeBuffer{reduced, small};
  int32_t nargs = scrunch(types, reduced);
  if (nargs < 2) return nil;
  if (_KSMethodSignatureTableLock) {
    TableHold hold;
    if (_KSMethodSignatureTable)
      if (void* found = KSMapGet(_KSMethodSignatureTable, reduced)) return static_cast<KSMethodSignature*>(found);
  } else if (_KSMethodSignatureTable) {
    if (void* found = KSMapGet(_KSMethodSignatureTable, reduced)) return static_cast<KSMethodSignature*>(found);
  }
  KSMethodSignature* made = makeSignature(self, reduced, nargs);
  if (!made) return nil;
  // A signature another thread made meanwhile for the same string wins:
  // this one was never handed out and is freed.
  KSMethodSignature* answer = made;
  auto insert = [&] {
    if (!_KSMethodSignatureTable) _KSMethodSignatureTable = KSCreateMapTable(kReducedTypeKeys, KSObjectMapValueCallBacks, 40);
    void* existing = nullptr;
    if (KSMapMember(_KSMethodSignatureTable, made->_types, nullptr, &existing))
      answer = static_cast<KSMethodSignature*>(existing);
    else
      KSMapInsertKnownAbsent(_KSMethodSignatureTable, made->_types, made);
  };
  if (_KSMethodSignatureTableLock) {
    TableHold hold;
    insert();
  } else {
    insert();
  }
  if (answer != made) KSDeallocateObject(made);
  return answer;
}

uint32_t numberOfArguments(KSMethodSignature* self, SEL) { return uint32_t(self->_nargs); }
uint32_t frameLength(KSMethodSignature* self, SEL) { return self->_sizeofParams; }
uint32_t methodReturnLength(KSMethodSignature* self, SEL) { return self->_returnValueLength; }
const char* methodReturnType(KSMethodSignature* self, SEL) { return ks::signatureElementType(self, -1); }
const char* getArgumentTypeAtIndex(KSMethodSignature* self, SEL cmd, uint32_t index) {
  if (index >= uint32_t(self->_nargs))
    ks::raise(KSInvalidArgumentException, "%@: index out of bounds", _KSMethodExceptionProem(self, cmd));
  return ks::signatureElementType(self, int32_t(index));
}
_KSArgInfo argumentInfoAtIndex(KSMethodSignature* self, SEL, uint32_t index) {
  if (index >= uint32_t(self->_nargs)) ks::raise(KSInvalidArgumentException, "index out of bounds");
  return self->_parmInfoP[index];
}
BOOL isOneway(KSMethodSignature* self, SEL) { return self->_types[0] == 'V' ? YES : NO; }
// A structure comes back in registers when the frame has no hidden slot:
// x86-64 returns up to 16 bytes of integer and floating classes so.
BOOL isReturnStructInRegisters(KSMethodSignature* self, SEL) {
  const char* r = self->_types;
  while (ks::isTypeQualifier(*r)) r++;
  return *r == '{' && self->_parmInfoP[0].offset == 0 ? YES : NO;
}

id retain(id self, SEL) { return self; }
void nothing(id, SEL) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }

KSString* description(KSMethodSignature* self, SEL) {
  return ks::format("KSMethodSignature: types=%s nargs=%d sizeOfParams=%d returnValueLength=%d; ", self->_types,
                    self->_nargs, self->_sizeofParams, self->_returnValueLength);
}

KSString* debugDescription(KSMethodSignature* self, SEL) {
  KSMutableString* text = KSMutableString::class_()->string();
  text->appendString(ks::format("KSMethodSignature <0x%lx> types(%s) nargs(%d) frameSize(%d) retType(%s) retSize(%d)\n",
                                ks::pointerBits(self), self->_types, self->_nargs, self->_sizeofParams,
                                self->methodReturnType(), self->_returnValueLength));
  for (int32_t i = 0; i < self->_nargs; i++) {
    const _KSArgInfo& a = self->_parmInfoP[i];
    text->appendString(ks::format("%@{%d : type(%s) size(%d) offset(%d)}\n", _KSIndentSpace(0), i, a.type, a.size,
                                  a.offset));
  }
  return text;
}

}  // namespace

KS_CLASS_DEFINITION(KSMethodSignature, KSObject);
KS_REGISTER_CLASS(KSMethodSignature,
                  {
                      ks::method<numberOfArguments>("numberOfArguments"),
                      ks::method<frameLength>("frameLength"),
                      ks::method<methodReturnLength>("methodReturnLength"),
                      ks::method<methodReturnType>("methodReturnType"),
                      ks::method<getArgumentTypeAtIndex>("getArgumentTypeAtIndex:"),
                      ks::method<argumentInfoAtIndex>("_argumentInfoAtIndex:"),
                      ks::method<isOneway>("isOneway"),
                      ks::method<isReturnStructInRegisters>("_isReturnStructInRegisters"),
                      ks::method<retain>("retain"),
                      ks::method<nothing>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<description>("description"),
                      ks::method<debugDescription>("debugDescription"),
                  },
                  {ks::method<signatureWithObrtTypes>("signatureWithObrtTypes:")},
                  {ks::ivar<&KSMethodSignature::_types>("_types"), ks::ivar<&KSMethodSignature::_nargs>("_nargs"),
                   ks::ivar<&KSMethodSignature::_sizeofParams>("_sizeofParams"),
                   ks::ivar<&KSMethodSignature::_returnValueLength>("_returnValueLength"),
                   ks::ivar<&KSMethodSignature::_parmInfoP>("_parmInfoP"),
                   ks::ivar<&KSMethodSignature::_fixup>("_fixup"), ks::ivar<&KSMethodSignature::_reserved>("_reserved")});
