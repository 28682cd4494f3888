#include "class_description_fixtures.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/text/KSString.h"

KSString* key(const char* text) { return ks::stringFromText(text); }

KSArray* keys(std::initializer_list<const char*> texts) {
  KSMutableArray* array = KSMutableArray::class_()->array();
  for (const char* t : texts) array->addObject(key(t));
  return array;
}

namespace {

using ks::sel;

KSString* entityName(TestDescription* self, SEL) { return self->_entity; }
KSArray* attributeKeys(TestDescription* self, SEL) { return self->_attributes; }
KSArray* toOneKeys(TestDescription* self, SEL) { return self->_toOne; }
KSArray* toManyKeys(TestDescription* self, SEL) { return self->_toMany; }
KSString* inverseFor(TestDescription* self, SEL, KSString* k) {
  return ks::as<KSString>(self->_inverses->objectForKey(k));
}
uint32_t ruleFor(TestDescription* self, SEL, KSString* k) {
  return ks::as<KSNumber>(self->_rules->objectForKey(k))->unsignedIntValue();
}
OVClassDescription* destinationFor(TestDescription* self, SEL, KSString* k) {
  return ks::as<OVClassDescription>(self->_destinations->objectForKey(k));
}
void descriptionDealloc(TestDescription* self, SEL _cmd) {
  for (id owned : {static_cast<id>(self->_entity), static_cast<id>(self->_attributes), static_cast<id>(self->_toOne),
                   static_cast<id>(self->_toMany), static_cast<id>(self->_inverses), static_cast<id>(self->_rules),
                   static_cast<id>(self->_destinations)})
    KSRelease(owned);
  ks::sendSuper<void>(&TestDescription::_obrt_class, self, _cmd);
}

// The record's side of relationships, as every persistent object answers them.
KSArray* recordAttributeKeys(TestRecord* self, SEL) { return self->classDescription()->attributeKeys(); }
KSArray* recordToOneKeys(TestRecord* self, SEL) { return self->classDescription()->toOneRelationshipKeys(); }
KSArray* recordToManyKeys(TestRecord* self, SEL) { return self->classDescription()->toManyRelationshipKeys(); }
KSString* recordInverse(TestRecord* self, SEL, KSString* k) {
  return self->classDescription()->inverseForRelationshipKey(k);
}
uint32_t recordRule(TestRecord* self, SEL, KSString* k) {
  return self->classDescription()->deleteRuleForRelationshipKey(k);
}
BOOL isToManyKey(TestRecord* self, SEL, KSString* k) {
  return self->classDescription()->toManyRelationshipKeys()->containsObject(k);
}
void removeFromProperty(TestRecord* self, SEL, id object, KSString* k) {
  KSMutableArray* now = ks::as<KSArray>(self->storedValueForKey(k))->mutableCopy();
  now->removeObjectIdenticalTo(object);
  self->takeStoredValue_forKey(now, k);
  KSRelease(now);
}
void removeFromBothSides(TestRecord* self, SEL, id object, KSString* k) {
  ks::send<void>(self, sel<"removeObject:fromPropertyWithKey:">(), object, k);
  KSString* inverse = self->classDescription()->inverseForRelationshipKey(k);
  if (!inverse) return;
  if (ks::send<BOOL>(object, sel<"isToManyKey:">(), inverse))
    ks::send<void>(object, sel<"removeObject:fromPropertyWithKey:">(), self, inverse);
  else
    ks::rootFace(object)->takeStoredValue_forKey(nil, inverse);
}
void propagateDelete(TestRecord* self, SEL, id context) {
  self->classDescription()->propagateDeleteForObject_editingContext(self, context);
}
void willChange(TestRecord* self, SEL) { self->_willChanges++; }

void deleteObject(FakeContext* self, SEL, id object) { self->_deleted->addObject(object); }
void contextDealloc(FakeContext* self, SEL _cmd) {
  KSRelease(self->_deleted);
  ks::sendSuper<void>(&FakeContext::_obrt_class, self, _cmd);
}

}  // namespace

TestDescription* makeDescription(const char* entity, std::initializer_list<const char*> attributes,
                                 std::initializer_list<const char*> toOne, std::initializer_list<const char*> toMany) {
  TestDescription* d = TestDescription::class_()->alloc()->init();
  d->_entity = entity ? KSRetain(key(entity)) : nullptr;
  d->_attributes = KSRetain(keys(attributes));
  d->_toOne = KSRetain(keys(toOne));
  d->_toMany = KSRetain(keys(toMany));
  d->_inverses = KSMutableDictionary::class_()->alloc()->init();
  d->_rules = KSMutableDictionary::class_()->alloc()->init();
  d->_destinations = KSMutableDictionary::class_()->alloc()->init();
  return d->autorelease();
}

void setInverse(TestDescription* d, const char* k, const char* inverse) {
  d->_inverses->setObject_forKey(key(inverse), key(k));
}
void setRule(TestDescription* d, const char* k, uint32_t rule) {
  d->_rules->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(rule), key(k));
}
void setDestination(TestDescription* d, const char* k, OVClassDescription* destination) {
  d->_destinations->setObject_forKey(destination, key(k));
}

TestRecord* makeRecord(OVClassDescription* description) {
  return TestRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil)
      ->autorelease();
}

FakeContext* makeContext() {
  FakeContext* c = FakeContext::class_()->alloc()->init();
  c->_deleted = KSMutableArray::class_()->alloc()->init();
  return c->autorelease();
}

KS_CLASS_DEFINITION(TestDescription, OVClassDescription);
KS_REGISTER_CLASS(TestDescription,
                  {ks::method<entityName>("entityName"), ks::method<attributeKeys>("attributeKeys"),
                   ks::method<toOneKeys>("toOneRelationshipKeys"), ks::method<toManyKeys>("toManyRelationshipKeys"),
                   ks::method<inverseFor>("inverseForRelationshipKey:"),
                   ks::method<ruleFor>("deleteRuleForRelationshipKey:"),
                   ks::method<destinationFor>("classDescriptionForDestinationKey:"),
                   ks::method<descriptionDealloc>("dealloc")});
KS_CLASS_DEFINITION(TestRecord, OVGenericRecord);
KS_REGISTER_CLASS(TestRecord,
                  {ks::method<recordAttributeKeys>("attributeKeys"), ks::method<recordToOneKeys>("toOneRelationshipKeys"),
                   ks::method<recordToManyKeys>("toManyRelationshipKeys"),
                   ks::method<recordInverse>("inverseForRelationshipKey:"),
                   ks::method<recordRule>("deleteRuleForRelationshipKey:"), ks::method<isToManyKey>("isToManyKey:"),
                   ks::method<removeFromProperty>("removeObject:fromPropertyWithKey:"),
                   ks::method<removeFromBothSides>("removeObject:fromBothSidesOfRelationshipWithKey:"),
                   ks::method<propagateDelete>("propagateDeleteWithEditingContext:"),
                   ks::method<willChange>("willChange")});
KS_CLASS_DEFINITION(FakeContext, KSObject);
KS_REGISTER_CLASS(FakeContext, {ks::method<deleteObject>("deleteObject:"), ks::method<contextDealloc>("dealloc")});
