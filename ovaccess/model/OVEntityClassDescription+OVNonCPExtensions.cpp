// The category OVNonCPExtensions of OVEntityClassDescription: the names of
// every attribute and relationship of the entity, class properties or not,
// for the layers that move whole rows rather than objects' properties.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using Self = OVEntityClassDescription;

KSArray* allAttributeKeys(Self* self, SEL) {
  KSArray* attributes = self->_entity->attributes();
  uint32_t count = attributes ? attributes->count() : 0;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) names->addObject(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
  return names;
}

// Relationships of one kind, from the last to the first.
KSArray* relationshipNames(Self* self, bool toMany) {
  KSArray* relationships = self->_entity->relationships();
  uint32_t count = relationships ? relationships->count() : 0;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = count; i-- > 0;) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (bool(relationship->isToMany()) == toMany) names->addObject(relationship->name());
  }
  return names;
}

KSArray* allToOneKeys(Self* self, SEL) { return relationshipNames(self, false); }
KSArray* allToManyKeys(Self* self, SEL) { return relationshipNames(self, true); }

}  // namespace

KS_REGISTER_CATEGORY(OVEntityClassDescription, OVNonCPExtensions,
                     {
                         ks::method<allAttributeKeys>("allAttributeKeys"),
                         ks::method<allToOneKeys>("allToOneRelationshipKeys"),
                         ks::method<allToManyKeys>("allToManyRelationshipKeys"),
                     });
