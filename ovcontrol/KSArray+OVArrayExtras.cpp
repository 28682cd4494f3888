// The category OVArrayExtras of KSArray: copies that cost nothing for an
// immutable array, look-up of elements by their name, and each element's
// answer to a selector. An immutable array never changes, so its shallow
// copy is the array itself.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id shallowCopy(KSArray* self, SEL) { return KSRetain(self); }

id shallowMutableCopy(KSArray* self, SEL) { return KSMutableArray::class_()->alloc()->initWithArray(self); }

// A later element wins over an earlier one of the same name.
id dictionaryWithNamedObjects(KSArray* self, SEL) {
  uint32_t count = self->count();
  KSMutableDictionary* named = KSMutableDictionary::class_()->dictionaryWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id element = self->objectAtIndex(i);
    named->setObject_forKey(element, ks::send<id>(element, sel<"name">()));
  }
  return named;
}

id objectInSortedArrayWithName(KSArray* self, SEL, KSString* name) {
  uint32_t count = self->count();
  for (uint32_t i = 0; i < count; i++) {
    id element = self->objectAtIndex(i);
    if (ks::send<KSString*>(element, sel<"name">())->isEqualToString(name)) return element;
  }
  return nil;
}

// Every element must answer an object: a nil answer cannot be stored.
id resultsOfPerformingSelector(KSArray* self, SEL, SEL selector) {
  uint32_t count = self->count();
  KSMutableArray* results = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) results->addObject(ks::rootFace(self->objectAtIndex(i))->performSelector(selector));
  return results;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVArrayExtras,
                     {ks::method<shallowCopy>("shallowCopy"), ks::method<shallowMutableCopy>("shallowMutableCopy"),
                      ks::method<dictionaryWithNamedObjects>("_dictionaryWithNamedObjects"),
                      ks::method<objectInSortedArrayWithName>("_objectInSortedArrayWithName:"),
                      ks::method<resultsOfPerformingSelector>("resultsOfPerformingSelector:")});
