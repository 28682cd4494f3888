// The category OVPerformArray of KSObject: sending one selector once per
// element of an array, with the element as argument, and bringing an old
// array of related objects up to a new one through add and remove selectors.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSObject.h"

namespace {

void performWithEach(KSObject* self, SEL, SEL sel, KSArray* array) {
  uint32_t count = array->count();
  for (uint32_t i = 0; i < count; i++) self->performSelector_withObject(sel, array->objectAtIndex(i));
}

id resultsWithEach(KSObject* self, SEL, SEL sel, KSArray* array) {
  uint32_t count = array->count();
  KSMutableArray* results = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    if (id result = self->performSelector_withObject(sel, array->objectAtIndex(i))) results->addObject(result);
  }
  return results;
}

// Removals go first, so an object that moves is never held twice.
void applyChangedArray(KSObject* self, SEL, KSArray* now, KSArray* old, SEL add, SEL remove) {
  if (now->isIdentical(old)) return;
  if (KSArray* gone = old->arrayExcludingObjectsInArray(now)) self->performSelector_withEachObjectInArray(remove, gone);
  if (KSArray* added = now->arrayExcludingObjectsInArray(old)) self->performSelector_withEachObjectInArray(add, added);
}

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVPerformArray,
                     {ks::method<performWithEach>("performSelector:withEachObjectInArray:"),
                      ks::method<resultsWithEach>("resultsOfPerformingSelector:withEachObjectInArray:"),
                      ks::method<applyChangedArray>("applyChangedArray:old:addSelector:removeSelector:")});
