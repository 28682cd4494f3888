// Derived and flattened attributes: the readers of a flattened attribute's
// path and target. A flattened attribute's definition is relationships
// followed by the target attribute; every reader answers nil or NO for any
// other attribute.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVAttributeSupport.h"

namespace ov {

OVExpressionArray* retainedDefinitionArray(id parsed, KSZone*) {
  if (!parsed || !ks::rootFace(parsed)->isKindOfClass(KSArray::class_())) return nullptr;
  return reinterpret_cast<OVExpressionArray*>(ks::rootFace(parsed)->retain());
}

}  // namespace ov

namespace {

using ks::sel;

KSArray* flattenedParts(OVAttribute* self) {
  return ov::isFlattenedDefinition(ov::definitionObject(self)) ? ks::as<KSArray>(ov::definitionObject(self)) : nullptr;
}

KSString* relationshipPath(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  if (!parts) return nullptr;
  uint32_t n = parts->count() - 1;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) names->addObject(ks::as<OVRelationship>(parts->objectAtIndex(i))->name());
  return names->componentsJoinedByString(ks::str<".">());
}

BOOL isMultiHop(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts && parts->count() > 2 ? YES : NO;
}

OVRelationship* firstRelationship(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts ? ks::as<OVRelationship>(parts->objectAtIndex(0)) : nullptr;
}

OVAttribute* targetAttribute(OVAttribute* self, SEL) {
  KSArray* parts = flattenedParts(self);
  return parts ? ks::as<OVAttribute>(parts->lastObject()) : nullptr;
}

OVEntity* targetEntity(OVAttribute* self, SEL) { return self->targetAttribute()->entity(); }

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, Definitions,
                     {
                         ks::method<relationshipPath>("relationshipPath"),
                         ks::method<isMultiHop>("isMultiHop"),
                         ks::method<firstRelationship>("firstRelationship"),
                         ks::method<targetAttribute>("targetAttribute"),
                         ks::method<targetEntity>("targetEntity"),
                     });
