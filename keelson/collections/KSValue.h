// KSValue, one C value of any type that a type encoding describes, as an
// immutable object: the public face of a class cluster whose one concrete
// class, KSConcreteValue, keeps the value's bytes inside the object. Values
// never retain or free what a stored pointer refers to. KSNumber (KSNumber.h)
// is a subclass. Allocating KSValue answers the per-zone placeholder of
// KSNumber.h, whose initializers answer the new value.
//
//   KSValue* v = KSValue::class_()->valueWithRange(KSMakeRange(1, 2));   // autoreleased
//   KSRange r = v->rangeValue();
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

// Each distinct type encoding, described once per process: its size and a
// private copy of its text, stored right after the record.
struct CachedObrtTypeInfo {
  uint32_t size;
  const char* type;
};
KS_ENCODE_STRUCT(CachedObrtTypeInfo, "{CachedObrtTypeInfo=I*}");

struct KSValue : KSObject {
  // Constructors: each answers an autoreleased value.
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* valueWithBytes_obrtType(const void* bytes, const char* type) {
      return ks::send<Self*>(this, ks::sel<"valueWithBytes:obrtType:">(), bytes, type);
    }
    Self* value_withObrtType(const void* bytes, const char* type) {
      return ks::send<Self*>(this, ks::sel<"value:withObrtType:">(), bytes, type);
    }
    // Both store the pointer with type "^v": such values cannot be archived.
    Self* valueWithPointer(const void* pointer) {
      return ks::send<Self*>(this, ks::sel<"valueWithPointer:">(), pointer);
    }
    Self* valueWithNonretainedObject(id object) {
      return ks::send<Self*>(this, ks::sel<"valueWithNonretainedObject:">(), object);
    }
    Self* valueWithPoint(KSPoint point) { return ks::send<Self*>(this, ks::sel<"valueWithPoint:">(), point); }
    Self* valueWithSize(KSSize size) { return ks::send<Self*>(this, ks::sel<"valueWithSize:">(), size); }
    Self* valueWithRect(KSRect rect) { return ks::send<Self*>(this, ks::sel<"valueWithRect:">(), rect); }
    Self* valueWithRange(KSRange range) { return ks::send<Self*>(this, ks::sel<"valueWithRange:">(), range); }
  };
  KS_CLASS_FACE(KSValue)

  // The value's own bytes, owned by the caller: copy with the same zone
  // retains where the value may be shared.
  KSValue* copy() { return ks::send<KSValue*>(this, ks::sel<"copy">()); }
  KSValue* copyWithZone(KSZone* zone) { return ks::send<KSValue*>(this, ks::sel<"copyWithZone:">(), zone); }

  // Primitives.
  const char* obrtType() { return ks::send<const char*>(this, ks::sel<"obrtType">()); }
  // Copies the whole value (the size its type gives) to buffer.
  void getValue(void* buffer) { ks::send<void>(this, ks::sel<"getValue:">(), buffer); }

  KSValue* initWithBytes_obrtType(const void* bytes, const char* type) {
    return ks::send<KSValue*>(this, ks::sel<"initWithBytes:obrtType:">(), bytes, type);
  }

  // Typed getters: the stored bytes as the record asked for, whatever the
  // type. Fields the stored value is too short for read as zero.
  void* pointerValue() { return ks::send<void*>(this, ks::sel<"pointerValue">()); }
  id nonretainedObjectValue() { return ks::send<id>(this, ks::sel<"nonretainedObjectValue">()); }
  KSPoint pointValue() { return ks::send<KSPoint>(this, ks::sel<"pointValue">()); }
  KSSize sizeValue() { return ks::send<KSSize>(this, ks::sel<"sizeValue">()); }
  KSRect rectValue() { return ks::send<KSRect>(this, ks::sel<"rectValue">()); }
  KSRange rangeValue() { return ks::send<KSRange>(this, ks::sel<"rangeValue">()); }

  // Same type text and same bytes.
  BOOL isEqualToValue(KSValue* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToValue:">(), other); }
  // The address of the stored bytes (KSConcreteValue only).
  const void* _value() { return ks::send<const void*>(this, ks::sel<"_value">()); }
};

// The one concrete value: the bytes of the value follow the instance
// variables in the same allocation, as many as the type's size.
struct KSConcreteValue : KSValue {
  KS_CLASS_FACE(KSConcreteValue)
  uint32_t _specialFlags;          // the constructor that made it: 1 point, 2 size, 3 rect, 4 range, else 0
  CachedObrtTypeInfo* typeInfo;    // shared, never freed

  // The inline bytes, right after the instance variables.
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this) + sizeof(KSConcreteValue); }
};


extern "C" {
// A new KSConcreteValue in zone (nil: the default zone) holding a copy of
// the value at bytes of type. The caller owns it.
KSValue* _KSNewValue(const void* bytes, const char* type, KSZone* zone);
// A value read from coder (a type encoding as "*", then the value), made in
// zone; the caller owns it. A value larger than the bytes left in the
// coder could hold is refused before any room is made for it.
KSValue* newDecodedValue(KSCoder* coder, KSZone* zone);
// The shared record of type, made on first use.
CachedObrtTypeInfo* _KSCachedObrtTypeInfo(const char* type);
}

namespace ks::value {
// The first stack scratch size of the value code; larger values go to the heap.
constexpr uint32_t kStackBuffer = 1024;

// A scratch block of size bytes, its size bytes zero-filled: on the stack up to
// kStackBuffer, else from the default zone, freed when it goes.
class Scratch {
 public:
  explicit Scratch(uint32_t size);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  uint8_t* data() { return block_; }

 private:
  uint8_t stack_[kStackBuffer];
  uint8_t* block_;
};

// Raises the coder's premature-end exception unless a value of size bytes
// could still be read: every scalar of a value takes at least one byte of
// the stream and at most 16 bytes of memory, its padding included.
void checkRoomForValue(KSCoder* coder, uint32_t size);

// Reads a type encoding ("*") and a value of that type from coder, the
// value's room checked first, and answers make's object for them (made in
// zone, owned by the caller). The type text and any scratch block are
// freed however it ends.
KSValue* decodeTypedValue(KSCoder* coder, KSZone* zone,
                          KSValue* (*make)(const void* bytes, const char* type, KSZone* zone));
}  // namespace ks::value
