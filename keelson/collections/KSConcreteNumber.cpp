// KSRefCountingNumber and the eight concrete number classes. A number's
// count lives in the object and changes only under __KSNumberRetainLock
// (once multithreaded); it saturates at 4294967295, from where the number
// is never freed. Values never change after the placeholder set them.
#include "keelson/collections/KSConcreteNumber.h"

#include <cstring>

#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSNumberRetainLock = 0;
}

namespace {

constexpr uint32_t kSaturated = 0xFFFFFFFFu;

id retain(KSRefCountingNumber* self, SEL) {
  {
    ks::SpinLockGuard lock(&__KSNumberRetainLock);
    if (self->_retainCount < kSaturated) self->_retainCount = self->_retainCount + 1;
  }
  ks::recordAllocationEvent(6, reinterpret_cast<uintptr_t>(self));
  return self;
}

void release(KSRefCountingNumber* self, SEL) {
  ks::recordAllocationEvent(7, reinterpret_cast<uintptr_t>(self));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSNumberRetainLock);
    if (self->_retainCount == 0) last = true;
    else if (self->_retainCount != kSaturated) self->_retainCount = self->_retainCount - 1;
  }
  if (last) self->dealloc();
}

uint32_t retainCount(KSRefCountingNumber* self, SEL) {
  ks::SpinLockGuard lock(&__KSNumberRetainLock);
  return self->_retainCount + 1;
}

id copyWithZone(KSRefCountingNumber* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(self, zone)) return self->retain();
  auto* copy = static_cast<KSRefCountingNumber*>(KSCopyObject(self, 0, zone));
  copy->_retainCount = 0;
  return copy;
}

template <class F>
auto own(F* self, SEL) {
  return self->value;
}

template <class F>
void getValue(F* self, SEL, void* buffer) {
  memcpy(buffer, &self->value, sizeof self->value);
}

template <char Code>
const char* obrtType(KSNumber*, SEL) {
  static constexpr char type[] = {Code, '\0'};
  return type;
}

// The KSHash overrides of the 16- and 32-bit classes: the value itself.
template <class F>
uint32_t ownHash(F* self, SEL) {
  return uint32_t(self->value);
}

}  // namespace

KS_CLASS_DEFINITION(KSRefCountingNumber, KSNumber);
KS_REGISTER_CLASS(KSRefCountingNumber,
                  {
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {}, {ks::ivar<&KSRefCountingNumber::_retainCount>("_retainCount")});

#define KS_CONCRETE_NUMBER(Name, Code, Getter)                                                                  \
  KS_CLASS_DEFINITION(Name, KSRefCountingNumber);                                                               \
  KS_REGISTER_CLASS(Name,                                                                                       \
                    {ks::method<own<Name>>(Getter), ks::method<getValue<Name>>("getValue:"),                     \
                     ks::method<obrtType<Code>>("obrtType")},                                                   \
                    {}, {ks::ivar<&Name::value>("value")});
KS_CONCRETE_NUMBER(KSshortNumber, 's', "shortValue")
KS_CONCRETE_NUMBER(KSunsignedShortNumber, 'S', "unsignedShortValue")
KS_CONCRETE_NUMBER(KSintNumber, 'i', "intValue")
KS_CONCRETE_NUMBER(KSunsignedIntNumber, 'I', "unsignedIntValue")
KS_CONCRETE_NUMBER(KSlongLongNumber, 'q', "longLongValue")
KS_CONCRETE_NUMBER(KSunsignedLongLongNumber, 'Q', "unsignedLongLongValue")
KS_CONCRETE_NUMBER(KSfloatNumber, 'f', "floatValue")
KS_CONCRETE_NUMBER(KSdoubleNumber, 'd', "doubleValue")
#undef KS_CONCRETE_NUMBER

KS_REGISTER_CATEGORY(KSshortNumber, KSHash, {ks::method<ownHash<KSshortNumber>>("hash")});
KS_REGISTER_CATEGORY(KSunsignedShortNumber, KSHash, {ks::method<ownHash<KSunsignedShortNumber>>("hash")});
KS_REGISTER_CATEGORY(KSintNumber, KSHash, {ks::method<ownHash<KSintNumber>>("hash")});
KS_REGISTER_CATEGORY(KSunsignedIntNumber, KSHash, {ks::method<ownHash<KSunsignedIntNumber>>("hash")});

IMP ks::concreteNumberGetterMethod(char type) {
  switch (type) {
    case 's': return reinterpret_cast<IMP>(own<KSshortNumber>);
    case 'S': return reinterpret_cast<IMP>(own<KSunsignedShortNumber>);
    case 'i': return reinterpret_cast<IMP>(own<KSintNumber>);
    case 'I': return reinterpret_cast<IMP>(own<KSunsignedIntNumber>);
    case 'q': return reinterpret_cast<IMP>(own<KSlongLongNumber>);
    case 'Q': return reinterpret_cast<IMP>(own<KSunsignedLongLongNumber>);
    case 'f': return reinterpret_cast<IMP>(own<KSfloatNumber>);
    case 'd': return reinterpret_cast<IMP>(own<KSdoubleNumber>);
  }
  return nullptr;
}

IMP ks::concreteNumberTypeMethod(char type) {
  switch (type) {
    case 's': return reinterpret_cast<IMP>(obrtType<'s'>);
    case 'S': return reinterpret_cast<IMP>(obrtType<'S'>);
    case 'i': return reinterpret_cast<IMP>(obrtType<'i'>);
    case 'I': return reinterpret_cast<IMP>(obrtType<'I'>);
    case 'q': return reinterpret_cast<IMP>(obrtType<'q'>);
    case 'Q': return reinterpret_cast<IMP>(obrtType<'Q'>);
    case 'f': return reinterpret_cast<IMP>(obrtType<'f'>);
    case 'd': return reinterpret_cast<IMP>(obrtType<'d'>);
  }
  return nullptr;
}
