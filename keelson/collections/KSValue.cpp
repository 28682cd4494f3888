// The abstract KSValue: its constructors and the generic methods that a
// subclass gets from obrtType and getValue: alone. Every scratch copy of a
// value is as large as the value's type says and is read only that far;
// a typed getter copies no more than the stored value holds.
#include "keelson/collections/KSValue.h"

#include <cstring>

#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

namespace ks::value {

Scratch::Scratch(uint32_t size)
    : block_(size <= kStackBuffer ? stack_ : static_cast<uint8_t*>(KSZoneMalloc(nullptr, size))) {
  memset(block_, 0, size);
}

Scratch::~Scratch() {
  if (block_ != stack_) KSZoneFree(nullptr, block_);
}

void checkRoomForValue(KSCoder* coder, uint32_t size) { coder->_checkRoomForCount(size / 16 + (size % 16 != 0)); }

}  // namespace ks::value

namespace {

using ks::sel;
using ks::value::Scratch;

uint32_t sizeOfType(const char* type) {
  uint32_t size = 0;
  if (type) KSGetSizeAndAlignment(type, &size, nullptr);
  return size;
}

// An autoreleased value of a geometric record, marked with the constructor that made it.
id newSpecialValue(const void* bytes, const char* type, uint32_t flags) {
  KSValue* value = _KSNewValue(bytes, type, nullptr);
  static_cast<KSConcreteValue*>(value)->_specialFlags = flags;
  return value->autorelease();
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == KSValue::class_()) return _KSPlaceholderFromZone(zone, NO);
  return KSAllocateObject(self, 0, zone);
}

id valueWithBytes(Class, SEL, const void* bytes, const char* type) {
  return KSAutorelease(_KSNewValue(bytes, type, nullptr));
}

id valueWithType(Class self, SEL, const void* bytes, const char* type) {
  return ks::asClass<KSValue>(self)->valueWithBytes_obrtType(bytes, type);
}

id valueWithPointer(Class self, SEL, const void* pointer) {
  return ks::asClass<KSValue>(self)->valueWithBytes_obrtType(&pointer, "^v");
}

id valueWithNonretainedObject(Class self, SEL, id object) {
  return ks::asClass<KSValue>(self)->valueWithBytes_obrtType(&object, "^v");
}

id valueWithPoint(Class, SEL, KSPoint point) { return newSpecialValue(&point, "{?=ff}", 1); }
id valueWithSize(Class, SEL, KSSize size) { return newSpecialValue(&size, "{?=ff}", 2); }
id valueWithRect(Class, SEL, KSRect rect) { return newSpecialValue(&rect, "{?={?=ff}{?=ff}}", 3); }
id valueWithRange(Class, SEL, KSRange range) { return newSpecialValue(&range, "{?=II}", 4); }

// ---- Abstract instance side.

id init(KSValue* self, SEL _cmd) {
  if (self->isa == KSValue::class_()) KSRequestConcreteImplementation(self, _cmd, KSValue::class_());
  return ks::sendSuper<id>(&KSValue::_obrt_class, self, _cmd);
}

id initWithBytes(KSValue* self, SEL _cmd, const void*, const char*) { _KSRequestConcreteObject(self, _cmd); }

const char* obrtType(KSValue* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSValue::class_()); }

void getValue(KSValue* self, SEL _cmd, void*) { KSRequestConcreteImplementation(self, _cmd, KSValue::class_()); }

// Copies the first size bytes of the value into record; the part the value
// does not have stays zero.
void getInto(KSValue* self, void* record, uint32_t size) {
  uint32_t stored = sizeOfType(self->obrtType());
  Scratch buffer(stored > size ? stored : size);
  self->getValue(buffer.data());
  memcpy(record, buffer.data(), size);
}

template <class R>
R getAs(KSValue* self, SEL) {
  R record{};
  getInto(self, &record, sizeof record);
  return record;
}

BOOL isEqualToValue(KSValue* self, SEL, KSValue* other) {
  if (self == other) return YES;
  if (!other) return NO;
  const char* type = self->obrtType();
  const char* otherType = other->obrtType();
  if (!type || !otherType || strcmp(type, otherType) != 0) return NO;
  uint32_t size = sizeOfType(type);
  Scratch mine(size), theirs(size);
  self->getValue(mine.data());
  other->getValue(theirs.data());
  return memcmp(mine.data(), theirs.data(), size) == 0;
}

BOOL isEqual(KSValue* self, SEL, id other) {
  if (self == other) return YES;
  if (!other) return NO;
  if (other->isa != __KSConcreteValueClass && !ks::rootFace(other)->isKindOfClass(KSValue::class_())) return NO;
  return self->isEqualToValue(static_cast<KSValue*>(other));
}

uint32_t hash(KSValue* self, SEL) {
  uint32_t size = sizeOfType(self->obrtType());
  if (size == 0) return 0;
  Scratch buffer(size);
  self->getValue(buffer.data());
  return buffer.data()[0];
}

KSString* description(KSValue* self, SEL) {
  uint32_t size = sizeOfType(self->obrtType());
  KSMutableData* data = KSMutableData::class_()->alloc()->initWithLength(size);
  self->getValue(data->mutableBytes());
  KSString* text = data->description();
  data->release();
  return text;
}

id copyWithZone(KSValue* self, SEL, KSZone* zone) {
  const char* type = self->obrtType();
  Scratch buffer(sizeOfType(type));
  self->getValue(buffer.data());
  return _KSNewValue(buffer.data(), type, zone);
}

Class instanceClassForCoder(KSValue*, SEL) { return KSValue::class_(); }
id replacementObjectForPortCoder(KSValue* self, SEL, KSCoder*) { return self; }

void encodeWithCoder(KSValue* self, SEL, KSCoder* coder) {
  const char* type = self->obrtType();
  if (type && strncmp(type, "^v", 2) == 0)
    ks::raise(KSInvalidArgumentException, "cannot encode (void *) value: %@", self);
  Scratch buffer(sizeOfType(type));
  self->getValue(buffer.data());
  coder->encodeValueOfObrtType_at("*", &type);
  coder->encodeValueOfObrtType_at(type, buffer.data());
}

id initWithCoder(KSValue* self, SEL, KSCoder* coder) {
  KSZone* zone = KSZoneFromPointer(self);
  self->dealloc();
  return newDecodedValue(coder, zone);
}

}  // namespace

KS_CLASS_DEFINITION(KSValue, KSObject);
KS_REGISTER_CLASS(KSValue,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithBytes>("initWithBytes:obrtType:"),
                      ks::method<obrtType>("obrtType"),
                      ks::method<getValue>("getValue:"),
                      ks::method<getAs<void*>>("pointerValue"),
                      ks::method<getAs<id>>("nonretainedObjectValue"),
                      ks::method<getAs<KSPoint>>("pointValue"),
                      ks::method<getAs<KSSize>>("sizeValue"),
                      ks::method<getAs<KSRect>>("rectValue"),
                      ks::method<getAs<KSRange>>("rangeValue"),
                      ks::method<isEqualToValue>("isEqualToValue:"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<description>("description"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<instanceClassForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<valueWithBytes>("valueWithBytes:obrtType:"),
                      ks::method<valueWithType>("value:withObrtType:"),
                      ks::method<valueWithPointer>("valueWithPointer:"),
                      ks::method<valueWithNonretainedObject>("valueWithNonretainedObject:"),
                      ks::method<valueWithPoint>("valueWithPoint:"),
                      ks::method<valueWithSize>("valueWithSize:"),
                      ks::method<valueWithRect>("valueWithRect:"),
                      ks::method<valueWithRange>("valueWithRange:"),
                  });
