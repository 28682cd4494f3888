// The relationship shell: its name, its entity (not retained) and the
// property list it was read from, written back with the current name. Until
// joins exist it answers as a to-one relationship without joins: no
// destination, not flattened, not the parent relationship, referring to nothing.
#include "ovaccess/model/OVRelationship.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVPropertyListShell.h"

namespace {

using ks::sel;

id initWithPropertyList(OVRelationship* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVRelationship*>(self, sel<"init">());
  if (!self) return self;
  ov::shellReadPropertyList(plist, &self->_propertyList, &self->_name);
  self->_entity = owner ? ks::as<OVEntity>(owner) : nullptr;
  return self;
}

void awakeWithPropertyList(OVRelationship*, SEL, KSDictionary*) {}

void encodeIntoPropertyList(OVRelationship* self, SEL, KSMutableDictionary* plist) {
  ov::shellEncodePropertyList(self->_propertyList, self->_name, plist);
}

void dealloc(OVRelationship* self, SEL) {
  if (self->_name) self->_name->release();
  if (self->_propertyList) self->_propertyList->release();
  ks::sendSuper<void>(&OVRelationship::_obrt_class, self, sel<"dealloc">());
}

KSString* name(OVRelationship* self, SEL) { return self->_name; }
void setName(OVRelationship* self, SEL, KSString* name) {
  self->willChange();
  ov::shellSetName(&self->_name, name);
}
OVEntity* entity(OVRelationship* self, SEL) { return self->_entity; }
void setEntity(OVRelationship* self, SEL, OVEntity* entity) { self->_entity = entity; }
id none(OVRelationship*, SEL) { return nullptr; }
BOOL no(OVRelationship*, SEL) { return NO; }
BOOL noFor(OVRelationship*, SEL, id) { return NO; }
KSString* description(OVRelationship* self, SEL) {
  return self->_name ? self->_name : ks::str<"<unnamed relationship>">();
}

}  // namespace

KS_CLASS_DEFINITION(OVRelationship, KSObject);
KS_REGISTER_CLASS(OVRelationship,
                  {
                      ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                      ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                      ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<setName>("setName:"),
                      ks::method<entity>("entity"),
                      ks::method<setEntity>("setEntity:"),
                      ks::method<none>("destinationEntity"),
                      ks::method<none>("joins"),
                      ks::method<no>("isToMany"),
                      ks::method<no>("isFlattened"),
                      ks::method<no>("isParentRelationship"),
                      ks::method<noFor>("referencesProperty:"),
                      ks::method<description>("description"),
                  },
                  {});
