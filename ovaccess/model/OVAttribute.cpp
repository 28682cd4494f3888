// The attribute shell: its name, its entity (not retained) and the property
// list it was read from, written back with the current name. Until the
// attribute's own description exists it answers as a column attribute that
// allows null, is neither derived nor flattened and refers to nothing.
#include "ovaccess/model/OVAttribute.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVPropertyListShell.h"

namespace {

using ks::sel;

id init(OVAttribute* self, SEL) {
  self = ks::sendSuper<OVAttribute*>(&OVAttribute::_obrt_class, self, sel<"init">());
  if (self) self->_allowsNull = YES;
  return self;
}

id initWithPropertyList(OVAttribute* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVAttribute*>(self, sel<"init">());
  if (!self) return self;
  ov::shellReadPropertyList(plist, &self->_propertyList, &self->_name);
  self->_entity = owner ? ks::as<OVEntity>(owner) : nullptr;
  return self;
}

void awakeWithPropertyList(OVAttribute*, SEL, KSDictionary*) {}

void encodeIntoPropertyList(OVAttribute* self, SEL, KSMutableDictionary* plist) {
  ov::shellEncodePropertyList(self->_propertyList, self->_name, plist);
}

void dealloc(OVAttribute* self, SEL) {
  if (self->_name) self->_name->release();
  if (self->_propertyList) self->_propertyList->release();
  ks::sendSuper<void>(&OVAttribute::_obrt_class, self, sel<"dealloc">());
}

KSString* name(OVAttribute* self, SEL) { return self->_name; }
void setName(OVAttribute* self, SEL, KSString* name) {
  self->willChange();
  ov::shellSetName(&self->_name, name);
}
OVEntity* entity(OVAttribute* self, SEL) { return self->_entity; }
void setEntity(OVAttribute* self, SEL, OVEntity* entity) { self->_entity = entity; }
BOOL no(OVAttribute*, SEL) { return NO; }
BOOL noFor(OVAttribute*, SEL, id) { return NO; }
BOOL allowsNull(OVAttribute* self, SEL) { return self->_allowsNull; }
void setAllowsNull(OVAttribute* self, SEL, BOOL flag) {
  self->willChange();
  self->_allowsNull = flag ? YES : NO;
}
void flushCache(OVAttribute*, SEL) {}
KSString* description(OVAttribute* self, SEL) {
  return self->_name ? self->_name : ks::str<"<unnamed attribute>">();
}

}  // namespace

KS_CLASS_DEFINITION(OVAttribute, KSObject);
KS_REGISTER_CLASS(OVAttribute,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                      ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                      ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<setName>("setName:"),
                      ks::method<entity>("entity"),
                      ks::method<setEntity>("setEntity:"),
                      ks::method<no>("isDerived"),
                      ks::method<no>("isFlattened"),
                      ks::method<allowsNull>("allowsNull"),
                      ks::method<setAllowsNull>("setAllowsNull:"),
                      ks::method<noFor>("referencesProperty:"),
                      ks::method<flushCache>("_flushCache"),
                      ks::method<description>("description"),
                  },
                  {});
