// The attribute's shared helpers. The prototype key list is made once, on
// first use, and is immortal; everything else reads the attribute's fields.
#include "ovaccess/model/_OVAttributeSupport.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVExpressionArray.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace ov {

KSArray* attributePrototypeKeys() {
  static KSArray* keys = [] {
    id names[OVAttributePrototypeKeyCount] = {
        ks::str<"externalType">(),
        ks::str<"columnName">(),
        ks::str<"readOnly">(),
        ks::str<"valueClassName">(),
        ks::str<"valueType">(),
        ks::str<"width">(),
        ks::str<"precision">(),
        ks::str<"scale">(),
        ks::str<"writeFormat">(),
        ks::str<"readFormat">(),
        ks::str<"userInfo">(),
        ks::str<"serverTimeZone">(),
        ks::str<"valueFactoryMethodName">(),
        ks::str<"adaptorValueConversionMethodName">(),
        ks::str<"factoryMethodArgumentType">(),
        ks::str<"allowsNull">(),
        ks::str<"parameterDirection">(),
        ks::str<"_internalInfo">(),
    };
    return KSArray::class_()->alloc()->initWithObjects_count(names, OVAttributePrototypeKeyCount);
  }();
  return keys;
}

OVModel* ownerModel(OVAttribute* self) {
  id owner = self->_parent;
  return owner ? ks::send<OVModel*>(owner, ks::sel<"model">()) : nullptr;
}

OVAttribute* lookedUpPrototype(OVAttribute* self) {
  if (!self->_prototype && self->_prototypeName) {
    OVModel* model = ownerModel(self);
    self->_prototype = model ? model->prototypeAttributeNamed(self->_prototypeName) : nullptr;
  }
  return self->_prototype;
}

void markOwnerEdited(OVAttribute* self) {
  id owner = self->_parent;
  if (!owner) return;
  if (self->_flags.isParentAnOVEntity) {
    ks::as<OVEntity>(owner)->_setIsEdited();
    return;
  }
  ks::as<OVStoredProcedure>(owner)->_setIsEdited();
}

bool isFlattenedDefinition(id definitionArray) {
  if (!definitionArray) return false;
  KSArray* parts = ks::as<KSArray>(definitionArray);
  uint32_t n = parts->count();
  if (n < 2) return false;
  for (uint32_t i = 0; i + 1 < n; ++i)
    if (!ks::rootFace(parts->objectAtIndex(i))->isKindOfClass(OVRelationship::class_())) return false;
  return ks::rootFace(parts->objectAtIndex(n - 1))->isKindOfClass(OVAttribute::class_());
}

void dropKeyMap(OVAttribute* self) {
  KSDictionary* old;
  {
    HeldLazyLoadingLock hold;
    old = __atomic_exchange_n(&self->_sourceToDestinationKeyMap, nullptr, __ATOMIC_ACQ_REL);
  }
  if (old) old->release();
}

void replaceDefinition(OVAttribute* self, OVExpressionArray* owned) {
  if (owned != self->_definitionArray) replaceOwned(self->_definitionArray, owned);
  dropKeyMap(self);
}

bool sameString(KSString* a, KSString* b) { return a == b || (a && b && a->isEqualToString(b)); }

KSString* copyUnlessEmpty(KSString* text) {
  return text && text->length() ? ks::as<KSString>(text->copy()) : nullptr;
}

KSDictionary* copyUnlessEmpty(KSDictionary* info) {
  return info && info->count() ? ks::as<KSDictionary>(info->copy()) : nullptr;
}

}  // namespace ov
