// Invocations and their replies written through a coder and read back, for
// distributed messaging. Everything read comes from a peer: the type string
// must shape a frame the runtime can lay out, the counts must agree with
// it, and no buffer is made larger than the bytes still to be read could
// fill (a pointed-to or framed value takes at least one byte of the stream
// for every 16 bytes of memory).
#include <cctype>
#include <cstring>
#include <string>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocationPrivate.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using namespace ks::invocation;

// Memory bytes one stream byte may stand for when bounding by bytes left.
constexpr uint32_t kMemoryPerStreamByte = 16;

// One element of a type string (qualifiers kept), terminated and uniqued.
const char* element(const char* type) {
  const char* end = ks::signatureElementEnd(type);
  std::string copy(type, size_t(end - type));
  return _KSUniqueCString(copy.c_str());
}

struct Qualifiers {
  bool byCopy = false, byRef = false, out = false, inout = false, in = false;
  const char* type = nullptr;  // past the qualifiers
};
Qualifiers readQualifiers(const char* type) {
  Qualifiers q;
  for (;; type++) {
    switch (*type) {
      case 'O': q.byCopy = true; continue;
      case 'R': q.byRef = true; continue;
      case 'o': q.out = true; continue;
      case 'N': q.inout = true; continue;
      case 'n': case 'r': q.in = true; continue;
      case 'V': continue;
    }
    break;
  }
  q.type = type;
  return q;
}

// The pointed-to type to code a pointer argument's value with.
const char* pointeeCodingType(const Qualifiers& q) {
  if (q.byCopy) return "O@";
  if (q.byRef) return "R@";
  return element(q.type + 1);
}

// Raises the coder's premature-end exception unless bytes of memory could
// be filled from what is left to read.
void checkRoomForMemory(KSCoder* coder, uint32_t bytes) { coder->_checkRoomForCount(bytes / kMemoryPerStreamByte); }

[[noreturn]] void inconsistent(const char* format, const char* text) {
  ks::raise(KSInconsistentArchiveException, format, text);
}

// YES when the walker can code, retain and release every value of the
// element [type, end): scalar codes, objects, classes, strings,
// selectors, records, arrays and pointers to such values (a void result).
bool codable(const char* type, const char* end, bool isResult) {
  if (isResult && *type == 'v' && type + 1 == end) return true;
  for (const char* p = type; p < end; p++) {
    if (*p == '{') {
      while (p < end && *p != '=') p++;  // a record's name is any text
      if (p == end) return false;
      continue;
    }
    if (!strchr("cCsSiIlLfqQd@#*%:^}[]0123456789rnNoORV", *p)) return false;
    // Digits are an array's count and nothing else: the walker reads no
    // other number inside a type ("{?=2i}" lays out for a frame, whose
    // offsets are digits, but no coder can walk it).
    if (*p == '[' && (p + 1 == end || !isdigit(static_cast<unsigned char>(p[1])))) return false;
    if (isdigit(static_cast<unsigned char>(*p)) && (p == type || (p[-1] != '[' && !isdigit(static_cast<unsigned char>(p[-1])))))
      return false;
    if (*p == '^' && p[1] == 'v' && p + 2 == end) return true;  // a pointer to bytes of no known type
  }
  return true;
}

// The shared signature for a peer's type string; one that does not parse,
// that the runtime cannot lay out as a frame, or whose values the coders
// cannot carry, is refused.
KSMethodSignature* peerSignature(const char* types) {
  if (!types) inconsistent("*** method type string missing%s", "");
  // A peer sends the same few type strings again and again, each as the
  // reduced string of the signature it was checked into; signatures live as
  // long as the process, so a thread's recent ones are kept.
  constexpr int kRecent = 4;
  thread_local KSMethodSignature* recent[kRecent] = {};
  thread_local int nextRecent = 0;
  for (KSMethodSignature* known : recent)
    if (known && strcmp(known->_types, types) == 0) return known;
  KSMethodSignature* signature = nil;
  KSString* reason = nil;
  KS_DURING {
    signature = KSMethodSignature::class_()->signatureWithObrtTypes(types);
  }
  KS_HANDLER {
    reason = localException->reason();
  }
  KS_ENDHANDLER
  if (reason) ks::raise(KSInconsistentArchiveException, "*** unreadable method type string '%s': %@", types, reason);
  if (!signature) inconsistent("*** method type string cannot shape a frame: '%s'", types);
  const char* p = signature->_types;
  for (int32_t i = -1; i < signature->_nargs; i++) {
    const char* end = ks::signatureElementEnd(p);
    const char* code = p;
    while (ks::isTypeQualifier(*code)) code++;
    bool fits = i == 0   ? *code == '@' && code + 1 == end
                : i == 1 ? *code == ':' && code + 1 == end
                         : codable(code, end, i == -1);
    if (!fits) inconsistent("*** method type string with values no stream carries: '%s'", types);
    p = end;
  }
  recent[nextRecent] = signature;
  nextRecent = (nextRecent + 1) % kRecent;
  return signature;
}

// ---- Writing.

void encodeWithCoder(KSInvocation* self, SEL cmd, KSCoder* coder) {
  KSMethodSignature* s = self->signature;
  id target = argumentAt<id>(self, 0);
  SEL selector = argumentAt<SEL>(self, 1);
  uint32_t count = uint32_t(s->_nargs);
  const char* types = s->_types;
  int32_t code = self->returnValue.type;
  if (logging()) ks::log("encodeWithCoder:onto: type=%s nargs %d\n", types, s->_nargs);
  coder->encodeValueOfObrtType_at("@", &target);
  coder->encodeValueOfObrtType_at("I", &count);
  coder->encodeValueOfObrtType_at(":", &selector);
  coder->encodeValueOfObrtType_at("*", &types);
  coder->encodeValueOfObrtType_at("i", &code);
  for (uint32_t i = 2; i < count; i++) {
    const _KSArgInfo& a = s->_parmInfoP[i];
    Qualifiers q = readQualifiers(a.type);
    if (logging()) ks::log("encodeWithCoder: type=%s\n", a.type);
    if (a.offset == 0)
      ks::raise(KSInternalInconsistencyException, "%s cannot extract %d argument for type desc %s\n", sel_getName(cmd),
                int(i), types);
    if ((q.out || q.inout) && *q.type != '^')
      ks::raise(KSInternalInconsistencyException, "bad out parameter (not a pointer) %s\n", a.type);
    void* slot = argumentSlot(self, i);
    if (*q.type == '^') {
      void* pointer;
      memcpy(&pointer, slot, sizeof pointer);
      char isNull = pointer ? 0 : 1;
      if (logging()) ks::log("encoding pointer argument type=%s (isNull=%d)", a.type, int(isNull));
      coder->encodeValueOfObrtType_at("c", &isNull);
      if (pointer && !q.out) coder->encodeValueOfObrtType_at(pointeeCodingType(q), pointer);
    } else {
      coder->encodeValueOfObrtType_at(ks::signatureElementType(s, int32_t(i)), slot);
    }
  }
}

id replacementObjectForPortCoder(id self, SEL, id) { return self; }

void encodeReturnValueWithCoder(KSInvocation* self, SEL, KSCoder* coder) {
  KSMethodSignature* s = self->signature;
  _KSInvocationReturn& r = self->returnValue;
  const char* returnType = ks::signatureElementType(s, -1);
  if (r.type == '{') {
    coder->encodeValueOfObrtType_at(returnType, reinterpret_cast<void*>(r.value));
  } else if (r.type == '^') {
    // Typed streams have no pointer type: a null flag, then the pointed-to value.
    char isNull = r.value ? 0 : 1;
    coder->encodeValueOfObrtType_at("c", &isNull);
    if (r.value) coder->encodeValueOfObrtType_at(element(pointedType(returnType)), reinterpret_cast<void*>(r.value));
  } else if (r.type != 'v') {
    coder->encodeValueOfObrtType_at(returnType, &r.value);
  }
  for (int32_t i = 2; i < s->_nargs; i++) {
    Qualifiers q = readQualifiers(s->_parmInfoP[i].type);
    if (q.in) continue;
    if ((q.out || q.inout) && *q.type != '^')
      ks::raise(KSInternalInconsistencyException, "bad out/inout parameter type: %s\n", s->_parmInfoP[i].type);
    if (*q.type != '^') continue;
    void* pointer = argumentAt<void*>(self, uint32_t(i));
    if (pointer) coder->encodeValueOfObrtType_at(pointeeCodingType(q), pointer);
  }
}

// ---- Reading.

struct WireHeader {
  KSMethodSignature* wire = nil;
  id target = nil;  // owned
  SEL selector = nullptr;
  uint32_t count = 0;
  BOOL valid = NO;
};

// Reads target, count, selector and type string, and decides which
// signature the message is read by (the wire's) and whether it agrees with
// the target's own.
WireHeader preInit(KSCoder* coder) {
  WireHeader h;
  char* types = nullptr;
  coder->decodeValueOfObrtType_at("@", &h.target);
  struct ReleaseUnlessKept {
    WireHeader& h;
    char*& types;
    KSCoder* coder;
    bool kept = false;
    ~ReleaseUnlessKept() {
      KSZoneFree(nullptr, types);
      if (!kept) KSRelease(ks::rootFace(h.target));
    }
  } guard{h, types, coder};
  coder->decodeValueOfObrtType_at("I", &h.count);
  coder->decodeValueOfObrtType_at(":", &h.selector);
  coder->decodeValueOfObrtType_at("*", &types);
  if (logging()) ks::log("KSInvocation initWithCoder: the selector is '%s'\n", h.selector ? sel_getName(h.selector) : "");
  h.wire = peerSignature(types);
  if (h.count != uint32_t(h.wire->_nargs))
    ks::raise(KSInconsistentArchiveException, "*** invocation of %u arguments with a type string of %d", h.count,
              h.wire->_nargs);
  if (!h.selector) inconsistent("*** invocation without a selector%s", "");
  KSMethodSignature* local = h.target ? ks::rootFace(h.target)->methodSignatureForSelector(h.selector) : nil;
  if (local == h.wire) {
    h.valid = YES;
  } else {
    if (h.target && local)
      ks::log("%s incompatible method params: got %@ want %@\n", "initWithCoder:", h.wire, local);
    h.valid = h.target && !local && ks::send<BOOL>(h.target, sel<"isKSIDispatchProxy">()) ? YES : NO;
  }
  guard.kept = true;
  return h;
}

void postInit(KSInvocation* self, KSCoder* coder, WireHeader& h) {
  KSMethodSignature* s = h.wire;
  self->signature = KSRetain(s);
  if (h.valid) self->flags |= KSInvocation::kSignatureValid;
  int32_t code = 0;
  coder->decodeValueOfObrtType_at("i", &code);
  char expected = normalizedReturnCode(s->_types);
  if (code != expected)
    ks::raise(KSInconsistentArchiveException, "*** invocation return code '%c' for the type string '%s'", char(code),
              s->_types);
  self->returnValue.type = code;
  if (!self->argumentFrame) {
    checkRoomForMemory(coder, s->_sizeofParams);
    self->argumentFrame = KSZoneCalloc(KSZoneFromPointer(self), s->_sizeofParams ? s->_sizeofParams : 1, 1);
    self->flags |= KSInvocation::kExternalArgFrame;
  }
  if (code == '{') {
    checkRoomForMemory(coder, s->_returnValueLength);
    self->returnValue.value = ks::pointerBits(KSZoneCalloc(nullptr, s->_returnValueLength, 1));
  }
  memcpy(argumentSlot(self, 1), &h.selector, sizeof h.selector);
  memcpy(argumentSlot(self, 0), &h.target, sizeof h.target);
  h.target = nil;  // the frame owns it now
  self->flags |= KSInvocation::kRetainedArgs;
  self->flags &= ~KSInvocation::kRetainedRet;
  for (int32_t i = 2; i < s->_nargs; i++) {
    const _KSArgInfo& a = s->_parmInfoP[i];
    Qualifiers q = readQualifiers(a.type);
    if (logging()) ks::log("[KSInvocation initWithCoder: decoded argument type=%s", a.type);
    void* slot = argumentSlot(self, uint32_t(i));
    if (*q.type == '^') {
      char isNull = 1;
      coder->decodeValueOfObrtType_at("c", &isNull);
      if (isNull) continue;
      uint32_t size = typeSize(q.type + 1);
      if (size == 0) ks::raise(KSInternalInconsistencyException, "bad size for type %s\n", a.type);
      checkRoomForMemory(coder, size);
      if (!self->container) self->container = KSMutableArray::class_()->alloc()->init();
      KSMutableData* buffer = KSMutableData::class_()->dataWithLength(size);
      self->container->addObject(buffer);
      void* bytes = buffer->mutableBytes();
      memcpy(slot, &bytes, sizeof bytes);
      if (q.out) continue;
      const char* pointee = pointeeCodingType(q);
      coder->decodeValueOfObrtType_at(pointee, bytes);
      _KSParseAndAutorelease(pointee, bytes);
    } else if (q.out || q.inout) {
      ks::raise(KSInternalInconsistencyException, "bad type of parameter: %s\n", a.type);
    } else {
      coder->decodeValueOfObrtType_at(ks::signatureElementType(s, i), slot);
    }
  }
}

KSInvocation* newInvocationWithCoder(Class self, SEL, KSCoder* coder) {
  WireHeader h = preInit(coder);
  struct ReleaseTarget {
    WireHeader& h;
    ~ReleaseTarget() { KSRelease(ks::rootFace(h.target)); }
  } releaseTarget{h};
  checkRoomForMemory(coder, h.wire->_sizeofParams);
  auto* invocation = ks::asUnchecked<KSInvocation>(KSAllocateObject(self, h.wire->_sizeofParams, nullptr));
  invocation->argumentFrame = reinterpret_cast<char*>(invocation) + self->instance_size;  // the frame inside
  ks::FreeReceiverOnRaise freeReceiver(invocation);
  postInit(invocation, coder, h);
  freeReceiver.dismiss();
  return invocation;
}

KSInvocation* initWithCoder(KSInvocation* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise freeReceiver(self);
  WireHeader h = preInit(coder);
  struct ReleaseTarget {
    WireHeader& h;
    ~ReleaseTarget() { KSRelease(ks::rootFace(h.target)); }
  } releaseTarget{h};
  postInit(self, coder, h);
  freeReceiver.dismiss();
  return self;
}

void decodeReturnValueWithCoder(KSInvocation* self, SEL, KSCoder* coder) {
  KSMethodSignature* s = self->signature;
  _KSInvocationReturn& r = self->returnValue;
  const char* returnType = ks::signatureElementType(s, -1);
  if (logging()) ks::log("decodeMethodRet type '%c' location %lx", char(r.type), ks::pointerBits(&r.value));
  switch (r.type) {
    case '{':
      if (self->flags & KSInvocation::kRetainedRet) _KSParseAndRelease(returnType, reinterpret_cast<void*>(r.value));
      memset(reinterpret_cast<void*>(r.value), 0, s->_returnValueLength);
      coder->decodeValueOfObrtType_at(returnType, reinterpret_cast<void*>(r.value));
      self->flags |= KSInvocation::kRetainedRet;
      break;
    case '@': {
      id old = reinterpret_cast<id>(r.value);
      id object = nil;
      coder->decodeValueOfObrtType_at(returnType, &object);
      if (self->flags & KSInvocation::kRetainedRet) KSRelease(ks::rootFace(old));
      r.value = ks::pointerBits(object);
      self->flags |= KSInvocation::kRetainedRet;
      break;
    }
    case '*': {
      char* string = nullptr;
      coder->decodeValueOfObrtType_at(returnType, &string);
      KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
      r.value = ks::pointerBits(string);
      break;
    }
    case ':': case 'c': case 'd': case 'f': case 'l': case 'q': case 's':
      coder->decodeValueOfObrtType_at(returnType, &r.value);
      break;
    case 'v':
      break;
    case '^': {
      const char* pointee = element(pointedType(returnType));
      uint32_t size = typeSize(pointee);
      if (size == 0) ks::raise(KSInternalInconsistencyException, "can't determine size of %s\n", returnType);
      char isNull = 1;
      coder->decodeValueOfObrtType_at("c", &isNull);
      void* copy = reinterpret_cast<void*>(r.value);
      if (isNull) {
        if (copy) {
          _KSParseAndRelease(pointee, copy);
          KSZoneFree(nullptr, copy);
        }
        r.value = 0;
        break;
      }
      checkRoomForMemory(coder, size);
      if (copy) {
        _KSParseAndRelease(pointee, copy);
        memset(copy, 0, size);
      } else {
        copy = KSZoneCalloc(nullptr, size, 1);
        r.value = ks::pointerBits(copy);
      }
      coder->decodeValueOfObrtType_at(pointee, copy);  // objects in it come owned
      self->flags |= KSInvocation::kRetainedRet;
      break;
    }
    default:
      ks::raise(KSInternalInconsistencyException, "unknown return type '%c'", char(r.type));
  }
  for (int32_t i = 2; i < s->_nargs; i++) {
    Qualifiers q = readQualifiers(s->_parmInfoP[i].type);
    if (q.in || *q.type != '^') continue;
    void* pointer = argumentAt<void*>(self, uint32_t(i));
    if (!pointer) continue;
    const char* pointee = pointeeCodingType(q);
    coder->decodeValueOfObrtType_at(pointee, pointer);
    _KSParseAndAutorelease(pointee, pointer);
  }
  if (logging()) ks::log("decodeReturn type '%c' value %lx", char(r.type), static_cast<unsigned long>(r.value));
}

}  // namespace

KS_REGISTER_CATEGORY(KSInvocation, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<encodeReturnValueWithCoder>("encodeReturnValueWithCoder:"),
                         ks::method<decodeReturnValueWithCoder>("decodeReturnValueWithCoder:"),
                     },
                     {ks::method<newInvocationWithCoder>("newInvocationWithCoder:")});
