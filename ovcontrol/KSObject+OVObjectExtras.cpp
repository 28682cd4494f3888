// The category OVObjectExtras of KSObject: sending a selector whose answer
// is a number rather than an object (the qualifier operators answer BOOL).
// The answer is read with the method's own result type, from its type
// string, and widened: a BOOL sets only one byte of its register.
#include <cstdint>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/obrt_encoding.h"

namespace {

// The result type of the receiver's method for sel: its own record's, or
// the signature a forwarding object declares.
char resultType(KSObject* self, SEL sel) {
  obrt_method* method = class_getInstanceMethod(self->isa, sel);
  const char* type = method ? method->method_types : nullptr;
  if (!type) {
    KSMethodSignature* signature = self->methodSignatureForSelector(sel);
    type = signature ? signature->methodReturnType() : nullptr;
  }
  return type ? ks::typeCode(type) : 'v';
}

// A pointer answer keeps telling nil from non-nil when cut to 32 bits.
unsigned pointerWord(void* p) {
  auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  return p && !bits ? 1u : bits;
}

template <class... A>
unsigned performReturningUnsigned(KSObject* self, SEL sel, A... args) {
  switch (resultType(self, sel)) {
    case 'c': return static_cast<unsigned>(ks::send<signed char>(self, sel, args...));
    case 'C': return ks::send<unsigned char>(self, sel, args...);
    case 's': return static_cast<unsigned>(ks::send<short>(self, sel, args...));
    case 'S': return ks::send<unsigned short>(self, sel, args...);
    case 'i':
    case 'l': return static_cast<unsigned>(ks::send<int32_t>(self, sel, args...));
    case 'I':
    case 'L': return ks::send<uint32_t>(self, sel, args...);
    case 'q':
    case 'Q': return static_cast<unsigned>(ks::send<uint64_t>(self, sel, args...));
    case '@':
    case '#':
    case ':':
    case '*':
    case '^': return pointerWord(ks::send<void*>(self, sel, args...));
    case 'v': ks::send<void>(self, sel, args...); return 0;
    default:
      KSException::class_()->raise_format(KSInvalidArgumentException,
                                          ks::str<"%s does not answer an integer or a pointer">(), sel_getName(sel));
      return 0;
  }
}

unsigned returningUnsigned(KSObject* self, SEL, SEL sel) { return performReturningUnsigned(self, sel); }
unsigned returningUnsignedWith(KSObject* self, SEL, SEL sel, id a) { return performReturningUnsigned(self, sel, a); }
unsigned returningUnsignedWithWith(KSObject* self, SEL, SEL sel, id a, id b) {
  return performReturningUnsigned(self, sel, a, b);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVObjectExtras,
                     {ks::method<returningUnsigned>("performSelectorReturningUnsigned:"),
                      ks::method<returningUnsignedWith>("performSelectorReturningUnsigned:withObject:"),
                      ks::method<returningUnsignedWithWith>("performSelectorReturningUnsigned:withObject:withObject:")});
