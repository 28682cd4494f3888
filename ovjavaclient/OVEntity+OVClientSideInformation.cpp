// What the desktop client sees of an entity: its client class name (from
// the model's internal information "_javaClientClassName", else the
// entity's class name) and its client properties (the internal
// information's "_clientClassPropertyNames", else the class properties).
// Names in that list match property names by equal text. A class
// description answers no client keys unless it is an entity's; those three
// key lists fix the order of the values in every proxy.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVClassDescription.h"

namespace {

using ks::sel;

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

KSString* clientClassName(OVEntity* self, SEL) {
  KSDictionary* info = self->_internalInfo_();
  id name = info ? info->objectForKey(ks::str<"_javaClientClassName">()) : nil;
  if (isKind(name, KSString::class_())) return static_cast<KSString*>(name);
  return self->className();
}

KSString* clientName(OVEntity* self) { return ks::send<KSString*>(self, sel<"clientClassName">()); }

KSString* referenceClientClassName(OVEntity* self, SEL) {
  KSString* name = clientName(self);
  return name && name->length() ? name : ks::str<"OVOrventObject">();
}

KSString* clientClassNameWithoutPackage(OVEntity* self, SEL) {
  KSString* name = clientName(self);
  return name ? static_cast<KSString*>(name->componentsSeparatedByString(ks::str<".">())->lastObject()) : nil;
}

KSArray* clientClassPackage(OVEntity* self, SEL) {
  KSString* name = clientName(self);
  KSArray* parts = name ? name->componentsSeparatedByString(ks::str<".">()) : nil;
  if (!parts || parts->count() < 2) return KSArray::class_()->array();
  KSString* package =
      parts->subarrayWithRange(KSRange{0, parts->count() - 1})->componentsJoinedByString(ks::str<".">());
  return KSArray::class_()->arrayWithObject(package);
}

// The listed names, or nil when the entity lists none.
KSArray* listedNames(OVEntity* self) {
  KSDictionary* info = self->_internalInfo_();
  id names = info ? info->objectForKey(ks::str<"_clientClassPropertyNames">()) : nil;
  return isKind(names, KSArray::class_()) ? static_cast<KSArray*>(names) : nil;
}

void addListed(KSMutableArray* into, KSArray* properties, KSArray* names) {
  for (uint32_t i = 0, n = properties ? properties->count() : 0; i < n; i++) {
    id property = properties->objectAtIndex(i);
    if (names->containsObject(ks::send<KSString*>(property, sel<"name">()))) into->addObject(property);
  }
}

KSArray* clientClassProperties(OVEntity* self, SEL) {
  KSArray* names = listedNames(self);
  if (!names) {
    KSArray* properties = self->classProperties();
    return properties ? properties : KSArray::class_()->array();
  }
  KSMutableArray* properties = KSMutableArray::class_()->array();
  addListed(properties, self->attributes(), names);
  addListed(properties, self->relationships(), names);
  return properties;
}

enum class Kind { any, attribute, toOne, toMany };

KSArray* namesOf(OVEntity* self, Kind kind) {
  KSArray* properties = ks::send<KSArray*>(self, sel<"clientClassProperties">());
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = properties->count(); i < n; i++) {
    id property = properties->objectAtIndex(i);
    bool isAttribute = isKind(property, OVAttribute::class_());
    bool toMany = !isAttribute && static_cast<OVRelationship*>(property)->isToMany();
    bool wanted = kind == Kind::any || (kind == Kind::attribute && isAttribute) ||
                  (kind == Kind::toOne && !isAttribute && !toMany) || (kind == Kind::toMany && toMany);
    if (wanted) names->addObject(ks::send<KSString*>(property, sel<"name">()));
  }
  return names;
}

KSArray* clientClassPropertyNames(OVEntity* self, SEL) { return namesOf(self, Kind::any); }
KSArray* clientAttributeNames(OVEntity* self, SEL) { return namesOf(self, Kind::attribute); }
KSArray* clientToOneNames(OVEntity* self, SEL) { return namesOf(self, Kind::toOne); }
KSArray* clientToManyNames(OVEntity* self, SEL) { return namesOf(self, Kind::toMany); }

KSArray* noKeys(OVClassDescription*, SEL) { return nil; }

KSArray* entityAttributeKeys(OVEntityClassDescription* self, SEL) {
  return ks::send<KSArray*>(self->entity(), sel<"clientClassPropertyAttributeNames">());
}
KSArray* entityToOneKeys(OVEntityClassDescription* self, SEL) {
  return ks::send<KSArray*>(self->entity(), sel<"clientClassPropertyToOneRelationshipNames">());
}
KSArray* entityToManyKeys(OVEntityClassDescription* self, SEL) {
  return ks::send<KSArray*>(self->entity(), sel<"clientClassPropertyToManyRelationshipNames">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, OVClientSideInformation,
                     {ks::method<clientClassName>("clientClassName"),
                      ks::method<referenceClientClassName>("referenceClientClassName"),
                      ks::method<clientClassNameWithoutPackage>("clientClassNameWithoutPackage"),
                      ks::method<clientClassPackage>("clientClassPackage"),
                      ks::method<clientClassProperties>("clientClassProperties"),
                      ks::method<clientClassPropertyNames>("clientClassPropertyNames"),
                      ks::method<clientAttributeNames>("clientClassPropertyAttributeNames"),
                      ks::method<clientToOneNames>("clientClassPropertyToOneRelationshipNames"),
                      ks::method<clientToManyNames>("clientClassPropertyToManyRelationshipNames")});

KS_REGISTER_CATEGORY(OVClassDescription, OVClientSideInformation,
                     {ks::method<noKeys>("clientAttributeKeys"), ks::method<noKeys>("clientToOneRelationshipKeys"),
                      ks::method<noKeys>("clientToManyRelationshipKeys")});

KS_REGISTER_CATEGORY(OVEntityClassDescription, OVClientSideInformation,
                     {ks::method<entityAttributeKeys>("clientAttributeKeys"),
                      ks::method<entityToOneKeys>("clientToOneRelationshipKeys"),
                      ks::method<entityToManyKeys>("clientToManyRelationshipKeys")});
