// The abstract immutable dictionary: class-side creation, which hands out
// the concrete classes, and what every dictionary builds on the primitives
// count, objectForKey: and keyEnumerator. Initializers that fail free their
// receiver before raising, so no half-made dictionary is left behind.
#include "keelson/collections/KSDictionary.h"

#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSByteKey.h"

namespace {

using ks::sel;

id allocIn(Class cls, KSZone* zone) { return ks::send<id>(cls, sel<"allocWithZone:">(), zone); }
KSDictionary* asDictionary(id object) { return ks::as<KSDictionary>(object); }

// Frees the receiver of a failing initializer, then raises with its prefix.
template <class... A>
[[noreturn]] void freeAndRaise(id self, SEL cmd, const char* format, A... args) {
  KSString* proem = _KSMethodExceptionProem(self, cmd);
  ks::send<void>(self, sel<"dealloc">());
  ks::raise(KSInvalidArgumentException, format, proem, args...);
}

const char* const kOddArguments = "%@: second object of each pair must be non-nil";

// Splits value, key, value, key ... into the two buffers.
void splitPairs(const id* list, uint32_t pairs, id* values, id* keys) {
  for (uint32_t i = 0; i < pairs; i++) {
    values[i] = list[2 * i];
    keys[i] = list[2 * i + 1];
  }
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSDictionaryClass) return KSAllocateObject(__KSConcreteDictionaryClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

id dictionary(Class self, SEL) {
  if (self == __KSDictionaryClass) return ks::emptyDictionary();
  return KSAutorelease(asDictionary(allocIn(self, nullptr))->initWithObjects_forKeys_count(nullptr, nullptr, 0));
}

id dictionaryWithObjectsForKeysCount(Class self, SEL, const id* objects, const id* keys, uint32_t count) {
  // Made in one block while allocWithZone: still runs this method, as the
  // send's cache has it now (newSmallDictionary checks the initializer).
  if (self == __KSDictionaryClass &&
      obrt_cacheProbeMethod(self->isa, sel<"allocWithZone:">()) == reinterpret_cast<IMP>(&allocWithZone))
    if (id made = ks::newSmallDictionary(objects, keys, count, nullptr)) return KSAutorelease(made);
  return KSAutorelease(asDictionary(allocIn(self, nullptr))->initWithObjects_forKeys_count(objects, keys, count));
}

id dictionaryWithObjectForKey(Class self, SEL, id object, id key) {
  return KSAutorelease(asDictionary(allocIn(self, nullptr))->initWithObjects_forKeys_count(&object, &key, 1));
}

id dictionaryWithObjectsForKeys(Class self, SEL, KSArray* objects, KSArray* keys) {
  return KSAutorelease(asDictionary(allocIn(self, nullptr))->initWithObjects_forKeys(objects, keys));
}

id dictionaryWithObjectsAndKeys(Class self, SEL _cmd, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  if (n % 2)
    ks::raise(KSInvalidArgumentException, kOddArguments, _KSMethodExceptionProem(ks::classAsObject(self), _cmd));
  ks::ObjectBuffer list(n), values(n / 2), keys(n / 2);
  ks::copyList(first, rest, list.data(), n);
  splitPairs(list.data(), n / 2, values.data(), keys.data());
  return ks::send<id>(self, sel<"dictionaryWithObjects:forKeys:count:">(), static_cast<const id*>(values.data()),
                      static_cast<const id*>(keys.data()), n / 2);
}

id dictionaryWithDictionary(Class self, SEL, KSDictionary* other) {
  return KSAutorelease(asDictionary(allocIn(self, nullptr))->initWithDictionary(other));
}

// ---- Primitives and equality.

uint32_t count(KSDictionary* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSDictionary::class_()); }
id objectForKey(KSDictionary* self, SEL _cmd, id) {
  KSRequestConcreteImplementation(self, _cmd, KSDictionary::class_());
}
id keyEnumerator(KSDictionary* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSDictionary::class_()); }

uint32_t hash(KSDictionary* self, SEL) { return self->count(); }

BOOL isEqualToDictionary(KSDictionary* self, SEL, KSDictionary* other) {
  if (!other) return NO;
  if (other == self) return YES;
  if (other->count() != self->count()) return NO;
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    id mine = self->objectForKey(key);
    id theirs = other->objectForKey(key);
    if (!theirs) return NO;
    if (mine != theirs && !ks::send<BOOL>(mine, sel<"isEqual:">(), theirs)) return NO;
  }
  return YES;
}

BOOL isEqual(KSDictionary* self, SEL, id other) {
  if (other == self) return YES;
  if (!other) return NO;
  if (!ks::send<BOOL>(other, sel<"isKindOfClass:">(), Class(KSDictionary::class_()))) return NO;
  return self->isEqualToDictionary(asDictionary(other));
}

// ---- Copying.

id copyWithZone(KSDictionary* self, SEL, KSZone* zone) {
  return asDictionary(KSAllocateObject(__KSConcreteDictionaryClass, 0, zone))->initWithDictionary_copyItems(self, YES);
}

id mutableCopyWithZone(KSDictionary* self, SEL, KSZone* zone) {
  return asDictionary(KSAllocateObject(__KSConcreteMutableDictionaryClass, 0, zone))
      ->initWithDictionary_copyItems(self, NO);
}

// ---- Initializers.

id initWithObjectsForKeysCount(KSDictionary* self, SEL _cmd, const id*, const id*, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

// Reads all of array into objects: element by element from a proxy, else
// in one getObjects:range:.
void readArray(KSArray* array, id* objects, uint32_t n) {
  if (ks::send<BOOL>(array, sel<"isProxy">())) {
    for (uint32_t i = 0; i < n; i++) objects[i] = array->objectAtIndex(i);
  } else {
    array->getObjects_range(objects, KSRange{0, n});
  }
}

id initWithObjectsForKeys(KSDictionary* self, SEL _cmd, KSArray* objects, KSArray* keys) {
  uint32_t n = objects ? objects->count() : 0, keyCount = keys ? keys->count() : 0;
  if (n != keyCount)
    freeAndRaise(self, _cmd, "%@: number of objects (%d) not equal to number of keys (%d)", n, keyCount);
  if (n == 0) return self->initWithObjects_forKeys_count(nullptr, nullptr, 0);
  ks::ObjectBuffer values(n), keyBuffer(n);
  readArray(objects, values.data(), n);
  readArray(keys, keyBuffer.data(), n);
  return self->initWithObjects_forKeys_count(values.data(), keyBuffer.data(), n);
}

id initWithObjectsAndKeys(KSDictionary* self, SEL _cmd, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  if (n % 2) freeAndRaise(self, _cmd, kOddArguments);
  ks::ObjectBuffer list(n), values(n / 2), keys(n / 2);
  ks::copyList(first, rest, list.data(), n);
  splitPairs(list.data(), n / 2, values.data(), keys.data());
  return self->initWithObjects_forKeys_count(values.data(), keys.data(), n / 2);
}

id initWithDictionary(KSDictionary* self, SEL, KSDictionary* other) {
  return self->initWithDictionary_copyItems(other, NO);
}

id initWithDictionaryCopyItems(KSDictionary* self, SEL, KSDictionary* other, BOOL copyItems) {
  uint32_t n = other ? other->count() : 0;
  if (n == 0) return self->initWithObjects_forKeys_count(nullptr, nullptr, 0);
  ks::ObjectBuffer keys(n), values(n);
  uint32_t found = 0, copied = 0;
  // The copies belong to us until the new dictionary holds them.
  ks::Undo releaseCopies([&] {
    for (uint32_t i = 0; i < copied; i++) KSRelease(values[i]);
  });
  ks::Undo freeReceiver([self] { self->dealloc(); });
  KSEnumerator* enumerator = other->keyEnumerator();
  for (id key; found < n && (key = enumerator->nextObject()); found++) {
    keys[found] = key;
    values[found] = other->objectForKey(key);
  }
  if (copyItems) {
    KSZone* zone = KSZoneFromPointer(self);
    for (; copied < found; copied++) values[copied] = ks::send<id>(values[copied], sel<"copyWithZone:">(), zone);
  }
  freeReceiver.dismiss();
  return self->initWithObjects_forKeys_count(values.data(), keys.data(), found);
}

// ---- Archiving.

void encodeObject(KSCoder* coder, id object) { ks::send<void>(coder, sel<"encodeBycopyObject:">(), object); }

void encodeWithCoder(KSDictionary* self, SEL, KSCoder* coder) {
  int32_t n = static_cast<int32_t>(self->count());
  ks::send<void>(coder, sel<"encodeValueOfObrtType:at:">(), static_cast<const char*>("i"),
                 static_cast<const void*>(&n));
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) {
    encodeObject(coder, key);
    encodeObject(coder, self->objectForKey(key));
  }
}

id initWithCoder(KSDictionary* self, SEL _cmd, KSCoder* coder) {
  auto decode = [coder](const char* type, void* at) {
    ks::send<void>(coder, sel<"decodeValueOfObrtType:at:">(), type, at);
  };
  int32_t count = 0;
  decode("i", &count);
  if (count == 0) return self->initWithObjects_forKeys_count(nullptr, nullptr, 0);
  _KSDictionaryCheckSize(self, _cmd, "count", count);
  uint32_t n = static_cast<uint32_t>(count), decoded = 0;
  ks::checkCoderRoom(coder, n, self);
  ks::ObjectBuffer keys(n), values(n);
  // Each decoded object comes owned; the dictionary takes its own references.
  ks::Undo releaseDecoded([&] {
    for (uint32_t i = 0; i < decoded; i++) {
      KSRelease(keys[i]);
      KSRelease(values[i]);
    }
  });
  ks::Undo freeReceiver([self] { self->dealloc(); });
  for (; decoded < n; decoded++) {
    keys[decoded] = values[decoded] = nil;
    decode("@", &keys[decoded]);
    ks::Undo releaseKey([&] { KSRelease(keys[decoded]); });
    decode("@", &values[decoded]);
    releaseKey.dismiss();
  }
  freeReceiver.dismiss();
  return self->initWithObjects_forKeys_count(values.data(), keys.data(), n);
}

Class classForCoder(KSDictionary*, SEL) { return KSDictionary::class_(); }

id replacementObjectForPortCoder(KSDictionary* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(__KSDistantObjectClass, sel<"proxyWithLocal:connection:">(), static_cast<id>(self), connection);
}

}  // namespace

extern "C" {

BOOL _KSDictionaryAreObjectsEqual(void* context, const void* stored, const void* probe) {
  id key = static_cast<id>(const_cast<void*>(stored)), other = static_cast<id>(const_cast<void*>(probe));
  // Two 8-bit library strings of one class compare their bytes, as their
  // isEqual: would; a look-up may have read the probe's bytes already.
  BOOL equal;
  if (context) {
    if (key && ks::byteKeyMatches(key, *static_cast<const ks::ByteKeyProbe*>(context), &equal)) return equal;
  } else if (key && other && ks::byteKeysEqual(key, other, &equal)) {
    return equal;
  }
  return ks::send<BOOL>(key, sel<"isEqual:">(), other);
}

void _KSDictionaryDictRelease(void*, const void* key, const void* value) {
  KSRelease(static_cast<id>(const_cast<void*>(key)));
  KSRelease(static_cast<id>(const_cast<void*>(value)));
}

void _KSDictionaryRaiseInsertNilKeyException(KSString* proem) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to insert nil key", proem);
}

void _KSDictionaryRaiseInsertNilValueException(KSString* proem) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to insert nil value", proem);
}

void _KSDictionaryRaiseRemoveNilKeyException(KSString* proem) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to remove nil key", proem);
}

void _KSDictionaryCheckSize(id self, SEL cmd, const char* what, int64_t value) {
  if (value >= 0 && value <= int64_t(KSSimpleHashCountMask)) return;
  freeAndRaise(self, cmd, "%@: absurd %s: %d", what, value);
}

}  // extern "C"

KS_CLASS_DEFINITION(KSDictionary, KSObject);
KS_REGISTER_CLASS(KSDictionary, {
        ks::method<count>("count"),
        ks::method<objectForKey>("objectForKey:"),
        ks::method<keyEnumerator>("keyEnumerator"),
        ks::method<hash>("hash"),
        ks::method<isEqual>("isEqual:"),
        ks::method<isEqualToDictionary>("isEqualToDictionary:"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<initWithObjectsForKeysCount>("initWithObjects:forKeys:count:"),
        ks::method<initWithObjectsForKeys>("initWithObjects:forKeys:"),
        ks::method<initWithObjectsAndKeys>("initWithObjectsAndKeys:"),
        ks::method<initWithDictionary>("initWithDictionary:"),
        ks::method<initWithDictionaryCopyItems>("initWithDictionary:copyItems:"),
        ks::method<encodeWithCoder>("encodeWithCoder:"),
        ks::method<initWithCoder>("initWithCoder:"),
        ks::method<classForCoder>("classForCoder"),
        ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
    },
    {
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<dictionary>("dictionary"),
        ks::method<dictionaryWithObjectsForKeysCount>("dictionaryWithObjects:forKeys:count:"),
        ks::method<dictionaryWithObjectForKey>("dictionaryWithObject:forKey:"),
        ks::method<dictionaryWithObjectsForKeys>("dictionaryWithObjects:forKeys:"),
        ks::method<dictionaryWithObjectsAndKeys>("dictionaryWithObjectsAndKeys:"),
        ks::method<dictionaryWithDictionary>("dictionaryWithDictionary:"),
    });
