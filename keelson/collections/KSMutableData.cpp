// The abstract mutable data class: its primitives raise until a subclass
// defines them, and every change here is made through length, setLength:
// and mutableBytes alone. A length that would pass 0x3FFFFFFF raises
// before anything changes; no length is computed in a way that can wrap.
#include "keelson/collections/KSMutableData.h"

#include <cstring>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/objects/KSRaise.h"

namespace {

using ks::sel;
using namespace ks::data;

// ---- Class side.

id dataWithCapacity(Class self, SEL, uint32_t capacity) {
  return KSAutorelease(ks::asClass<KSMutableData>(self)->allocWithZone(nullptr)->initWithCapacity(capacity));
}

id dataWithLength(Class self, SEL, uint32_t length) {
  return KSAutorelease(ks::asClass<KSMutableData>(self)->allocWithZone(nullptr)->initWithLength(length));
}

// ---- Primitives.

void* mutableBytes(KSMutableData* self, SEL _cmd) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableData::class_());
}

void setLength(KSMutableData* self, SEL _cmd, uint32_t) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableData::class_());
}

id initWithCapacity(KSMutableData* self, SEL _cmd, uint32_t) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableData::class_());
}

KSMutableData* initWithLength(KSMutableData* self, SEL, uint32_t length) {
  KSMutableData* made = self->initWithCapacity(length);
  made->setLength(length);
  return made;
}

// ---- Changes built on the primitives.

// The length old + extra, raising when it would pass the limit.
uint32_t lengthAfter(KSMutableData* self, SEL cmd, uint32_t old, uint64_t extra) {
  uint64_t total = old + extra;
  if (total > KSDataMaximumLength) raiseAbsurd(self, cmd, "length", total);
  return uint32_t(total);
}

void appendBytes(KSMutableData* self, SEL _cmd, const void* bytes, uint32_t count) {
  if (count == 0) return;
  uint32_t old = self->length();
  self->setLength(lengthAfter(self, _cmd, old, count));
  memcpy(static_cast<uint8_t*>(self->mutableBytes()) + old, bytes, count);
}

void appendData(KSMutableData* self, SEL _cmd, KSData* other) {
  uint32_t count = other ? other->length() : 0;
  if (count == 0) return;
  uint32_t old = self->length();
  self->setLength(lengthAfter(self, _cmd, old, count));
  // Fetched after the length changed, so that appending the receiver to itself works.
  memcpy(static_cast<uint8_t*>(self->mutableBytes()) + old, other->bytes(), count);
}

void increaseLengthBy(KSMutableData* self, SEL _cmd, uint32_t extra) {
  if (extra > KSDataMaximumLength) raiseAbsurd(self, _cmd, "extra length", extra);
  self->setLength(lengthAfter(self, _cmd, self->length(), extra));
}

// The range's bytes, the data first lengthened to the range's end when it
// runs past it; null for an empty range.
uint8_t* rangeBytes(KSMutableData* self, SEL cmd, KSRange range) {
  if (range.length == 0) return nullptr;
  uint32_t length = self->length();
  if (range.location > length) raiseLocation(self, cmd, range.location, length);
  if (range.length > length - range.location)
    self->setLength(lengthAfter(self, cmd, range.location, range.length));
  return static_cast<uint8_t*>(self->mutableBytes()) + range.location;
}

void replaceBytesInRange(KSMutableData* self, SEL _cmd, KSRange range, const void* bytes) {
  if (uint8_t* target = rangeBytes(self, _cmd, range)) memmove(target, bytes, range.length);
}

void resetBytesInRange(KSMutableData* self, SEL _cmd, KSRange range) {
  if (uint8_t* target = rangeBytes(self, _cmd, range)) memset(target, 0, range.length);
}

void setData(KSMutableData* self, SEL, KSData* other) {
  uint32_t length = other ? other->length() : 0;
  if (length) self->replaceBytesInRange_withBytes(KSRange{0, length}, other->bytes());
  self->setLength(length);
}

Class classForCoder(KSMutableData*, SEL) { return KSMutableData::class_(); }

}  // namespace

KS_CLASS_DEFINITION(KSMutableData, KSData);
KS_REGISTER_CLASS(KSMutableData,
                  {
                      ks::method<mutableBytes>("mutableBytes"),
                      ks::method<setLength>("setLength:"),
                      ks::method<initWithCapacity>("initWithCapacity:"),
                      ks::method<initWithLength>("initWithLength:"),
                      ks::method<appendBytes>("appendBytes:length:"),
                      ks::method<appendData>("appendData:"),
                      ks::method<increaseLengthBy>("increaseLengthBy:"),
                      ks::method<replaceBytesInRange>("replaceBytesInRange:withBytes:"),
                      ks::method<resetBytesInRange>("resetBytesInRange:"),
                      ks::method<setData>("setData:"),
                      ks::method<classForCoder>("classForCoder"),
                  },
                  {
                      ks::method<dataWithCapacity>("dataWithCapacity:"),
                      ks::method<dataWithLength>("dataWithLength:"),
                  });
