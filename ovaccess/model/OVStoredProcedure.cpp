// The stored procedure shell: its name, its model (not retained) and the
// property list it was read from, written back with the current name.
#include "ovaccess/model/OVStoredProcedure.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVPropertyListShell.h"

namespace {

using ks::sel;

id initWithName(OVStoredProcedure* self, SEL, KSString* name) {
  self = ks::send<OVStoredProcedure*>(self, sel<"init">());
  if (self) ov::shellSetName(&self->_name, name);
  return self;
}

id initWithPropertyList(OVStoredProcedure* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVStoredProcedure*>(self, sel<"init">());
  if (!self) return self;
  ov::shellReadPropertyList(plist, &self->_propertyList, &self->_name);
  self->_model = owner ? ks::as<OVModel>(owner) : nullptr;
  return self;
}

void awakeWithPropertyList(OVStoredProcedure*, SEL, KSDictionary*) {}

void encodeIntoPropertyList(OVStoredProcedure* self, SEL, KSMutableDictionary* plist) {
  ov::shellEncodePropertyList(self->_propertyList, self->_name, plist);
}

void dealloc(OVStoredProcedure* self, SEL) {
  if (self->_name) self->_name->release();
  if (self->_propertyList) self->_propertyList->release();
  ks::sendSuper<void>(&OVStoredProcedure::_obrt_class, self, sel<"dealloc">());
}

KSString* name(OVStoredProcedure* self, SEL) { return self->_name; }
void setName(OVStoredProcedure* self, SEL, KSString* name) {
  self->willChange();
  ov::shellSetName(&self->_name, name);
}
OVModel* model(OVStoredProcedure* self, SEL) { return self->_model; }
void setModel(OVStoredProcedure* self, SEL, OVModel* model) { self->_model = model; }
KSString* description(OVStoredProcedure* self, SEL) {
  return self->_name ? self->_name : ks::str<"<unnamed stored procedure>">();
}

}  // namespace

KS_CLASS_DEFINITION(OVStoredProcedure, KSObject);
KS_REGISTER_CLASS(OVStoredProcedure,
                  {
                      ks::method<initWithName>("initWithName:"),
                      ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                      ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                      ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<name>("name"),
                      ks::method<setName>("setName:"),
                      ks::method<model>("model"),
                      ks::method<setModel>("_setModel:"),
                      ks::method<description>("description"),
                  },
                  {});
