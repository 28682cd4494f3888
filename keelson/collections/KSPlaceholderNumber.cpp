// The placeholders of the value and number clusters, the choice of a
// number's concrete class, and the decoders of numbers and of
// KSValueDecoder. The list holds every placeholder made so far, one per
// (zone, class), never freed; it and its one-entry cache change only under
// __KSNumberPlaceholderLock once multithreaded. A placeholder's
// initializers answer a new object in its zone and leave it as it was.
#include <cstring>

#include "keelson/collections/KSConcreteNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSPlaceholderList.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"

extern "C" {
uint32_t __KSNumberPlaceholderLock = 0;
}

namespace {

using ks::sel;

constinit ks::PlaceholderList<KSPlaceholderValue> placeholders;

// ---- Never counted, never freed.

id self(id self, SEL) { return self; }
void nothing(id, SEL) {}
uint32_t retainCount(id, SEL) { return 0xFFFFFFFFu; }

[[noreturn]] void uninitialized(KSPlaceholderValue* self, SEL _cmd) {
  ks::log("Did you forget to nest alloc and init?");
  if (self->isa == KSPlaceholderNumber::class_()) KSRequestConcreteImplementation(self, _cmd, KSNumber::class_());
  KSRequestConcreteImplementation(self, _cmd, KSValue::class_());
}
const char* obrtType(KSPlaceholderValue* self, SEL _cmd) { uninitialized(self, _cmd); }
void getValue(KSPlaceholderValue* self, SEL _cmd, void*) { uninitialized(self, _cmd); }

id initWithBytes(KSPlaceholderValue* self, SEL, const void* bytes, const char* type) {
  return _KSNewValue(bytes, type, self->zoneForInstance);
}

id initWithCoder(KSPlaceholderValue* self, SEL, KSCoder* coder) {
  return newDecodedValue(coder, self->zoneForInstance);
}

// ---- The number placeholder: the class follows the value.

template <class F, class T>
id make(KSPlaceholderValue* self, T value) {
  auto* number = static_cast<F*>(KSAllocateObject(F::class_(), 0, self->zoneForInstance));
  number->value = value;
  return number;
}

id initWithShort(KSPlaceholderValue* self, SEL, short v) { return make<KSshortNumber>(self, int16_t(v)); }
id initWithChar(KSPlaceholderValue* self, SEL, char v) { return make<KSshortNumber>(self, int16_t(v)); }
id initWithBool(KSPlaceholderValue* self, SEL, BOOL v) { return make<KSshortNumber>(self, int16_t(v)); }
id initWithUnsignedShort(KSPlaceholderValue* self, SEL, unsigned short v) {
  return make<KSunsignedShortNumber>(self, uint16_t(v));
}
id initWithUnsignedChar(KSPlaceholderValue* self, SEL, unsigned char v) {
  return make<KSunsignedShortNumber>(self, uint16_t(v));
}

id signedNumber(KSPlaceholderValue* self, long long v) {
  switch (ks::signedNumberType(v)) {
    case 's':
      return make<KSshortNumber>(self, int16_t(v));
    case 'i':
      return make<KSintNumber>(self, int32_t(v));
    default:
      return make<KSlongLongNumber>(self, int64_t(v));
  }
}

id unsignedNumber(KSPlaceholderValue* self, unsigned long long v) {
  if (v <= 65535) return make<KSunsignedShortNumber>(self, uint16_t(v));
  if (v <= UINT32_MAX) return make<KSunsignedIntNumber>(self, uint32_t(v));
  return make<KSunsignedLongLongNumber>(self, uint64_t(v));
}

id initWithInt(KSPlaceholderValue* self, SEL, int v) { return signedNumber(self, v); }
id initWithLong(KSPlaceholderValue* self, SEL, long v) { return signedNumber(self, v); }
id initWithLongLong(KSPlaceholderValue* self, SEL, long long v) { return signedNumber(self, v); }
id initWithUnsignedInt(KSPlaceholderValue* self, SEL, unsigned int v) { return unsignedNumber(self, v); }
id initWithUnsignedLong(KSPlaceholderValue* self, SEL, unsigned long v) { return unsignedNumber(self, v); }
id initWithUnsignedLongLong(KSPlaceholderValue* self, SEL, unsigned long long v) { return unsignedNumber(self, v); }
id initWithFloat(KSPlaceholderValue* self, SEL, float v) { return make<KSfloatNumber>(self, v); }
id initWithDouble(KSPlaceholderValue* self, SEL, double v) { return make<KSdoubleNumber>(self, v); }

id numberInitWithCoder(KSPlaceholderValue* self, SEL, KSCoder* coder) {
  return newDecodedNumber(coder, self->zoneForInstance);
}

// ---- Decoding.

template <class T>
T read(const void* bytes) {
  T value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

// A number of the one-character type, or a raise naming the type.
KSValue* makeDecodedNumber(const void* bytes, const char* type, KSZone* zone) {
  KSNumber* number = strlen(type) == 1 ? newNumber(type, bytes, zone) : nil;
  if (!number)
    ks::raise(KSInternalInconsistencyException, "*** -[KSNumber initWithCoder:] bad obrtType: \"%s\"", type);
  return number;
}

// A number where the type is one numbers know, else a value.
KSValue* makeDecodedNumberOrValue(const void* bytes, const char* type, KSZone* zone) {
  KSNumber* number = strlen(type) == 1 ? newNumber(type, bytes, zone) : nil;
  return number ? number : _KSNewValue(bytes, type, zone);
}

id valueDecoderInitWithCoder(KSValueDecoder* self, SEL, KSCoder* coder) {
  KSZone* zone = KSZoneFromPointer(self);
  self->dealloc();
  return ks::value::decodeTypedValue(coder, zone, makeDecodedNumberOrValue);
}

}  // namespace

extern "C" {

KSPlaceholderValue* _KSPlaceholderFromZone(KSZone* zone, BOOL isNumber) {
  if (!zone) zone = KSDefaultMallocZone();
  Class wanted = KSPlaceholderValue::class_();
  if (isNumber) wanted = KSPlaceholderNumber::class_();
  ks::SpinLockGuard lock(&__KSNumberPlaceholderLock);
  return placeholders.find(
      [zone, wanted](KSPlaceholderValue* p) { return p->zoneForInstance == zone && p->isa == wanted; },
      [zone, wanted] {
        auto* made = static_cast<KSPlaceholderValue*>(KSAllocateObject(wanted, 0, nullptr));
        made->zoneForInstance = zone;
        return made;
      });
}

KSNumber* newNumber(const char* type, const void* bytes, KSZone* zone) {
  KSPlaceholderValue* p = _KSPlaceholderFromZone(zone, YES);
  switch (type ? type[0] : 0) {
    case 'c': return static_cast<KSNumber*>(initWithChar(p, nullptr, read<char>(bytes)));
    case 'C': return static_cast<KSNumber*>(initWithUnsignedChar(p, nullptr, read<unsigned char>(bytes)));
    case 's': return static_cast<KSNumber*>(initWithShort(p, nullptr, read<short>(bytes)));
    case 'S': return static_cast<KSNumber*>(initWithUnsignedShort(p, nullptr, read<unsigned short>(bytes)));
    case 'i': case 'l': return static_cast<KSNumber*>(initWithInt(p, nullptr, read<int32_t>(bytes)));
    case 'I': case 'L': return static_cast<KSNumber*>(initWithUnsignedInt(p, nullptr, read<uint32_t>(bytes)));
    case 'q': return static_cast<KSNumber*>(initWithLongLong(p, nullptr, read<long long>(bytes)));
    case 'Q': return static_cast<KSNumber*>(initWithUnsignedLongLong(p, nullptr, read<unsigned long long>(bytes)));
    case 'f': return static_cast<KSNumber*>(initWithFloat(p, nullptr, read<float>(bytes)));
    case 'd': return static_cast<KSNumber*>(initWithDouble(p, nullptr, read<double>(bytes)));
  }
  return nil;
}

KSNumber* newDecodedNumber(KSCoder* coder, KSZone* zone) {
  return static_cast<KSNumber*>(ks::value::decodeTypedValue(coder, zone, makeDecodedNumber));
}

}  // extern "C"

IMP ks::placeholderNumberInitMethod(char type) {
  switch (type) {
    case 'i': return reinterpret_cast<IMP>(initWithInt);
    case 'q': return reinterpret_cast<IMP>(initWithLongLong);
    case 'd': return reinterpret_cast<IMP>(initWithDouble);
  }
  return nullptr;
}

KS_CLASS_DEFINITION(KSPlaceholderValue, KSNumber);
KS_REGISTER_CLASS(KSPlaceholderValue,
                  {
                      ks::method<self>("retain"),
                      ks::method<self>("autorelease"),
                      ks::method<nothing>("release"),
                      ks::method<nothing>("dealloc"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<obrtType>("obrtType"),
                      ks::method<getValue>("getValue:"),
                      ks::method<initWithBytes>("initWithBytes:obrtType:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {}, {ks::ivar<&KSPlaceholderValue::zoneForInstance>("zoneForInstance")});

KS_CLASS_DEFINITION(KSPlaceholderNumber, KSPlaceholderValue);
KS_REGISTER_CLASS(KSPlaceholderNumber, {
                                           ks::method<initWithChar>("initWithChar:"),
                                           ks::method<initWithUnsignedChar>("initWithUnsignedChar:"),
                                           ks::method<initWithShort>("initWithShort:"),
                                           ks::method<initWithUnsignedShort>("initWithUnsignedShort:"),
                                           ks::method<initWithInt>("initWithInt:"),
                                           ks::method<initWithUnsignedInt>("initWithUnsignedInt:"),
                                           ks::method<initWithLong>("initWithLong:"),
                                           ks::method<initWithUnsignedLong>("initWithUnsignedLong:"),
                                           ks::method<initWithLongLong>("initWithLongLong:"),
                                           ks::method<initWithUnsignedLongLong>("initWithUnsignedLongLong:"),
                                           ks::method<initWithFloat>("initWithFloat:"),
                                           ks::method<initWithDouble>("initWithDouble:"),
                                           ks::method<initWithBool>("initWithBool:"),
                                           ks::method<numberInitWithCoder>("initWithCoder:"),
                                       });

KS_CLASS_DEFINITION(KSValueDecoder, KSObject);
KS_REGISTER_CLASS(KSValueDecoder, {ks::method<valueDecoderInitWithCoder>("initWithCoder:")});
