// The abstract immutable array: class-side creation, which hands out the
// concrete classes, and the operations every array shares. Each operation
// with a fast path first asks whether the receiver is exactly a concrete
// array and then reads its header word and block; any other subclass is
// served through its primitives count, objectAtIndex: and getObjects:range:.
#include "keelson/collections/KSArray.h"

#include <algorithm>
#include <cstring>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;
constexpr uint32_t kChunk = ks::ObjectBuffer::kOnStack;

id allocIn(Class cls, KSZone* zone) { return ks::send<id>(cls, sel<"allocWithZone:">(), zone); }
KSArray* asArray(id object) { return ks::as<KSArray>(object); }

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSArrayClass) return KSAllocateObject(__KSConcreteArrayClass, 0, zone);
  if (self == __KSMutableArrayClass) return KSAllocateObject(__KSConcreteMutableArrayClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

id array(Class self, SEL) {
  if (self == __KSArrayClass) return ks::emptyArray();
  return KSAutorelease(asArray(allocIn(self, nullptr))->initWithObjects_count(nullptr, 0));
}

id arrayWithArrayCopyItems(Class self, SEL, KSArray* other, BOOL copyItems) {
  return KSAutorelease(asArray(allocIn(self, nullptr))->initWithArray_copyItems(other, copyItems));
}

id arrayWithArray(Class self, SEL, KSArray* other) {
  return ks::send<id>(self, sel<"arrayWithArray:copyItems:">(), other, BOOL(NO));
}

id arrayWithObjectsCount(Class self, SEL, const id* objects, uint32_t count) {
  return KSAutorelease(asArray(allocIn(self, nullptr))->initWithObjects_count(objects, count));
}

id arrayWithObject(Class self, SEL _cmd, id object) {
  if (!object) _KSArrayRaiseInsertNilException(_KSMethodExceptionProem(ks::classAsObject(self), _cmd));
  return ks::send<id>(self, sel<"arrayWithObjects:count:">(), static_cast<const id*>(&object), uint32_t(1));
}

id arrayWithObjects(Class self, SEL, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  ks::ObjectBuffer objects(n);
  ks::copyList(first, rest, objects.data(), n);
  return ks::send<id>(self, sel<"arrayWithObjects:count:">(), static_cast<const id*>(objects.data()), n);
}

// ---- Primitives and access.

uint32_t count(KSArray* self, SEL _cmd) {
  if (ks::isConcreteArray(self)) return ks::concreteCount(self);
  KSRequestConcreteImplementation(self, _cmd, KSArray::class_());
}

id objectAtIndex(KSArray* self, SEL _cmd, uint32_t index) {
  if (!ks::isConcreteArray(self)) KSRequestConcreteImplementation(self, _cmd, KSArray::class_());
  uint32_t n = ks::concreteCount(self);
  if (index >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), index, n);
  return ks::concreteArray(self)->_items[index];
}

void getObjectsRange(KSArray* self, SEL _cmd, id* objects, KSRange range) {
  uint32_t n = self->count();
  if (!ks::rangeWithin(range, n))
    _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), ks::rangeEnd(range) - 1, n);
  if (range.length == 0) return;
  if (ks::isConcreteArray(self)) {
    memcpy(objects, ks::concreteArray(self)->_items + range.location, size_t(range.length) * sizeof(id));
    return;
  }
  for (uint32_t i = 0; i < range.length; i++) objects[i] = self->objectAtIndex(range.location + i);
}

void getObjects(KSArray* self, SEL, id* objects) { self->getObjects_range(objects, KSRange{0, self->count()}); }

id lastObject(KSArray* self, SEL) {
  uint32_t n = self->count();
  return n ? self->objectAtIndex(n - 1) : nil;
}

uint32_t hash(KSArray* self, SEL) { return self->count(); }

BOOL isEqualToArray(KSArray* self, SEL, KSArray* other) {
  if (!other) return NO;
  if (other == self) return YES;
  uint32_t n = self->count();
  if (other->count() != n) return NO;
  if (n == 0) return YES;
  // Both concrete: compare the blocks; otherwise element by element.
  bool direct = ks::isConcreteArray(self) && ks::isConcreteArray(other);
  for (uint32_t i = 0; i < n; i++) {
    id mine = direct ? ks::concreteArray(self)->_items[i] : self->objectAtIndex(i);
    id theirs = direct ? ks::concreteArray(other)->_items[i] : other->objectAtIndex(i);
    if (mine != theirs && !ks::send<BOOL>(mine, sel<"isEqual:">(), theirs)) return NO;
  }
  return YES;
}

BOOL isEqual(KSArray* self, SEL, id other) {
  if (other == self) return YES;
  if (!other) return NO;
  if (ks::isConcreteArray(other) || ks::send<BOOL>(other, sel<"isKindOfClass:">(), Class(KSArray::class_())))
    return self->isEqualToArray(asArray(other));
  return NO;
}

// ---- Copying.

id copyWithZone(KSArray* self, SEL, KSZone* zone) {
  return asArray(allocIn(KSArray::class_(), zone))->initWithArray_copyItems(self, YES);
}

id mutableCopyWithZone(KSArray* self, SEL, KSZone* zone) {
  return asArray(allocIn(KSMutableArray::class_(), zone))->initWithArray_copyItems(self, NO);
}

// ---- Initializers.

id initWithObjectsCount(KSArray* self, SEL _cmd, const id*, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

id initWithArray(KSArray* self, SEL, KSArray* other) { return self->initWithArray_copyItems(other, NO); }

id initWithArrayCopyItems(KSArray* self, SEL, KSArray* other, BOOL copyItems) {
  uint32_t n = other ? other->count() : 0;
  if (n == 0) return self->initWithObjects_count(nullptr, 0);
  if (!copyItems && ks::isConcreteArray(other))
    return self->initWithObjects_count(ks::concreteArray(other)->_items, n);
  ks::ObjectBuffer objects(n);
  other->getObjects_range(objects.data(), KSRange{0, n});
  if (!copyItems) return self->initWithObjects_count(objects.data(), n);
  // The new array holds the copies; ours go whether or not it was made.
  uint32_t copied = 0;
  ks::Undo releaseCopies([&] {
    for (uint32_t i = 0; i < copied; i++) KSRelease(objects[i]);
  });
  ks::Undo freeReceiver([self] { self->dealloc(); });
  KSZone* zone = KSZoneFromPointer(self);
  for (; copied < n; copied++) objects[copied] = ks::send<id>(objects[copied], sel<"copyWithZone:">(), zone);
  freeReceiver.dismiss();
  return self->initWithObjects_count(objects.data(), n);
}

id initWithObjects(KSArray* self, SEL, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  ks::ObjectBuffer objects(n);
  ks::copyList(first, rest, objects.data(), n);
  return self->initWithObjects_count(objects.data(), n);
}

// ---- Archiving.

void encodeWithCoder(KSArray* self, SEL, KSCoder* coder) {
  int32_t n = static_cast<int32_t>(self->count());
  ks::send<void>(coder, sel<"encodeValueOfObrtType:at:">(), static_cast<const char*>("i"),
                 static_cast<const void*>(&n));
  auto encode = [coder](id object) { ks::send<void>(coder, sel<"encodeBycopyObject:">(), object); };
  if (ks::isConcreteArray(self)) {
    for (int32_t i = 0; i < n; i++) encode(ks::concreteArray(self)->_items[i]);
    return;
  }
  id chunk[kChunk];
  for (uint32_t start = 0; start < uint32_t(n); start += kChunk) {
    uint32_t length = std::min(kChunk, uint32_t(n) - start);
    self->getObjects_range(chunk, KSRange{start, length});
    for (uint32_t i = 0; i < length; i++) encode(chunk[i]);
  }
}

id initWithCoder(KSArray* self, SEL _cmd, KSCoder* coder) {
  int32_t count = 0;
  ks::send<void>(coder, sel<"decodeValueOfObrtType:at:">(), static_cast<const char*>("i"), static_cast<void*>(&count));
  if (count < 0 || uint32_t(count) > ks::arrayinfo::countMask) {
    KSString* proem = _KSMethodExceptionProem(self, _cmd);
    self->dealloc();
    _KSArrayRaiseSizeException(proem, "count", count);
  }
  uint32_t n = static_cast<uint32_t>(count), decoded = 0;
  ks::checkCoderRoom(coder, n, self);
  ks::ObjectBuffer objects(n);
  // Each decoded object comes owned; the new array takes its own reference.
  ks::Undo releaseDecoded([&] {
    for (uint32_t i = 0; i < decoded; i++) KSRelease(objects[i]);
  });
  ks::Undo freeReceiver([self] { self->dealloc(); });
  for (; decoded < n; decoded++)
    ks::send<void>(coder, sel<"decodeValueOfObrtType:at:">(), static_cast<const char*>("@"),
                   static_cast<void*>(&objects[decoded]));
  freeReceiver.dismiss();
  return self->initWithObjects_count(objects.data(), n);
}

Class classForCoder(KSArray*, SEL) { return KSArray::class_(); }

id replacementObjectForPortCoder(KSArray* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(__KSDistantObjectClass, sel<"proxyWithLocal:connection:">(), static_cast<id>(self), connection);
}

}  // namespace

extern "C" {

void _KSArrayRaiseInsertNilException(KSString* proem) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to insert nil", proem);
}

void _KSArrayRaiseSizeException(KSString* proem, const char* what, int64_t value) {
  ks::raise(KSInvalidArgumentException, "%@: absurd %s: %d", proem, what, value);
}

void _KSArrayRaiseBoundException(KSString* proem, uint64_t index, uint32_t bound) {
  ks::raise(KSRangeException, "%@: index (%d) beyond bounds (%d)", proem, index, bound);
}

}  // extern "C"

KS_CLASS_DEFINITION(KSArray, KSObject);
KS_REGISTER_CLASS(KSArray, {
        ks::method<count>("count"),
        ks::method<objectAtIndex>("objectAtIndex:"),
        ks::method<getObjectsRange>("getObjects:range:"),
        ks::method<getObjects>("getObjects:"),
        ks::method<lastObject>("lastObject"),
        ks::method<hash>("hash"),
        ks::method<isEqual>("isEqual:"),
        ks::method<isEqualToArray>("isEqualToArray:"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<initWithObjectsCount>("initWithObjects:count:"),
        ks::method<initWithArray>("initWithArray:"),
        ks::method<initWithArrayCopyItems>("initWithArray:copyItems:"),
        ks::method<initWithObjects>("initWithObjects:"),
        ks::method<encodeWithCoder>("encodeWithCoder:"),
        ks::method<initWithCoder>("initWithCoder:"),
        ks::method<classForCoder>("classForCoder"),
        ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
    },
    {
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<array>("array"),
        ks::method<arrayWithArray>("arrayWithArray:"),
        ks::method<arrayWithArrayCopyItems>("arrayWithArray:copyItems:"),
        ks::method<arrayWithObject>("arrayWithObject:"),
        ks::method<arrayWithObjectsCount>("arrayWithObjects:count:"),
        ks::method<arrayWithObjects>("arrayWithObjects:"),
    });
