// What a model answers for others: class descriptions requested through the
// control layer's notifications, and the cache of prototype attributes. The
// cache is built whole under the lazy-loading lock and replaced, never
// edited, by a later build.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGenericRecord.h"

namespace {

using ks::sel;
using ks::str;

OVClassDescription* descriptionOf(OVEntity* entity) {
  return ks::send<OVClassDescription*>(entity, sel<"classDescriptionForInstances">());
}

void classDescriptionNeeded(OVModel* self, SEL, KSNotification* notification) {
  OVEntity* entity;
  Class cls;
  if (notification->name() == OVClassDescriptionNeededForEntityNameNotification) {
    entity = self->entityNamed(ks::as<KSString>(notification->object()));
    if (!entity || !descriptionOf(entity)) return;
    cls = OVEntity::class_()->_javaPackageTolerantClassWithClassName(entity->className());
    if (cls == OVGenericRecord::class_()) cls = nullptr;
  } else {
    cls = ks::objectAsClass(notification->object());
    entity = self->_entityForClass(cls);
    if (!entity || !descriptionOf(entity)) return;
    OVClassDescription* registered = OVClassDescription::class_()->classDescriptionForClass(cls);
    if (registered) {
      // Only a parent's description gives way to the sub-entity's.
      Class entityDescriptions = KSClassFromString(str<"OVEntityClassDescription">());
      if (!entityDescriptions || !registered->isKindOfClass(entityDescriptions)) return;
      OVEntity* described = ks::send<OVEntity*>(registered, sel<"entity">());
      if (!entity->isSubEntityOf(described)) return;
    }
  }
  OVClassDescription::class_()->registerClassDescription_forClass(descriptionOf(entity), cls);
}

// ---- Prototypes.

void addAttributes(OVModel* self, SEL, KSArray* attributes) {
  for (uint32_t i = 0; i < attributes->count(); i++) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    self->_prototypesByName->setObject_forKey(attribute, attribute->name());
  }
}

// The adaptor is reached by name: the database layer may not be loaded, and
// an adaptor that cannot be made leaves its prototypes out.
KSArray* adaptorPrototypes(OVModel* self) {
  Class adaptor = KSClassFromString(str<"OVAdaptor">());
  if (!adaptor) return nullptr;
  // A raise needs a handler frame to be caught: a bare catch is never reached.
  KSArray* attributes = nullptr;
  KS_DURING
    id made = ks::send<id>(ks::classAsObject(adaptor), sel<"adaptorWithModel:">(), self);
    attributes = ks::send<KSArray*>(made, sel<"prototypeAttributes">());
  KS_HANDLER
    attributes = nullptr;
  KS_ENDHANDLER
  return attributes;
}

void createPrototypeCache(OVModel* self, SEL) {
  ov::HeldLazyLoadingLock held;
  KSMutableDictionary* old = self->_prototypesByName;
  self->_prototypesByName = KSMutableDictionary::class_()->alloc()->init();
  old->release();
  KSArray* fromAdaptor = adaptorPrototypes(self);
  if (fromAdaptor) self->addAttributesToPrototypesCache(fromAdaptor);
  OVModelGroup* group = self->_group;
  if (!group) return;
  KSArray* hidden = group->entityNamed(str<"OVPrototypesToHide">())->attributes();
  for (uint32_t i = 0; i < hidden->count(); i++)
    self->_prototypesByName->removeObjectForKey(ks::as<OVAttribute>(hidden->objectAtIndex(i))->name());
  KSString* generic = KSString::class_()->stringWithFormat(OVPrototypesEntityNameFormat, str<"">());
  self->addAttributesToPrototypesCache(group->entityNamed(generic)->attributes());
  if (self->_adaptorName) {
    KSString* own = KSString::class_()->stringWithFormat(OVPrototypesEntityNameFormat, self->_adaptorName);
    self->addAttributesToPrototypesCache(group->entityNamed(own)->attributes());
  }
}

KSMutableDictionary* prototypes(OVModel* self) {
  ov::HeldLazyLoadingLock held;
  if (!self->_prototypesByName) self->createPrototypeCache();
  return self->_prototypesByName;
}

id prototypeAttributeNamed(OVModel* self, SEL, KSString* name) { return prototypes(self)->objectForKey(name); }

KSArray* availablePrototypeAttributeNames(OVModel* self, SEL) {
  return prototypes(self)->allKeys()->sortedArrayUsingSelector(sel<"compare:">());
}

void resetPrototypeCache(OVModel* self, SEL) {
  ov::HeldLazyLoadingLock held;
  self->_prototypesByName->release();
  self->_prototypesByName = nullptr;
}

}  // namespace

KS_REGISTER_CATEGORY(OVModel, ClassDescriptions,
                     {
                         ks::method<classDescriptionNeeded>("_classDescriptionNeeded:"),
                         ks::method<addAttributes>("addAttributesToPrototypesCache:"),
                         ks::method<createPrototypeCache>("createPrototypeCache"),
                         ks::method<prototypeAttributeNamed>("prototypeAttributeNamed:"),
                         ks::method<availablePrototypeAttributeNames>("availablePrototypeAttributeNames"),
                         ks::method<resetPrototypeCache>("_resetPrototypeCache"),
                     });
