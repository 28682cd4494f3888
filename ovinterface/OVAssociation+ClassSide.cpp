// What an association class says of itself and how a class is picked for
// an object. The base describes a class that takes nothing: no aspects,
// not usable, its own name shown. The class list is every class of the
// program that is OVAssociation or below it, in the class table's order;
// it is rebuilt when the runtime's count of classes differs from the count
// it was built at, so a bundle loaded later shows its classes on the next
// question.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRange.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVAssociationSupport.h"
#include "runtime/obrt.h"

namespace {

using ks::str;
using M = OVAssociation;

KSString* displayName(Class cls, SEL) { return KSString::class_()->stringWithUTF8String(class_getName(cls)); }

BOOL isUsableWithObject(Class, SEL, id) { return NO; }

float priorityForUseWithObject(Class cls, SEL, id object) {
  return ks::asClass<M>(cls)->isUsableWithObject(object) ? 0.5f : 0.0f;
}

KSArray* emptyArray(Class, SEL) { return KSArray::class_()->array(); }

KSArray* aspectSignatures(Class cls, SEL) {
  uint32_t n = ks::asClass<M>(cls)->aspects()->count();
  KSMutableArray* signatures = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; i++) signatures->addObject(str<"A1M">());
  return signatures;
}

KSString* primaryAspect(Class, SEL) { return nil; }

bool descendsFromAssociation(Class cls) {
  for (Class base = M::class_(); cls; cls = class_getSuperclass(cls))
    if (cls == base) return true;
  return false;
}

// Read and replaced on the main thread only, as the palette asks.
KSArray* cachedClasses = nil;
uint32_t cachedAtCount = UINT32_MAX;

KSArray* associationClasses(Class, SEL) {
  KXHashTable* table = obrt_getClasses();
  uint32_t count = KXCountHashTable(table);
  if (cachedClasses && count == cachedAtCount) return cachedClasses;
  KSMutableArray* found = KSMutableArray::class_()->alloc()->init();
  KXHashState state = KXInitHashState(table);
  void* entry;
  while (KXNextHashState(table, &state, &entry))
    if (descendsFromAssociation(static_cast<Class>(entry))) found->addObject(reinterpret_cast<id>(entry));
  KSRelease(cachedClasses);
  cachedClasses = found;
  cachedAtCount = count;
  return cachedClasses;
}

// The usable classes, from the list's last entry to its first.
KSMutableArray* usableClasses(Class cls, id object) {
  KSArray* all = ks::asClass<M>(cls)->_associationClasses();
  KSMutableArray* usable = KSMutableArray::class_()->array();
  for (uint32_t i = all->count(); i-- > 0;) {
    auto* candidate = ks::asClass<M>(reinterpret_cast<Class>(all->objectAtIndex(i)));
    if (candidate->isUsableWithObject(object)) usable->addObject(reinterpret_cast<id>(candidate));
  }
  return usable;
}

KSArray* allAssociationClassesForObject(Class cls, SEL, id object) { return usableClasses(cls, object); }

// A superseded class leaves the list even when it would rank higher.
KSArray* associationClassesForObject(Class cls, SEL, id object) {
  KSMutableArray* usable = usableClasses(cls, object);
  KSArray* candidates = KSArray::class_()->arrayWithArray(usable);
  for (uint32_t i = 0, n = candidates->count(); i < n; i++) {
    KSArray* superseded =
        ks::asClass<M>(reinterpret_cast<Class>(candidates->objectAtIndex(i)))->associationClassesSuperseded();
    for (uint32_t j = 0, m = superseded ? superseded->count() : 0; j < m; j++) {
      uint32_t at = usable->indexOfObjectIdenticalTo(superseded->objectAtIndex(j));
      if (at != KSNotFound) usable->removeObjectAtIndex(at);
    }
  }
  return usable;
}

// Walked from the last class to the first, a class must beat the best so
// far strictly: of equals, the one later in the list stays.
Class defaultAssociationForObject(Class cls, SEL, id object) {
  KSArray* all = ks::asClass<M>(cls)->_associationClasses();
  Class best = nil;
  float bestPriority = 0.0f;
  for (uint32_t i = all->count(); i-- > 0;) {
    auto* candidate = reinterpret_cast<Class>(all->objectAtIndex(i));
    float priority = ks::asClass<M>(candidate)->priorityForUseWithObject(object);
    if (priority > bestPriority) {
      best = candidate;
      bestPriority = priority;
    }
  }
  return bestPriority >= 1.0f ? best : nil;
}

}  // namespace

namespace ov::association {

KSArray* keptArray(std::initializer_list<id> objects) {
  return KSArray::class_()->alloc()->initWithObjects_count(objects.begin(), uint32_t(objects.size()));
}

bool isInstanceOf(id object, Class cls) { return object && ks::rootFace(object)->isKindOfClass(cls); }

}  // namespace ov::association

KS_REGISTER_CATEGORY(OVAssociation, ClassSide, {},
                     {
                         ks::method<displayName>("displayName"),
                         ks::method<isUsableWithObject>("isUsableWithObject:"),
                         ks::method<priorityForUseWithObject>("priorityForUseWithObject:"),
                         ks::method<emptyArray>("aspects"),
                         ks::method<aspectSignatures>("aspectSignatures"),
                         ks::method<primaryAspect>("primaryAspect"),
                         ks::method<emptyArray>("objectKeysTaken"),
                         ks::method<emptyArray>("associationClassesSuperseded"),
                         ks::method<associationClasses>("_associationClasses"),
                         ks::method<allAssociationClassesForObject>("allAssociationClassesForObject:"),
                         ks::method<associationClassesForObject>("associationClassesForObject:"),
                         ks::method<defaultAssociationForObject>("defaultAssociationForObject:"),
                     });
