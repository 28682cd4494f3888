// The entity's side of its class description: the one description made on
// first use and kept until the entity goes, and the deny rule checked
// before one of its objects is deleted. The description is made under the
// lazy-loading lock and published with a release store, so a thread that
// reads it without the lock sees it whole.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace {

OVClassDescription* classDescriptionForInstances(OVEntity* self, SEL) {
  OVClassDescription* made = __atomic_load_n(&self->_classDescription, __ATOMIC_ACQUIRE);
  if (made) return made;
  ov::HeldLazyLoadingLock held;
  made = __atomic_load_n(&self->_classDescription, __ATOMIC_ACQUIRE);
  if (!made) {
    made = OVEntityClassDescription::class_()->alloc()->initWithEntity(self);
    __atomic_store_n(&self->_classDescription, made, __ATOMIC_RELEASE);
  }
  return made;
}

bool holdsAnObject(OVRelationship* relationship, id value) {
  if (!value) return false;
  if (!relationship->isToMany()) return true;
  return ks::as<KSArray>(value)->count() > 0;
}

// Only class properties count: a relationship the objects do not show
// cannot hold them back.
KSException* validateObjectForDelete(OVEntity* self, SEL, id object) {
  KSArray* relationships = self->relationships();
  KSArray* properties = self->classProperties();
  KSObject* target = ks::rootFace(object);
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (relationship->deleteRule() != OVDeleteRuleDeny) continue;
    if (!properties || properties->indexOfObjectIdenticalTo(relationship) == KSNotFound) continue;
    if (!holdsAnObject(relationship, target->valueForKey(relationship->name()))) continue;
    return KSException::class_()->validationExceptionWithFormat(
        ks::str<"Removal of %@ object denied because its %@ relationship is not empty">(), target->entityName(),
        relationship->name());
  }
  return nil;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, ClassDescription,
                     {
                         ks::method<classDescriptionForInstances>("classDescriptionForInstances"),
                         ks::method<validateObjectForDelete>("validateObjectForDelete:"),
                     });
