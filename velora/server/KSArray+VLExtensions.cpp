// The category VLExtensions of KSArray and KSMutableArray: sub-arrays by
// inclusive bounds, the nil-tolerant add and the extracting remove, and the
// property-list walks. A deep copy is immutable all the way down.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::str;

KSArray* subarrayFromTo(KSArray* self, SEL, uint32_t first, uint32_t last) {
  return self->subarrayWithRange(KSRange{first, last - first + 1});
}
KSArray* subarrayFromIndex(KSArray* self, SEL, uint32_t index) {
  return self->subarrayWithRange(KSRange{index, self->count() - index});
}

// Every element is asked, also after one answered YES (a mutable element logs).
bool anyElementMutable(KSArray* self) {
  bool mutable_ = false;
  uint32_t count = self->count();
  for (uint32_t i = 0; i < count; i++)
    if (ks::rootFace(self->objectAtIndex(i))->_vlIsMutable()) mutable_ = true;
  return mutable_;
}

BOOL arrayIsMutable(KSArray* self, SEL) { return anyElementMutable(self) ? YES : NO; }

id arrayDeepCopy(KSArray* self, SEL) {
  uint32_t count = self->count();
  std::vector<id> copies(count);
  for (uint32_t i = 0; i < count; i++) copies[i] = ks::rootFace(self->objectAtIndex(i))->_vlDeepCopy();
  KSArray* copy = KSArray::class_()->alloc()->initWithObjects_count(copies.data(), count);
  for (id element : copies) KSRelease(element);
  return copy;
}

void addObjectOrNil(KSMutableArray* self, SEL, id object) {
  if (object) self->addObject(object);
}

id extractObjectAtIndex(KSMutableArray* self, SEL, uint32_t index) {
  id object = KSRetain(self->objectAtIndex(index));
  self->removeObjectAtIndex(index);
  return KSAutorelease(object);
}

BOOL mutableArrayIsMutable(KSMutableArray* self, SEL) {
  KSLog(str<"%@: is mutable.">(), self->getClass());
  anyElementMutable(self);
  return YES;
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, VLExtensions,
                     {ks::method<subarrayFromTo>("_subarrayFrom:to:"),
                      ks::method<subarrayFromIndex>("_subarrayFromIndex:"),
                      ks::method<arrayIsMutable>("_vlIsMutable"), ks::method<arrayDeepCopy>("_vlDeepCopy")});
KS_REGISTER_CATEGORY(KSMutableArray, VLExtensions,
                     {ks::method<addObjectOrNil>("_addObjectOrNil:"),
                      ks::method<extractObjectAtIndex>("_extractObjectAtIndex:"),
                      ks::method<mutableArrayIsMutable>("_vlIsMutable")});
