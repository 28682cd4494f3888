// The abstract immutable set: class-side creation, which hands out the
// concrete classes, and what every set builds on its primitives count,
// member: and objectEnumerator. The generic comparisons read counts through
// countForObject: on both sides, so counted sets compare with their counts.
// Initializers that fail free their receiver before raising.
#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

KSSet* allocIn(Class cls, KSZone* zone) { return ks::asClass<KSSet>(cls)->allocWithZone(zone); }

// Calls f(member) for every member, through the enumerator.
template <class F>
void eachMember(KSSet* set, F f) {
  KSEnumerator* members = set->objectEnumerator();
  while (id member = members->nextObject()) f(member);
}

// The members, in enumeration order, into a buffer of count.
void getMembers(KSSet* set, id* into, uint32_t count) {
  uint32_t i = 0;
  eachMember(set, [&](id member) {
    if (i < count) into[i++] = member;
  });
}

// ---- Class side.

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSSetClass) return KSAllocateObject(__KSConcreteSetClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

id set(Class self, SEL) {
  if (self == __KSSetClass) return ks::emptySet();
  return KSAutorelease(allocIn(self, nullptr)->initWithObjects_count(nullptr, 0));
}

id setWithObject(Class self, SEL, id object) {
  return KSAutorelease(allocIn(self, nullptr)->initWithObjects_count(&object, 1));
}

id setWithObjectsCount(Class self, SEL, const id* objects, uint32_t count) {
  return KSAutorelease(allocIn(self, nullptr)->initWithObjects_count(objects, count));
}

id setWithObjects(Class self, SEL, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  ks::ObjectBuffer objects(n);
  ks::copyList(first, rest, objects.data(), n);
  return KSAutorelease(allocIn(self, nullptr)->initWithObjects_count(objects.data(), n));
}

id setWithArray(Class self, SEL, KSArray* array) {
  return KSAutorelease(allocIn(self, nullptr)->initWithArray(array));
}

id setWithSet(Class self, SEL, KSSet* other) { return KSAutorelease(allocIn(self, nullptr)->initWithSet(other)); }

// ---- Primitives.

uint32_t count(KSSet* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSSet::class_()); }
id member(KSSet* self, SEL _cmd, id) { KSRequestConcreteImplementation(self, _cmd, KSSet::class_()); }
id objectEnumerator(KSSet* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSSet::class_()); }

id initWithObjectsCount(KSSet* self, SEL _cmd, const id*, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

// ---- Queries.

id description(KSSet* self, SEL) { return self->descriptionWithLocale(nil); }
id descriptionWithLocale(KSSet* self, SEL, id locale) { return ks::setDescription(self, locale, false); }

uint32_t hash(KSSet* self, SEL) { return self->count(); }

BOOL isEqual(KSSet* self, SEL, id other) {
  if (other == self) return YES;
  if (!other || !ks::send<BOOL>(other, sel<"isKindOfClass:">(), Class(KSSet::class_()))) return NO;
  // Whatever answers to being a set (a proxy for one included) is asked as one.
  return self->isEqualToSet(ks::asUnchecked<KSSet>(other));
}

BOOL containsObject(KSSet* self, SEL, id object) { return object && self->member(object) ? YES : NO; }
uint32_t countForObject(KSSet* self, SEL, id object) { return object && self->member(object) ? 1 : 0; }

id anyObject(KSSet* self, SEL) { return self->count() ? self->objectEnumerator()->nextObject() : nil; }

id allObjects(KSSet* self, SEL) {
  uint32_t n = self->count();
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer members(n);
  getMembers(self, members.data(), n);
  return KSArray::class_()->arrayWithObjects_count(members.data(), n);
}

id membersNotFoundMarker(KSSet* self, SEL, KSArray* array, id marker) {
  uint32_t n = array ? array->count() : 0;
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer found(n);
  ks::getElements(array, found.data(), n);
  for (uint32_t i = 0; i < n; i++) {
    id member = self->member(found[i]);
    found[i] = member ? member : marker;
  }
  return KSArray::class_()->arrayWithObjects_count(found.data(), n);
}

BOOL intersectsSet(KSSet* self, SEL, KSSet* other) {
  if (!other || self->count() == 0 || other->count() == 0) return NO;
  KSEnumerator* members = self->objectEnumerator();
  while (id member = members->nextObject())
    if (other->member(member)) return YES;
  return NO;
}

BOOL isEqualToSet(KSSet* self, SEL, KSSet* other) {
  if (!other || other->count() != self->count()) return NO;
  if (self->count() == 0) return YES;
  KSEnumerator* members = self->objectEnumerator();
  while (id member = members->nextObject())
    if (other->countForObject(member) != self->countForObject(member)) return NO;
  return YES;
}

BOOL isSubsetOfSet(KSSet* self, SEL, KSSet* other) {
  if (!other || other->count() < self->count()) return NO;
  if (self->count() == 0) return YES;
  KSEnumerator* members = self->objectEnumerator();
  while (id member = members->nextObject())
    if (other->countForObject(member) < self->countForObject(member)) return NO;
  return YES;
}

void makeObjectsPerformSelectorWithObject(KSSet* self, SEL, SEL selector, id argument) {
  if (self->count() == 0) return;
  eachMember(self, [&](id member) { ks::send<void>(member, selector, argument); });
}
void makeObjectsPerformSelector(KSSet* self, SEL, SEL selector) {
  self->makeObjectsPerformSelector_withObject(selector, nil);
}
void makeObjectsPerformWithObject(KSSet* self, SEL, SEL selector, id argument) {
  self->makeObjectsPerformSelector_withObject(selector, argument);
}
void makeObjectsPerform(KSSet* self, SEL, SEL selector) { self->makeObjectsPerformSelector(selector); }

// ---- Initializers and copying.

id initWithObjects(KSSet* self, SEL, id first, KSArgList rest) {
  uint32_t n = ks::listLength(first, rest);
  ks::ObjectBuffer objects(n);
  ks::copyList(first, rest, objects.data(), n);
  return self->initWithObjects_count(objects.data(), n);
}

id initWithArray(KSSet* self, SEL, KSArray* array) {
  uint32_t n = array ? array->count() : 0;
  ks::ObjectBuffer objects(n);
  {
    ks::Undo freeReceiver([self] { self->dealloc(); });
    ks::getElements(array, objects.data(), n);
    freeReceiver.dismiss();
  }
  return self->initWithObjects_count(objects.data(), n);
}

id initWithSet(KSSet* self, SEL, KSSet* other) { return self->initWithSet_copyItems(other, NO); }

// The copies are ours until the new set holds them; ours go either way.
id initWithSetCopyItems(KSSet* self, SEL, KSSet* other, BOOL copyItems) {
  uint32_t n = other ? other->count() : 0;
  ks::ObjectBuffer members(n);
  uint32_t copied = 0;
  ks::Undo releaseCopies([&] {
    for (uint32_t i = 0; i < copied; i++) KSRelease(members[i]);
  });
  {
    ks::Undo freeReceiver([self] { self->dealloc(); });
    if (n) getMembers(other, members.data(), n);
    KSZone* zone = KSZoneFromPointer(self);
    if (copyItems)
      for (; copied < n; copied++) members[copied] = ks::send<id>(members[copied], sel<"copyWithZone:">(), zone);
    freeReceiver.dismiss();
  }
  return self->initWithObjects_count(members.data(), n);
}

id copyWithZone(KSSet* self, SEL, KSZone* zone) {
  return ks::asClass<KSSet>(__KSConcreteSetClass)->allocWithZone(zone)->initWithSet_copyItems(self, YES);
}

id mutableCopyWithZone(KSSet* self, SEL, KSZone* zone) {
  return ks::asClass<KSSet>(__KSConcreteMutableSetClass)->allocWithZone(zone)->initWithSet_copyItems(self, NO);
}

Class classForCoder(KSSet*, SEL) { return KSSet::class_(); }

id replacementObjectForPortCoder(KSSet* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(__KSDistantObjectClass, sel<"proxyWithLocal:connection:">(), static_cast<id>(self), connection);
}

}  // namespace

extern "C" {

BOOL _KSSetAreObjectsEqual(void*, const void* stored, const void* probe) {
  return ks::send<BOOL>(ks::memberOf(stored), sel<"isEqual:">(), ks::memberOf(probe));
}

void _KSSetSetRelease(void*, const void* member) { KSRelease(ks::memberOf(member)); }
void _KSSetDictRelease(void*, const void* key, const void*) { KSRelease(ks::memberOf(key)); }

void _KSSetRaiseInsertNilException(id receiver, SEL selector) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to insert nil", _KSMethodExceptionProem(receiver, selector));
}

void _KSSetRaiseRemoveNilException(id receiver, SEL selector) {
  ks::raise(KSInvalidArgumentException, "%@: attempt to remove nil", _KSMethodExceptionProem(receiver, selector));
}

void _KSSetCheckSize(id receiver, SEL selector, int64_t number, const char* word) {
  if (number >= 0 && number <= 0x0FFFFFFF) return;
  KSString* proem = _KSMethodExceptionProem(receiver, selector);
  ks::send<void>(receiver, sel<"dealloc">());
  ks::raise(KSInvalidArgumentException, "%@: absurd %s: %d", proem, word, number);
}

}  // extern "C"

namespace ks {

KSString* setDescription(KSSet* set, id locale, bool counts) {
  uint32_t n = set->count();
  const char* name = set->isa->name;
  uintptr_t address = reinterpret_cast<uintptr_t>(set);
  if (n == 0) return ks::format("<%s: 0x%lx> ()", name, address);
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(n * 64);
  text->appendFormat(ks::str<"<%s: 0x%lx> (">(), name, address);
  bool first = true;
  SEL withLocale = sel<"descriptionWithLocale:">();
  eachMember(set, [&](id member) {
    if (!first) text->appendString(ks::str<", ">());
    first = false;
    bool localized = ks::send<BOOL>(member, sel<"respondsToSelector:">(), withLocale);
    text->appendString(localized ? ks::send<KSString*>(member, withLocale, locale)
                                 : ks::send<KSString*>(member, sel<"description">()));
    if (counts) text->appendFormat(ks::str<" [%d]">(), set->countForObject(member));
  });
  text->appendString(ks::str<")">());
  return text;
}

}  // namespace ks

KS_CLASS_DEFINITION(KSSet, KSObject);
KS_REGISTER_CLASS(KSSet, {
        ks::method<count>("count"),
        ks::method<member>("member:"),
        ks::method<objectEnumerator>("objectEnumerator"),
        ks::method<description>("description"),
        ks::method<descriptionWithLocale>("descriptionWithLocale:"),
        ks::method<hash>("hash"),
        ks::method<isEqual>("isEqual:"),
        ks::method<containsObject>("containsObject:"),
        ks::method<countForObject>("countForObject:"),
        ks::method<anyObject>("anyObject"),
        ks::method<allObjects>("allObjects"),
        ks::method<membersNotFoundMarker>("members:notFoundMarker:"),
        ks::method<intersectsSet>("intersectsSet:"),
        ks::method<isEqualToSet>("isEqualToSet:"),
        ks::method<isSubsetOfSet>("isSubsetOfSet:"),
        ks::method<makeObjectsPerformSelector>("makeObjectsPerformSelector:"),
        ks::method<makeObjectsPerformSelectorWithObject>("makeObjectsPerformSelector:withObject:"),
        ks::method<makeObjectsPerform>("makeObjectsPerform:"),
        ks::method<makeObjectsPerformWithObject>("makeObjectsPerform:withObject:"),
        ks::method<initWithObjectsCount>("initWithObjects:count:"),
        ks::method<initWithObjects>("initWithObjects:"),
        ks::method<initWithArray>("initWithArray:"),
        ks::method<initWithSet>("initWithSet:"),
        ks::method<initWithSetCopyItems>("initWithSet:copyItems:"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<classForCoder>("classForCoder"),
        ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
    },
    {
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<set>("set"),
        ks::method<setWithObject>("setWithObject:"),
        ks::method<setWithObjectsCount>("setWithObjects:count:"),
        ks::method<setWithObjects>("setWithObjects:"),
        ks::method<setWithArray>("setWithArray:"),
        ks::method<setWithSet>("setWithSet:"),
    });
