// KSConcreteValue, the value that keeps its bytes inside itself, and the
// process-wide table of type-info records. A record is made once per
// distinct type text and never freed; the table is searched and extended
// only under its spin lock, and a value's inline bytes are exactly as many
// as its record's size.
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSCStringTableCallBacks.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/os/KSZone.h"

extern "C" {
// Guards obrtTypesTable once the process is multithreaded.
uint32_t __KSValueTypeTableLock = 0;
}

namespace {

using ks::sel;

constinit KSHashTable* obrtTypesTable = nullptr;

uint32_t cachedObrtTypeInfoHash(KSHashTable* table, const void* element) {
  return _KSHashTableHashCString(table, static_cast<const CachedObrtTypeInfo*>(element)->type);
}

BOOL cachedObrtTypeInfoIsEqual(KSHashTable*, const void* a, const void* b) {
  return strcmp(static_cast<const CachedObrtTypeInfo*>(a)->type, static_cast<const CachedObrtTypeInfo*>(b)->type) == 0;
}

// The table's record of type, or null; the caller holds the lock.
CachedObrtTypeInfo* lookUp(const char* type) {
  if (!obrtTypesTable) {
    KSHashTableCallBacks callbacks = KSNonOwnedPointerHashCallBacks;
    callbacks.hash = cachedObrtTypeInfoHash;
    callbacks.isEqual = cachedObrtTypeInfoIsEqual;
    obrtTypesTable = KSCreateHashTableWithZone(callbacks, 10, nullptr);
  }
  CachedObrtTypeInfo key{0, type};
  return static_cast<CachedObrtTypeInfo*>(KSHashGet(obrtTypesTable, &key));
}

}  // namespace

extern "C" {

CachedObrtTypeInfo* _KSCachedObrtTypeInfo(const char* type) {
  {
    ks::SpinLockGuard lock(&__KSValueTypeTableLock);
    if (CachedObrtTypeInfo* found = lookUp(type)) return found;
  }
  // Sized outside the lock: a malformed type raises here, holding nothing.
  uint32_t size = 0;
  KSGetSizeAndAlignment(type, &size, nullptr);
  size_t length = strlen(type) + 1;
  auto* made = static_cast<CachedObrtTypeInfo*>(KSZoneMalloc(nullptr, sizeof(CachedObrtTypeInfo) + length));
  char* text = reinterpret_cast<char*>(made + 1);
  memcpy(text, type, length);
  made->size = size;
  made->type = text;
  ks::SpinLockGuard lock(&__KSValueTypeTableLock);
  // Another thread may have made the same record meanwhile: its stays.
  if (auto* first = static_cast<CachedObrtTypeInfo*>(KSHashInsertIfAbsent(obrtTypesTable, made))) {
    KSZoneFree(nullptr, made);
    return first;
  }
  return made;
}

KSValue* _KSNewValue(const void* bytes, const char* type, KSZone* zone) {
  CachedObrtTypeInfo* info = _KSCachedObrtTypeInfo(type);
  auto* value = static_cast<KSConcreteValue*>(KSAllocateObject(KSConcreteValue::class_(), info->size, zone));
  value = static_cast<KSConcreteValue*>(value->init());
  value->typeInfo = info;
  if (info->size) memcpy(value->bytes(), bytes, info->size);
  return value;
}

KSValue* newDecodedValue(KSCoder* coder, KSZone* zone) { return ks::value::decodeTypedValue(coder, zone, _KSNewValue); }

}  // extern "C"

namespace ks::value {

KSValue* decodeTypedValue(KSCoder* coder, KSZone* zone, KSValue* (*make)(const void*, const char*, KSZone*)) {
  char* type = nullptr;
  coder->decodeValueOfObrtType_at("*", &type);
  ks::Undo freeType([type] {
    if (type) KSZoneFree(KSZoneFromPointer(type), type);
  });
  if (!type) ks::raise(KSInternalInconsistencyException, "*** -[KSValue initWithCoder:] no obrtType");
  uint32_t size = 0;
  KSGetSizeAndAlignment(type, &size, nullptr);
  checkRoomForValue(coder, size);
  Scratch buffer(size);
  coder->decodeValueOfObrtType_at(type, buffer.data());
  return make(buffer.data(), type, zone);
}

}  // namespace ks::value

namespace {

void getValue(KSConcreteValue* self, SEL, void* buffer) {
  if (self->typeInfo->size) memcpy(buffer, self->bytes(), self->typeInfo->size);
}

const char* obrtType(KSConcreteValue* self, SEL) { return self->typeInfo->type; }

const void* value(KSConcreteValue* self, SEL) { return self->bytes(); }

BOOL isEqualToValue(KSConcreteValue* self, SEL, KSValue* other) {
  if (self == other) return YES;
  if (!other) return NO;
  uint32_t size = self->typeInfo->size;
  if (other->isa == self->isa || other->isa == __KSConcreteValueClass) {
    auto* concrete = static_cast<KSConcreteValue*>(other);
    // Records are unique per type text.
    return concrete->typeInfo == self->typeInfo && memcmp(self->bytes(), concrete->bytes(), size) == 0;
  }
  const char* otherType = other->obrtType();
  if (!otherType || strcmp(otherType, self->typeInfo->type) != 0) return NO;
  ks::value::Scratch buffer(size);
  other->getValue(buffer.data());
  return memcmp(self->bytes(), buffer.data(), size) == 0;
}

uint32_t hash(KSConcreteValue* self, SEL) { return self->typeInfo->size ? self->bytes()[0] : 0; }

id copyWithZone(KSConcreteValue* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(self, zone)) return self->retain();
  return _KSNewValue(self->bytes(), self->typeInfo->type, zone);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteValue, KSValue);
KS_REGISTER_CLASS(KSConcreteValue,
                  {
                      ks::method<getValue>("getValue:"),
                      ks::method<obrtType>("obrtType"),
                      ks::method<value>("_value"),
                      ks::method<isEqualToValue>("isEqualToValue:"),
                      ks::method<hash>("hash"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteValue::_specialFlags>("_specialFlags"),
                      ks::ivar<&KSConcreteValue::typeInfo>("typeInfo"),
                  });
