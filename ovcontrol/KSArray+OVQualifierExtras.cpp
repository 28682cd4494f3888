// The category OVQualifierExtras of KSArray: filtering by a qualifier into a
// new mutable array that keeps the receiver's order.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "ovcontrol/OVQualifier.h"

namespace {

KSMutableArray* filteredArrayUsingQualifier(KSArray* self, SEL, id qualifier) {
  OVQualifier* q = ks::as<OVQualifier>(qualifier);
  uint32_t count = self->count();
  KSMutableArray* kept = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id element = self->objectAtIndex(i);
    if (q->evaluateWithObject(element)) kept->addObject(element);
  }
  return kept;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, OVQualifierExtras,
                     {ks::method<filteredArrayUsingQualifier>("filteredArrayUsingQualifier:")});
