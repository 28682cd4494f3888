// What dictionaries build on their primitives count, objectForKey: and
// keyEnumerator: listing keys and values, searching values, reading many
// keys at once, sorting keys by value, inverted and composited
// dictionaries, and the mutable removals and inversion. None changes the
// receiver before every argument it checks has passed, and inverting in
// place makes the new entries before the old ones go.
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSDictionaryAddComponents);
KS_DEFINE_CONSTANT_STRING(KSDictionaryReplaceComponents);
KS_DEFINE_CONSTANT_STRING(KSDictionaryRemoveComponents);
KS_DEFINE_CONSTANT_STRING(KSDictionarySetComponents);
KS_DEFINE_CONSTANT_STRING(KSDictionaryToggleComponents);
}

namespace {

using ks::sel;

bool matches(id value, id object) { return value == object || ks::send<BOOL>(value, sel<"isEqual:">(), object); }

// Calls f(key) for every key in keyEnumerator order.
template <class F>
void forEachKey(KSDictionary* self, F f) {
  KSEnumerator* keys = self->keyEnumerator();
  while (id key = keys->nextObject()) f(key);
}

// ---- Listing.

id allKeys(KSDictionary* self, SEL) {
  uint32_t n = self->count();
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer keys(n);
  self->getKeys(keys.data());
  return KSArray::class_()->arrayWithObjects_count(keys.data(), n);
}

id allValues(KSDictionary* self, SEL) {
  uint32_t n = self->count();
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer values(n);
  self->getObjects(values.data());
  return KSArray::class_()->arrayWithObjects_count(values.data(), n);
}

void getObjectsAndKeys(KSDictionary* self, SEL, id* objects, id* keys) {
  uint32_t i = 0;
  forEachKey(self, [&](id key) {
    if (keys) keys[i] = key;
    if (objects) objects[i] = self->objectForKey(key);
    i++;
  });
}

void getKeys(KSDictionary* self, SEL, id* keys) { self->getObjects_andKeys(nullptr, keys); }
void getObjects(KSDictionary* self, SEL, id* objects) { self->getObjects_andKeys(objects, nullptr); }

id objectEnumerator(KSDictionary* self, SEL) {
  uint32_t n = self->count();
  id* values = n ? static_cast<id*>(KSZoneMalloc(nullptr, size_t(n) * sizeof(id))) : nullptr;
  ks::Undo freeValues([values] { KSZoneFree(nullptr, values); });
  if (n) self->getObjects(values);
  KSIdEnumerator* walk = KSIdEnumerator::class_()->allocWithZone(KSZoneFromPointer(self));
  freeValues.dismiss();
  return KSAutorelease(walk->initWithObjects_count_target_reverse_freeWhenDone(values, n, self, NO, YES));
}

// ---- Searching.

BOOL containsKey(KSDictionary* self, SEL, id key) { return self->objectForKey(key) != nil; }

BOOL containsObject(KSDictionary* self, SEL, id object) {
  if (!object || self->count() == 0) return NO;
  bool found = false;
  KSEnumerator* keys = self->keyEnumerator();
  while (!found)
    if (id key = keys->nextObject())
      found = matches(self->objectForKey(key), object);
    else
      break;
  return found;
}

uint32_t countForObject(KSDictionary* self, SEL, id object) {
  if (!object || self->count() == 0) return 0;
  uint32_t found = 0;
  forEachKey(self, [&](id key) { found += matches(self->objectForKey(key), object); });
  return found;
}

// isEqual: goes to the argument here; the concrete classes send it to the stored value.
id allKeysForObject(KSDictionary* self, SEL, id object) {
  uint32_t n = self->count();
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer keys(n);
  uint32_t found = 0;
  forEachKey(self, [&](id key) {
    id value = self->objectForKey(key);
    if (value == object || ks::send<BOOL>(object, sel<"isEqual:">(), value)) keys[found++] = key;
  });
  return KSArray::class_()->arrayWithObjects_count(keys.data(), found);
}

id objectsForKeysNotFoundMarker(KSDictionary* self, SEL, KSArray* keys, id marker) {
  uint32_t n = keys ? keys->count() : 0;
  if (n == 0) return KSArray::class_()->array();
  ks::ObjectBuffer values(n);
  ks::getElements(keys, values.data(), n);
  for (uint32_t i = 0; i < n; i++)
    if (id value = self->objectForKey(values[i]))
      values[i] = value;
    else
      values[i] = marker;
  return KSArray::class_()->arrayWithObjects_count(values.data(), n);
}

struct SortContext {
  KSDictionary* dictionary;
  SEL comparator;
};

int _KSSortDictKeys(id a, id b, void* context) {
  auto* c = static_cast<SortContext*>(context);
  return ks::send<int>(c->dictionary->objectForKey(a), c->comparator, c->dictionary->objectForKey(b));
}

id keysSortedByValueUsingSelector(KSDictionary* self, SEL, SEL comparator) {
  SortContext context{self, comparator};
  return self->allKeys()->sortedArrayUsingFunction_context(_KSSortDictKeys, &context);
}

// ---- Derived dictionaries.

id invertedDictionary(KSDictionary* self, SEL) {
  return KSDictionary::class_()->dictionaryWithObjects_forKeys(self->allKeys(), self->allValues());
}

enum class Composite { add = 1, replace, remove, set, toggle };

id dictionaryByCompositingWithDictionaryOperation(KSDictionary* self, SEL _cmd, KSDictionary* other,
                                                  KSString* operation) {
  KSString* const names[] = {KSDictionaryAddComponents, KSDictionaryReplaceComponents, KSDictionaryRemoveComponents,
                             KSDictionarySetComponents, KSDictionaryToggleComponents};
  int code = 0;
  for (int i = 0; i < 5 && !code; i++)
    if (names[i]->isEqualToString(operation)) code = i + 1;
  if (!code)
    ks::raise(KSInvalidArgumentException, "%@: unknown operation '%@'", _KSMethodExceptionProem(self, _cmd),
              operation);
  KSMutableDictionary* result = KSMutableDictionary::class_()->alloc()->initWithDictionary(self);
  ks::Undo releaseResult([result] { result->release(); });
  if (other) forEachKey(other, [&](id key) {
      bool present = self->objectForKey(key) != nil;
      switch (Composite(code)) {
        case Composite::add:
          if (!present) result->setObject_forKey(other->objectForKey(key), key);
          break;
        case Composite::replace:
          if (present) result->setObject_forKey(other->objectForKey(key), key);
          break;
        case Composite::remove:
          result->removeObjectForKey(key);
          break;
        case Composite::set:
          result->setObject_forKey(other->objectForKey(key), key);
          break;
        case Composite::toggle:
          if (present)
            result->removeObjectForKey(key);
          else
            result->setObject_forKey(other->objectForKey(key), key);
          break;
      }
    });
  return KSDictionary::class_()->dictionaryWithDictionary(result);
}

// ---- Mutable removals.

void removeObjectsForKeys(KSMutableDictionary* self, SEL, KSArray* keys) {
  uint32_t n = keys ? keys->count() : 0;
  if (n == 0) return;
  ks::ObjectBuffer list(n);
  ks::getElements(keys, list.data(), n);
  for (uint32_t i = n; i-- > 0;) self->removeObjectForKey(list[i]);
}

void removeKeysForObject(KSMutableDictionary* self, SEL, id object) {
  KSMutableArray* keys = KSMutableArray::class_()->array();
  forEachKey(self, [&](id key) {
    if (self->objectForKey(key) == object) keys->addObject(key);
  });
  self->removeObjectsForKeys(keys);
}

// The inverted entries are made first, copying every value as a key: a
// value that cannot be copied raises while the receiver is still whole.
void invert(KSMutableDictionary* self, SEL) {
  KSArray* keys = self->allKeys();
  KSDictionary* inverted = KSDictionary::class_()->dictionaryWithObjects_forKeys(keys, self->allValues());
  self->removeObjectsForKeys(keys);
  self->addEntriesFromDictionary(inverted);
}

}  // namespace

KS_REGISTER_CATEGORY(KSDictionary, Operations,
                     {
                         ks::method<allKeys>("allKeys"),
                         ks::method<allValues>("allValues"),
                         ks::method<getObjectsAndKeys>("getObjects:andKeys:"),
                         ks::method<getKeys>("getKeys:"),
                         ks::method<getObjects>("getObjects:"),
                         ks::method<objectEnumerator>("objectEnumerator"),
                         ks::method<containsKey>("containsKey:"),
                         ks::method<containsObject>("containsObject:"),
                         ks::method<countForObject>("countForObject:"),
                         ks::method<allKeysForObject>("allKeysForObject:"),
                         ks::method<objectsForKeysNotFoundMarker>("objectsForKeys:notFoundMarker:"),
                         ks::method<keysSortedByValueUsingSelector>("keysSortedByValueUsingSelector:"),
                         ks::method<invertedDictionary>("invertedDictionary"),
                         ks::method<dictionaryByCompositingWithDictionaryOperation>(
                             "dictionaryByCompositingWithDictionary:operation:"),
                     });
KS_REGISTER_CATEGORY(KSMutableDictionary, Operations,
                     {
                         ks::method<removeObjectsForKeys>("removeObjectsForKeys:"),
                         ks::method<removeKeysForObject>("removeKeysForObject:"),
                         ks::method<invert>("invert"),
                     });
