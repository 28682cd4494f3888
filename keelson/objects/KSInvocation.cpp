// KSInvocation's frame, arguments, held result and invoking. The frame is
// laid out by the signature; while retainedArgs is set every argument in it
// is owned by type, and while retainedRet is set the held result is. The
// inline count lives in the top 24 bits of the flags word.
#include "keelson/objects/KSInvocation.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSInvocationPrivate.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSWalkData.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

// Relaxed: the counter only switches texts on and off; no other data is
// published through it.
std::atomic<int32_t> enableLogging{0};

}  // namespace

extern "C" int32_t _KSInvocationLoggingCount(void) { return enableLogging.load(std::memory_order_relaxed); }

namespace ks::invocation {

bool logging() { return enableLogging.load(std::memory_order_relaxed) != 0; }

char normalizedReturnCode(const char* type) {
  if (*type == 'r') type++;
  switch (*type) {
    case 'f': return 'f';
    case 'd': return 'd';
    case 'v': case 'V': return 'v';
    case '{': return '{';
    case 'i': case 'I': case 'l': case 'L': return 'l';
    case 'q': case 'Q': return 'q';
    case 's': case 'S': return 's';
    // B is this platform's one-byte bool, returned as a char is.
    case 'c': case 'C': case '$': case 'B': return 'c';
    case ':': return ':';
    case '*': case '%': return '*';
    case '^': return '^';
    case '@': case '#': case 'O': case 'R': return '@';
    default: ks::raise(KSInternalInconsistencyException, "*** unknown return type encoding '%c'", *type);
  }
}

const char* pointedType(const char* type) {
  while (ks::isTypeQualifier(*type)) type++;
  return *type == '^' ? type + 1 : type;
}

uint32_t typeSize(const char* type) {
  uint32_t size = 0;
  KSGetSizeAndAlignment(type, &size, nullptr);
  return size;
}

}  // namespace ks::invocation

namespace {

using namespace ks::invocation;

KSInvocation* allocWithFrame(Class cls, uint32_t frameLength) {
  auto* self = ks::asUnchecked<KSInvocation>(KSAllocateObject(cls, frameLength, nullptr));
  self->argumentFrame = reinterpret_cast<char*>(self) + cls->instance_size;  // the extra bytes hold the frame
  return self;
}

KSInvocation* newInvocationWithMethodSignature(Class self, SEL, KSMethodSignature* signature) {
  return allocWithFrame(self, signature ? signature->_sizeofParams : 0)->initWithMethodSignature(signature);
}
KSInvocation* invocationWithMethodSignature(Class self, SEL, KSMethodSignature* signature) {
  return ks::asClass<KSInvocation>(self)->newInvocationWithMethodSignature(signature)->autorelease();
}

void setEnableLogging(Class, SEL, BOOL enable) { enableLogging.fetch_add(enable ? 1 : -1, std::memory_order_relaxed); }

KSInvocation* initWithMethodSignature(KSInvocation* self, SEL, KSMethodSignature* signature) {
  if (!signature) {
    self->dealloc();
    return nil;
  }
  ks::FreeReceiverOnRaise freeReceiver(self);
  char code = normalizedReturnCode(signature->_types);
  freeReceiver.dismiss();
  self->signature = KSRetain(signature);
  KSZone* zone = KSZoneFromPointer(self);
  if (!self->argumentFrame) {
    self->argumentFrame = KSZoneCalloc(zone, signature->_sizeofParams ? signature->_sizeofParams : 1, 1);
    self->flags |= KSInvocation::kExternalArgFrame;
  }
  self->returnValue.type = code;
  if (code == '{')
    self->returnValue.value = ks::pointerBits(KSZoneCalloc(zone, signature->_returnValueLength, 1));
  return self;
}

KSInvocation* init(KSInvocation* self, SEL) {
  self->dealloc();
  return nil;
}

// ---- The inline count.

KSInvocation* retain(KSInvocation* self, SEL) {
  uint32_t count = self->flags >> KSInvocation::kRefCountShift;
  if (count < KSInvocation::kRefCountMask) self->flags += 1u << KSInvocation::kRefCountShift;  // saturates: never freed
  return self;
}
void release(KSInvocation* self, SEL) {
  uint32_t count = self->flags >> KSInvocation::kRefCountShift;
  if (count == 0) {
    self->dealloc();
    return;
  }
  if (count < KSInvocation::kRefCountMask) self->flags -= 1u << KSInvocation::kRefCountShift;
}
uint32_t retainCount(KSInvocation* self, SEL) { return (self->flags >> KSInvocation::kRefCountShift) + 1; }

// ---- Arguments.

void checkIndex(KSInvocation* self, int32_t index) {
  if (index < -1 || index >= self->signature->_nargs)
    ks::raise(KSInvalidArgumentException, "parameter index %d not in range (-1,%d)", index, self->signature->_nargs);
}

[[noreturn]] void invalidReturnType(KSInvocation* self, SEL cmd) {
  ks::raise(KSInternalInconsistencyException, "***invalid return type encoding in %s '%c'", sel_getName(cmd),
            char(self->returnValue.type));
}

void getArgument(KSInvocation* self, SEL cmd, void* buffer, int32_t index) {
  if (!self->argumentFrame) ks::raise(KSInvalidArgumentException, "no frame yet");
  checkIndex(self, index);
  if (index >= 0) {
    const _KSArgInfo& a = self->signature->_parmInfoP[index];
    memcpy(buffer, argumentSlot(self, uint32_t(index)), uint32_t(a.size));
    return;
  }
  _KSInvocationReturn& r = self->returnValue;
  switch (r.type) {
    case 'c': memcpy(buffer, &r.value, 1); break;
    case 's': memcpy(buffer, &r.value, 2); break;
    case 'f': case 'l': memcpy(buffer, &r.value, 4); break;
    case 'q': case 'd': case ':': case '@': case '^': case '*': memcpy(buffer, &r.value, 8); break;
    case '{': memcpy(buffer, reinterpret_cast<void*>(r.value), self->signature->_returnValueLength); break;
    default: invalidReturnType(self, cmd);
  }
}
void getReturnValue(KSInvocation* self, SEL, void* buffer) { self->getArgument_atIndex(buffer, -1); }

void setReturnValue(KSInvocation* self, SEL cmd, const void* value) {
  _KSInvocationReturn& r = self->returnValue;
  const char* type = self->signature->_types;
  switch (r.type) {
    case 'c': memcpy(&r.value, value, 1); break;
    case 's': memcpy(&r.value, value, 2); break;
    case 'f': case 'l': memcpy(&r.value, value, 4); break;
    case ':': case 'q': case 'd': memcpy(&r.value, value, 8); break;
    case '@': {
      id old = reinterpret_cast<id>(r.value);
      id next;
      memcpy(&next, value, sizeof next);
      KSRetain(next);
      if (self->flags & KSInvocation::kRetainedRet) KSRelease(ks::rootFace(old));
      r.value = ks::pointerBits(next);
      self->flags |= KSInvocation::kRetainedRet;
      break;
    }
    case '*': {
      const char* string;
      memcpy(&string, value, sizeof string);
      char* copy = nullptr;
      if (string) {
        size_t length = strlen(string) + 1;
        copy = static_cast<char*>(KSZoneMalloc(nullptr, length));
        memcpy(copy, string, length);
      }
      KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
      r.value = ks::pointerBits(copy);
      break;
    }
    case '^': {
      const void* pointer;
      memcpy(&pointer, value, sizeof pointer);
      const char* pointee = pointedType(type);
      if (*pointee == 'v') {
        r.value = ks::pointerBits(pointer);
        break;
      }
      void* copy = reinterpret_cast<void*>(r.value);
      if (copy) _KSParseAndRelease(pointee, copy);
      if (!pointer) {
        KSZoneFree(nullptr, copy);
        r.value = 0;
        break;
      }
      uint32_t size = typeSize(pointee);
      if (!copy) copy = KSZoneCalloc(nullptr, size ? size : 1, 1);
      memcpy(copy, pointer, size);
      _KSParseAndRetain(pointee, copy);
      r.value = ks::pointerBits(copy);
      self->flags |= KSInvocation::kRetainedRet;
      break;
    }
    case '{': {
      void* buffer = reinterpret_cast<void*>(r.value);
      if (self->flags & KSInvocation::kRetainedRet) _KSParseAndRelease(type, buffer);
      memcpy(buffer, value, self->signature->_returnValueLength);
      _KSParseAndRetain(type, buffer);
      self->flags |= KSInvocation::kRetainedRet;
      break;
    }
    default: invalidReturnType(self, cmd);
  }
}

void setArgument(KSInvocation* self, SEL cmd, const void* value, int32_t index) {
  if (!self->argumentFrame)
    ks::raise(KSInternalInconsistencyException, "%@: no argument frame", _KSMethodExceptionProem(self, cmd));
  if (!value) ks::raise(KSInvalidArgumentException, "setArgument not supplied with pointer to location");
  checkIndex(self, index);
  if (index == -1) {
    self->setReturnValue(value);
    return;
  }
  const _KSArgInfo& a = self->signature->_parmInfoP[index];
  void* slot = argumentSlot(self, uint32_t(index));
  if (!(self->flags & KSInvocation::kRetainedArgs)) {
    memcpy(slot, value, uint32_t(a.size));
    return;
  }
  // Retain the new value before the old one goes: they may hold the same objects.
  alignas(16) char small[16];
  char* incoming = uint32_t(a.size) <= sizeof small ? small : static_cast<char*>(KSZoneMalloc(nullptr, uint32_t(a.size)));
  memcpy(incoming, value, uint32_t(a.size));
  _KSParseAndRetain(a.type, incoming);
  _KSParseAndRelease(a.type, slot);
  memcpy(slot, incoming, uint32_t(a.size));
  if (incoming != small) KSZoneFree(nullptr, incoming);
}

id target(KSInvocation* self, SEL) {
  id t = nil;
  self->getArgument_atIndex(&t, 0);
  return t;
}
void setTarget(KSInvocation* self, SEL, id t) { self->setArgument_atIndex(&t, 0); }
SEL selector(KSInvocation* self, SEL) {
  SEL s = nullptr;
  self->getArgument_atIndex(&s, 1);
  return s;
}
void setSelector(KSInvocation* self, SEL, SEL s) { self->setArgument_atIndex(&s, 1); }
KSMethodSignature* methodSignature(KSInvocation* self, SEL) { return self->signature; }

void retainArguments(KSInvocation* self, SEL) {
  if (self->flags & KSInvocation::kRetainedArgs) return;
  self->flags |= KSInvocation::kRetainedArgs;
  KSRetain(ks::rootFace(argumentAt<id>(self, 0)));
  for (int32_t i = 2; i < self->signature->_nargs; i++)
    _KSParseAndRetain(self->signature->_parmInfoP[i].type, argumentSlot(self, uint32_t(i)));
}
BOOL argumentsRetained(KSInvocation* self, SEL) { return self->flags & KSInvocation::kRetainedArgs ? YES : NO; }

void setArgFrame(KSInvocation* self, SEL, void* frame) {
  for (int32_t i = 0; i < self->signature->_nargs; i++)
    self->setArgument_atIndex(static_cast<char*>(frame) + self->signature->_parmInfoP[i].offset, i);
}

_KSInvocationReturn returnValueRecord(KSInvocation* self, SEL) { return self->returnValue; }
BOOL signatureValid(KSInvocation* self, SEL) { return self->flags & KSInvocation::kSignatureValid ? YES : NO; }

// ---- Invoking.

// Releases a held object, structure or string result before a new one comes.
void dropHeldResult(KSInvocation* self) {
  _KSInvocationReturn& r = self->returnValue;
  if (r.type == 'v' || r.type == '^') return;  // a pointer's copy is replaced by setReturnValue:
  if (r.type == '*') {
    KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
    r.value = 0;
  } else if (self->flags & KSInvocation::kRetainedRet) {
    _KSParseAndRelease(self->signature->_types, r.type == '{' ? reinterpret_cast<void*>(r.value) : &r.value);
  }
  self->flags &= ~KSInvocation::kRetainedRet;
}

bool isPerformSelector(SEL s) {
  return s == sel<"performSelector:">() || s == sel<"performSelector:withObject:">() ||
         s == sel<"performSelector:withObject:withObject:">();
}

void callAndStore(KSInvocation* self, id target, SEL s) {
  _KSInvocationReturn& r = self->returnValue;
  KSMethodSignature* signature = self->signature;
  uint32_t length = signature->_sizeofParams;
  if (r.type == '{' && !signature->_isReturnStructInRegisters()) {
    obrt_msgSendv_stret(reinterpret_cast<void*>(r.value), target, s, length, self->argumentFrame);
  } else {
    obrt_retval result = obrt_msgSendv(target, s, length, self->argumentFrame);
    switch (r.type) {
      case 'f': case 'l': memcpy(&r.value, &result, 4); break;
      case 'c': memcpy(&r.value, &result, 1); break;
      case 's': memcpy(&r.value, &result, 2); break;
      case 'd': case 'q': case '*': case ':': case '@': memcpy(&r.value, &result, 8); break;
      case 'v': break;
      case '^': self->setReturnValue(&result); return;
      case '{': memcpy(reinterpret_cast<void*>(r.value), &result, signature->_returnValueLength); break;
      default: ks::raise(KSInternalInconsistencyException, "unknown return type %c", char(r.type));
    }
  }
  // Scalars and selectors own nothing: only objects, strings and records are retained by type.
  if (r.type != '@' && r.type != '*' && r.type != '{') return;
  const char* retainType = signature->_types;
  if (r.type == '@' && isPerformSelector(s)) {
    SEL performed = argumentAt<SEL>(self, 2);
    if (KSMethodSignature* p = ks::rootFace(target)->methodSignatureForSelector(performed)) {
      if (p->_types[0] == 'v' || p->_types[0] == 'V') return;  // the performed method answered nothing
      retainType = p->_types;
    }
  }
  _KSParseAndRetain(retainType, r.type == '{' ? reinterpret_cast<void*>(r.value) : &r.value);
  self->flags |= KSInvocation::kRetainedRet;
}

void invoke(KSInvocation* self, SEL) {
  SEL s = argumentAt<SEL>(self, 1);
  id target = argumentAt<id>(self, 0);
  if (target && ks::rootFace(target)->isProxy() &&
      ks::send<BOOL>(target, sel<"willForwardSelector:">(), s)) {
    ks::rootFace(target)->forwardInvocation(self);
    return;
  }
  KS_DURING {
    dropHeldResult(self);
    callAndStore(self, target, s);
  }
  KS_HANDLER {
    localException->raise();  // the frame is gone: passes on unchanged
  }
  KS_ENDHANDLER
  if (logging())
    ks::log("invokeWithTarget: return type '%c' value %lx", char(self->returnValue.type),
            static_cast<unsigned long>(self->returnValue.value));
}

void invokeWithTarget(KSInvocation* self, SEL, id target) {
  self->setTarget(target);
  self->invoke();
}

void invalidate(KSInvocation* self, SEL) {
  if (self->flags & KSInvocation::kIsInvalid) return;
  self->flags |= KSInvocation::kIsInvalid;
  _KSInvocationReturn& r = self->returnValue;
  const char* type = self->signature->_types;
  switch (r.type) {
    case '@':
      if (self->flags & KSInvocation::kRetainedRet) KSRelease(ks::rootFace(reinterpret_cast<id>(r.value)));
      self->flags &= ~KSInvocation::kRetainedRet;
      r.value = 0;
      break;
    case '^':
      if (*pointedType(type) != 'v' && r.value) {
        _KSParseAndRelease(pointedType(type), reinterpret_cast<void*>(r.value));
        KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
      }
      r.value = 0;
      break;
    case '{':
      if (self->flags & KSInvocation::kRetainedRet) _KSParseAndRelease(type, reinterpret_cast<void*>(r.value));
      KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
      r.value = 0;
      break;
    case '*':
      KSZoneFree(nullptr, reinterpret_cast<void*>(r.value));
      r.value = 0;
      break;
  }
  if (self->flags & KSInvocation::kRetainedArgs)
    for (int32_t i = self->signature->_nargs - 1; i >= 0; i--)
      _KSParseAndRelease(self->signature->_parmInfoP[i].type, argumentSlot(self, uint32_t(i)));
}

void dealloc(KSInvocation* self, SEL) {
  if (self->signature) self->invalidate();
  KSRelease(self->container);
  if (self->flags & KSInvocation::kExternalArgFrame) KSZoneFree(KSZoneFromPointer(self), self->argumentFrame);
  KSRelease(self->signature);
  ks::sendSuper<void>(&KSInvocation::_obrt_class, self, sel<"dealloc">());
}

KSString* description(KSInvocation* self, SEL) {
  SEL s = self->signature ? argumentAt<SEL>(self, 1) : nullptr;
  return ks::format("<KSInvocation[0x%lx] selector: %s signature: %@>", ks::pointerBits(self),
                    s ? sel_getName(s) : "(null)", self->signature);
}

}  // namespace

KS_CLASS_DEFINITION(KSInvocation, KSObject);
KS_REGISTER_CLASS(KSInvocation,
                  {
                      ks::method<initWithMethodSignature>("initWithMethodSignature:"),
                      ks::method<init>("init"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<methodSignature>("methodSignature"),
                      ks::method<target>("target"),
                      ks::method<setTarget>("setTarget:"),
                      ks::method<selector>("selector"),
                      ks::method<setSelector>("setSelector:"),
                      ks::method<getArgument>("getArgument:atIndex:"),
                      ks::method<setArgument>("setArgument:atIndex:"),
                      ks::method<getReturnValue>("getReturnValue:"),
                      ks::method<setReturnValue>("setReturnValue:"),
                      ks::method<retainArguments>("retainArguments"),
                      ks::method<argumentsRetained>("argumentsRetained"),
                      ks::method<invoke>("invoke"),
                      ks::method<invokeWithTarget>("invokeWithTarget:"),
                      ks::method<invalidate>("invalidate"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<description>("description"),
                      ks::method<returnValueRecord>("_returnValue"),
                      ks::method<setArgFrame>("_setArgFrame:"),
                      ks::method<signatureValid>("_signatureValid"),
                  },
                  {
                      ks::method<newInvocationWithMethodSignature>("newInvocationWithMethodSignature:"),
                      ks::method<invocationWithMethodSignature>("invocationWithMethodSignature:"),
                      ks::method<setEnableLogging>("_enableLogging:"),
                  },
                  {ks::ivar<&KSInvocation::returnValue>("returnValue"),
                   ks::ivar<&KSInvocation::argumentFrame>("argumentFrame"),
                   ks::ivar<&KSInvocation::signature>("signature"), ks::ivar<&KSInvocation::container>("container"),
                   ks::ivar<&KSInvocation::flags>("flags"), ks::ivar<&KSInvocation::reserved>("reserved")});
