// The attribute dictionaries and their enumerator. Every one of the
// numElements slots holds a key copy the dictionary owns and a value it has
// retained, placed by open addressing from the key's stored hash; nothing
// changes after construction, so readers on any thread need no lock. The
// count changes under __KSStringRetainLock and, once all ones, stays.
#include "keelson/collections/KSSimpleAttributeDictionary.h"

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSStringRefCount.h"

namespace {

using ks::sel;
using Dictionary = KSSimpleAttributeDictionary;
using Element = KSAttributeDictionaryElement;
constexpr uint32_t kNoSlot = 0x7FFFFFFF;
constexpr uint32_t kSaturated = 0xFFFFFFFF;
constexpr uint32_t kMostGathered = 40;  // mutable copies up to this size gather on the stack

uint32_t hashOf(id key) { return ks::send<uint32_t>(key, sel<"hash">()); }

// A new instance with count slots, all empty; the instance holds one slot itself.
Dictionary* allocateWithSlots(uint32_t count) {
  uint32_t extra = count > 1 ? (count - 1) * uint32_t(sizeof(Element)) : 0;
  auto* d = reinterpret_cast<Dictionary*>(KSAllocateObject(Dictionary::class_(), extra, nullptr));
  d->numElements = count;
  return d;
}

// Places an entry (the key copied, the value retained) in the first free
// slot from hash mod numElements; the caller leaves a free slot.
void place(Dictionary* d, uint32_t hash, id key, id value) {
  uint32_t slot = hash % d->numElements;
  while (d->elements[slot].key) slot = slot + 1 == d->numElements ? 0 : slot + 1;
  // The slot is claimed before the copy can raise, so dealloc sees it whole.
  d->elements[slot] = {hash, nil, KSRetain(value)};
  d->elements[slot].key = ks::send<id>(key, sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr));
}

// Builds a new dictionary of count slots with fill(d); should fill raise,
// what was placed is let go with the dictionary.
template <class F>
Dictionary* buildWith(uint32_t count, F fill) {
  Dictionary* d = allocateWithSlots(count);
  ks::Undo free([d] { d->dealloc(); });
  fill(d);
  free.dismiss();
  return d;
}

// ---- Class side.

Dictionary* emptyShared() {
  static Dictionary* const empty = allocateWithSlots(0);
  return empty;
}

id emptyAttributeDictionary(Class, SEL) { return emptyShared(); }

id newWithDictionary(Class, SEL, KSDictionary* d) {
  if (d && d->isKindOfClass(Dictionary::class_())) return d->retain();
  uint32_t count = d ? d->count() : 0;
  if (count == 0) return emptyShared()->retain();
  return buildWith(count, [d](Dictionary* n) {
    KSEnumerator* keys = d->keyEnumerator();
    while (id key = keys->nextObject()) place(n, hashOf(key), key, d->objectForKey(key));
  });
}

// ---- Instance side.

uint32_t slotForKey(Dictionary* self, SEL, id key) {
  for (uint32_t i = 0; i < self->numElements; i++)
    if (self->elements[i].key == key) return i;
  if (self->numElements == 0 || !key) return kNoSlot;
  uint32_t h = hashOf(key), start = h % self->numElements, slot = start;
  do {
    const Element& e = self->elements[slot];
    if (e.hash == h && ks::rootFace(e.key)->isEqual(key)) return slot;
    slot = slot + 1 == self->numElements ? 0 : slot + 1;
  } while (slot != start);
  return kNoSlot;
}

id newWithKeyObject(Dictionary* self, SEL, id key, id value) {
  uint32_t found = self->slotForKey(key);
  if (found != kNoSlot) {
    id present = self->elements[found].value;
    if (present == value || ks::rootFace(present)->isEqual(value)) return self->retain();
    // Same table, same order, the found slot's entry replaced.
    return buildWith(self->numElements, [&](Dictionary* n) {
      for (uint32_t i = 0; i < self->numElements; i++) {
        const Element& e = i == found ? Element{hashOf(key), key, value} : self->elements[i];
        n->elements[i] = {e.hash, nil, KSRetain(e.value)};
        n->elements[i].key = ks::send<id>(e.key, sel<"copyWithZone:">(), static_cast<KSZone*>(nullptr));
      }
    });
  }
  return buildWith(self->numElements + 1, [&](Dictionary* n) {
    for (uint32_t i = 0; i < self->numElements; i++)
      place(n, self->elements[i].hash, self->elements[i].key, self->elements[i].value);
    place(n, hashOf(key), key, value);
  });
}

uint32_t count(Dictionary* self, SEL) { return self->numElements; }

id objectForKey(Dictionary* self, SEL, id key) {
  uint32_t slot = self->slotForKey(key);
  return slot == kNoSlot ? nil : self->elements[slot].value;
}

id keyEnumerator(Dictionary* self, SEL) {
  auto* e = KSSimpleAttributeDictionaryEnumerator::class_()->alloc()->initWithAttributeDictionary(self);
  return e->autorelease();
}

id copyWithZone(Dictionary* self, SEL, KSZone*) { return self->retain(); }

id mutableCopyWithZone(Dictionary* self, SEL _cmd, KSZone* zone) {
  if (self->numElements > kMostGathered)
    return ks::sendSuper<id>(&Dictionary::_obrt_class, self, _cmd, zone);
  id keys[kMostGathered], values[kMostGathered];
  for (uint32_t i = 0; i < self->numElements; i++) {
    keys[i] = self->elements[i].key;
    values[i] = self->elements[i].value;
  }
  return KSMutableDictionary::class_()->allocWithZone(zone)->initWithObjects_forKeys_count(values, keys,
                                                                                          self->numElements);
}

id retain(Dictionary* self, SEL) {
  {
    ks::SpinLockGuard lock(&__KSStringRetainLock);
    if (self->refCount != kSaturated) self->refCount++;
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

// A saturated count no longer counts: releasing it must not free a
// dictionary that more references than the count could hold still use.
void release(Dictionary* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  {
    ks::SpinLockGuard lock(&__KSStringRetainLock);
    if (self->refCount == kSaturated) return;
    if (self->refCount != 0) {
      self->refCount--;
      return;
    }
  }
  self->dealloc();
}

uint32_t retainCount(Dictionary* self, SEL) {
  ks::SpinLockGuard lock(&__KSStringRetainLock);
  return self->refCount == kSaturated ? kSaturated : self->refCount + 1;
}

void dealloc(Dictionary* self, SEL) {
  for (uint32_t i = 0; i < self->numElements; i++) {
    KSRelease(self->elements[i].key);
    KSRelease(self->elements[i].value);
  }
  KSDeallocateObject(self);
}

// ---- The enumerator.

using Enumerator = KSSimpleAttributeDictionaryEnumerator;

id initWithAttributeDictionary(Enumerator* self, SEL, Dictionary* dictionary) {
  self = ks::sendSuper<Enumerator*>(&Enumerator::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->dictionary = dictionary->retain();
  self->nextElement = 0;
  return self;
}

id nextObject(Enumerator* self, SEL) {
  if (self->nextElement >= self->dictionary->numElements) return nil;
  return self->dictionary->elements[self->nextElement++].key;
}

void enumeratorDealloc(Enumerator* self, SEL) {
  KSRelease(self->dictionary);
  ks::sendSuper<void>(&Enumerator::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSSimpleAttributeDictionary, KSDictionary);
KS_REGISTER_CLASS(KSSimpleAttributeDictionary,
                  {
                      ks::method<newWithKeyObject>("newWithKey:object:"),
                      ks::method<slotForKey>("slotForKey:"),
                      ks::method<count>("count"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<keyEnumerator>("keyEnumerator"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {
                      ks::method<emptyAttributeDictionary>("emptyAttributeDictionary"),
                      ks::method<newWithDictionary>("newWithDictionary:"),
                  },
                  {ks::ivar<&KSSimpleAttributeDictionary::numElements>("numElements"),
                   ks::ivar<&KSSimpleAttributeDictionary::refCount>("refCount")});

KS_CLASS_DEFINITION(KSSimpleAttributeDictionaryEnumerator, KSEnumerator);
KS_REGISTER_CLASS(KSSimpleAttributeDictionaryEnumerator,
                  {
                      ks::method<initWithAttributeDictionary>("initWithAttributeDictionary:"),
                      ks::method<nextObject>("nextObject"),
                      ks::method<enumeratorDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSimpleAttributeDictionaryEnumerator::dictionary>("dictionary"),
                   ks::ivar<&KSSimpleAttributeDictionaryEnumerator::nextElement>("nextElement")});
