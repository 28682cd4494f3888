// The class of an entity's objects and their memory: the class named by the
// entity (or the model group delegate's choice for a global ID), the
// biggest class of the inheritance hierarchy, objects allocated with room
// for it and given their final class when initialised. The cached class is
// found once and dropped by setClassName:.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using ks::sel;

Class lookedUpClass(OVEntity* self) {
  Class found = OVEntity::class_()->_javaPackageTolerantClassWithClassName(self->className());
  if (!found) {
    id delegate = ov::modelGroupDelegate(self);
    if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"entity:failedToLookupClassNamed:">()))
      found = ks::send<Class>(delegate, sel<"entity:failedToLookupClassNamed:">(), self, self->className());
  }
  return found ? found : OVGenericRecord::class_();
}

Class classForObjectWithGlobalID(OVEntity* self, SEL, OVGlobalID* gid) {
  if (gid) {
    id delegate = ov::modelGroupDelegate(self);
    if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"entity:classForObjectWithGlobalID:">()))
      if (Class chosen = ks::send<Class>(delegate, sel<"entity:classForObjectWithGlobalID:">(), self, gid))
        return chosen;
  }
  if (Class known = __atomic_load_n(&self->_classForInstances, __ATOMIC_ACQUIRE)) return known;
  ov::HeldLazyLoadingLock hold;
  if (!self->_classForInstances) __atomic_store_n(&self->_classForInstances, lookedUpClass(self), __ATOMIC_RELEASE);
  return self->_classForInstances;
}

Class biggestClass(OVEntity* self, SEL) {
  Class biggest = self->classForObjectWithGlobalID(nullptr);
  KSArray* subEntities = self->subEntities();
  for (uint32_t i = 0, n = subEntities ? subEntities->count() : 0; i < n; ++i) {
    Class candidate = ks::as<OVEntity>(subEntities->objectAtIndex(i))->_biggestClass();
    if (candidate->instance_size > biggest->instance_size) biggest = candidate;
  }
  return biggest;
}

// The instance size is the class's at run time, so a class that grew after
// it was compiled (a posed or scripted subclass) still fits.
id allocBiggestObjectWithZone(OVEntity* self, SEL, KSZone* zone) {
  id object = ks::send<id>(ks::classAsObject(self->_biggestClass()), sel<"allocWithZone:">(), zone);
  object->isa = self->classForObjectWithGlobalID(nullptr);
  return object;
}

id initObject(OVEntity* self, SEL, id object, id editingContext, OVGlobalID* gid) {
  object->isa = self->classForObjectWithGlobalID(gid);
  id description = ks::send<id>(self, sel<"classDescriptionForInstances">());
  id answered = ks::rootFace(object)->initWithEditingContext_classDescription_globalID(editingContext, description,
                                                                                       gid);
  if (answered != object)
    ks::raise(KSInternalInconsistencyException, "Init return a different object %@", answered);
  return object;
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, ObjectClass,
                     {
                         ks::method<classForObjectWithGlobalID>("classForObjectWithGlobalID:"),
                         ks::method<biggestClass>("_biggestClass"),
                         ks::method<allocBiggestObjectWithZone>("allocBiggestObjectWithZone:"),
                         ks::method<initObject>("initObject:editingContext:globalID:"),
                     });
