// OVEntityClassDescription: the control layer's questions about a class of
// persistent objects, answered from the described entity. The entity is not
// retained (it owns the description and outlives it); the reference count
// beyond the first lives in _extraRefCount under _OVGlobalRetainLock.
#include "ovaccess/model/OVEntityClassDescription.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSLanguageContext.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSDateFormatter.h"
#include "keelson/text/KSNumberFormatter.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;
using ks::str;
using Self = OVEntityClassDescription;

void initialize(Class self, SEL) {
  if (self == Self::class_()) _OVInitGlobalRetainLock();
}

id initWithEntity(Self* self, SEL, OVEntity* entity) {
  self = ks::sendSuper<Self*>(&Self::_obrt_class, self, sel<"init">());
  if (self) self->_entity = entity;
  return self;
}

id retain(Self* self, SEL) {
  ov::retainInternally(self, &self->_extraRefCount);
  return self;
}

void release(Self* self, SEL) {
  if (ov::releaseInternally(self, &self->_extraRefCount)) self->dealloc();
}

uint32_t retainCount(Self* self, SEL) { return ov::internalRetainCount(&self->_extraRefCount); }

OVEntity* entity(Self* self, SEL) { return self->_entity; }
KSString* entityName(Self* self, SEL) { return self->_entity->name(); }
id noSuperClassDescription(Self*, SEL) { return nil; }

id createInstance(Self* self, SEL, id editingContext, id globalID, KSZone* zone) {
  Class cls = ks::send<Class>(self->_entity, sel<"classForObjectWithGlobalID:">(), globalID);
  KSObject* made = ks::asClass<KSObject>(cls)->allocWithZone(zone);
  return ks::rootFace(made->initWithEditingContext_classDescription_globalID(editingContext, self, globalID))
      ->autorelease();
}

KSArray* attributeKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyAttributeNames">());
}
KSArray* toOneKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyToOneRelationshipNames">());
}
KSArray* toManyKeys(Self* self, SEL) {
  return ks::send<KSArray*>(self->_entity, sel<"classPropertyToManyRelationshipNames">());
}
KSArray* allPropertyKeys(Self* self, SEL) { return ks::send<KSArray*>(self->_entity, sel<"_propertyNames">()); }

bool isClassProperty(OVEntity* entity, id property) {
  KSArray* properties = entity->classProperties();
  return properties && properties->indexOfObjectIdenticalTo(property) != KSNotFound;
}

// The relationship highest up the inheritance chain under that name, as
// long as every entity on the way has it as a class property.
KSString* inverseForRelationshipKey(Self* self, SEL, KSString* key) {
  OVRelationship* found = nullptr;
  for (OVEntity* entity = self->_entity; entity; entity = entity->parentEntity()) {
    OVRelationship* relationship = entity->relationshipNamed(key);
    if (!relationship || !isClassProperty(entity, relationship)) break;
    found = relationship;
  }
  if (!found) return nil;
  OVRelationship* inverse = found->inverseRelationship();
  if (!inverse || !isClassProperty(inverse->entity(), inverse)) return nil;
  return inverse->name();
}

uint32_t deleteRuleForRelationshipKey(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? static_cast<uint32_t>(relationship->deleteRule()) : OVDeleteRuleNullify;
}

BOOL ownsDestinationObjects(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? relationship->ownsDestination() : NO;
}

OVClassDescription* classDescriptionForDestinationKey(Self* self, SEL, KSString* key) {
  OVRelationship* relationship = self->_entity->relationshipNamed(key);
  return relationship ? relationship->destinationEntity()->classDescriptionForInstances() : nullptr;
}

KSException* validateValueForKey(Self* self, SEL, id* value, KSString* key) {
  if (OVAttribute* attribute = self->_entity->attributeNamed(key)) return attribute->validateValue(value);
  if (OVRelationship* relationship = self->_entity->relationshipNamed(key)) return relationship->validateValue(value);
  return nil;
}

id validObjectForSave(Self*, SEL, id) { return nil; }

KSException* validateObjectForDelete(Self* self, SEL, id object) { return self->_entity->validateObjectForDelete(object); }

// An object whose primary key goes on to a dependent row gets that row's
// object as soon as it is inserted.
void awakeFromInsertion(Self* self, SEL, id object, id editingContext) {
  ks::sendSuper<void>(&Self::_obrt_class, self, sel<"awakeObject:fromInsertionInEditingContext:">(), object,
                      editingContext);
  KSArray* relationships = self->_entity->relationships();
  KSObject* target = ks::rootFace(object);
  auto* context = ks::as<OVEditingContext>(editingContext);
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (relationship->isToMany() || !relationship->propagatesPrimaryKey()) continue;
    if (!isClassProperty(self->_entity, relationship)) continue;
    KSString* key = relationship->name();
    if (target->valueForKey(key)) continue;
    OVClassDescription* destination = relationship->destinationEntity()->classDescriptionForInstances();
    id dependent = destination->createInstanceWithEditingContext_globalID_zone(editingContext, nil, context->zone());
    target->addObject_toBothSidesOfRelationshipWithKey(dependent, key);
    context->insertObject(dependent);
  }
}

KSNumberFormatter* newNumberFormatter(KSString* positive, KSString* negative) {
  KSNumberFormatter* formatter = KSNumberFormatter::class_()->alloc()->init()->autorelease();
  formatter->setAttributedStringForZero(nullptr);
  formatter->setPositiveFormat(positive);
  formatter->setNegativeFormat(negative);
  formatter->setLocalizesFormat(YES);
  return formatter;
}

id defaultFormatterForKey(Self* self, SEL, KSString* key) {
  OVAttribute* attribute = self->_entity->attributeNamed(key);
  KSString* className = attribute ? attribute->valueClassName() : nullptr;
  if (!className) return nil;
  KSUserDefaults* defaults = KSUserDefaults::class_()->standardUserDefaults();
  if (className->isEqualToString(str<"KSNumber">())) return newNumberFormatter(str<"0">(), str<"-0">());
  if (className->isEqualToString(str<"KSDecimalNumber">())) {
    KSString* symbol = defaults->stringForKey(KSCurrencySymbol);
    if (!symbol) symbol = str<"">();
    KSString* zeros = str<"0">()->stringByAppendingString(str<"0">());
    return newNumberFormatter(KSString::class_()->stringWithFormat(str<"%@#,###.%@">(), symbol, zeros),
                              KSString::class_()->stringWithFormat(str<"%@-#,###.%@">(), symbol, zeros));
  }
  if (className->isEqualToString(str<"KSCalendarDate">())) {
    return KSDateFormatter::class_()
        ->alloc()
        ->initWithDateFormat_allowNaturalLanguage(defaults->stringForKey(KSDateFormatString), YES)
        ->autorelease();
  }
  return nil;
}

}  // namespace

KS_CLASS_DEFINITION(OVEntityClassDescription, OVClassDescription);
KS_REGISTER_CLASS(OVEntityClassDescription,
                  {
                      ks::method<initWithEntity>("initWithEntity:"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<entity>("entity"),
                      ks::method<entityName>("entityName"),
                      ks::method<noSuperClassDescription>("superClassDescription"),
                      ks::method<createInstance>("createInstanceWithEditingContext:globalID:zone:"),
                      ks::method<attributeKeys>("attributeKeys"),
                      ks::method<toOneKeys>("toOneRelationshipKeys"),
                      ks::method<toManyKeys>("toManyRelationshipKeys"),
                      ks::method<allPropertyKeys>("allPropertyKeys"),
                      ks::method<inverseForRelationshipKey>("inverseForRelationshipKey:"),
                      ks::method<deleteRuleForRelationshipKey>("deleteRuleForRelationshipKey:"),
                      ks::method<ownsDestinationObjects>("ownsDestinationObjectsForRelationshipKey:"),
                      ks::method<classDescriptionForDestinationKey>("classDescriptionForDestinationKey:"),
                      ks::method<validateValueForKey>("validateValue:forKey:"),
                      ks::method<validObjectForSave>("validateObjectForSave:"),
                      ks::method<validateObjectForDelete>("validateObjectForDelete:"),
                      ks::method<awakeFromInsertion>("awakeObject:fromInsertionInEditingContext:"),
                      ks::method<defaultFormatterForKey>("defaultFormatterForKey:"),
                  },
                  {ks::method<initialize>("initialize")});
