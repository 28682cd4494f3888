// How an entity's class description, an attribute and a relationship are
// written for the desktop client. A class description keeps its reference
// number for the session, so it crosses the wire in full once. Its body:
// the entity name, the client class name (nil for the generic record), then
// the client attributes, to-one and to-many relationships, each list a
// 4-byte count and the objects. Attribute: name, value class (KSData when
// its value class name names no class), width, allows-null byte.
// Relationship: name, delete rule, owns-destination and propagates-key
// bytes, destination entity name, inverse name (nil when none).
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVRelationship.h"

namespace {

using ks::sel;

BOOL recordsReferences(Class, SEL) { return YES; }

// The properties named by keys, in key order, that the entity's client
// properties also name, each found with the given look-up.
KSArray* classPropertiesUsing(OVEntityClassDescription* self, SEL, SEL keySelector, SEL propertySelector,
                              KSArray* classPropertyNames) {
  KSArray* keys = ks::send<KSArray*>(self, keySelector);
  KSMutableArray* properties = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    id key = keys->objectAtIndex(i);
    if (!classPropertyNames || !classPropertyNames->containsObject(key)) continue;
    if (id property = ks::send<id>(self->entity(), propertySelector, key)) properties->addObject(property);
  }
  return properties;
}

KSArray* classAttributes(OVEntityClassDescription* self, SEL, KSArray* names) {
  return ks::send<KSArray*>(self, sel<"_classPropertiesUsingKeySelector:propertySelector:classPropertyNames:">(),
                            sel<"clientAttributeKeys">(), sel<"attributeNamed:">(), names);
}
KSArray* classToOnes(OVEntityClassDescription* self, SEL, KSArray* names) {
  return ks::send<KSArray*>(self, sel<"_classPropertiesUsingKeySelector:propertySelector:classPropertyNames:">(),
                            sel<"clientToOneRelationshipKeys">(), sel<"relationshipNamed:">(), names);
}
KSArray* classToManys(OVEntityClassDescription* self, SEL, KSArray* names) {
  return ks::send<KSArray*>(self, sel<"_classPropertiesUsingKeySelector:propertySelector:classPropertyNames:">(),
                            sel<"clientToManyRelationshipKeys">(), sel<"relationshipNamed:">(), names);
}

void encodeProperties(OVEntityClassDescription*, SEL, KSArray* properties, KSCoder* coder) {
  int32_t count = int32_t(properties ? properties->count() : 0);
  coder->encodeValueOfObrtType_at("i", &count);
  for (int32_t i = 0; i < count; i++) coder->encodeObject(properties->objectAtIndex(uint32_t(i)));
}

void encodeDescription(OVEntityClassDescription* self, SEL, KSCoder* coder) {
  OVEntity* entity = self->entity();
  KSString* clientName = ks::send<KSString*>(entity, sel<"clientClassName">());
  if (clientName && clientName->isEqualToString(ks::str<"OVGenericRecord">())) clientName = nil;
  KSArray* names = ks::send<KSArray*>(entity, sel<"clientClassPropertyNames">());
  coder->encodeObject(entity->name());
  coder->encodeObject(clientName);
  SEL encode = sel<"_encodeProperties:withCoder:">();
  ks::send<void>(self, encode, ks::send<KSArray*>(self, sel<"_classAttributesUsingNames:">(), names), coder);
  ks::send<void>(self, encode, ks::send<KSArray*>(self, sel<"_classToOneRelationshipsUsingNames:">(), names), coder);
  ks::send<void>(self, encode, ks::send<KSArray*>(self, sel<"_classToManyRelationshipsUsingNames:">(), names), coder);
}

void encodeAttribute(OVAttribute* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->name());
  KSString* className = self->valueClassName();
  Class valueClass = className ? KSClassFromString(className) : nil;
  if (!valueClass) valueClass = KSData::class_();
  coder->encodeValueOfObrtType_at("#", &valueClass);
  int32_t width = int32_t(self->width());
  coder->encodeValueOfObrtType_at("i", &width);
  char allowsNull = self->allowsNull() ? 1 : 0;
  coder->encodeValueOfObrtType_at("c", &allowsNull);
}

void encodeRelationship(OVRelationship* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->name());
  int32_t rule = int32_t(self->deleteRule());
  coder->encodeValueOfObrtType_at("i", &rule);
  char owns = self->ownsDestination() ? 1 : 0;
  coder->encodeValueOfObrtType_at("c", &owns);
  char propagates = self->propagatesPrimaryKey() ? 1 : 0;
  coder->encodeValueOfObrtType_at("c", &propagates);
  OVEntity* destination = self->destinationEntity();
  coder->encodeObject(destination ? destination->name() : nil);
  OVRelationship* inverse = self->inverseRelationship();
  coder->encodeObject(inverse && inverse != self ? inverse->name() : nil);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntityClassDescription, OVCoding,
                     {ks::method<encodeDescription>("encodeWithCoder:"),
                      ks::method<encodeProperties>("_encodeProperties:withCoder:"),
                      ks::method<classAttributes>("_classAttributesUsingNames:"),
                      ks::method<classToOnes>("_classToOneRelationshipsUsingNames:"),
                      ks::method<classToManys>("_classToManyRelationshipsUsingNames:"),
                      ks::method<classPropertiesUsing>(
                          "_classPropertiesUsingKeySelector:propertySelector:classPropertyNames:")},
                     {ks::method<recordsReferences>("shouldRecordCodingReferences")});
KS_REGISTER_CATEGORY(OVAttribute, OVCoding, {ks::method<encodeAttribute>("encodeWithCoder:")});
KS_REGISTER_CATEGORY(OVRelationship, OVCoding, {ks::method<encodeRelationship>("encodeWithCoder:")});
