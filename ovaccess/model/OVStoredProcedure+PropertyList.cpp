// Reading and writing a stored procedure's property list. Reading checks the
// name's characters only (the procedure has no model yet) and keeps the
// arguments in the file's order in an immutable array; writing puts them in
// name order and leaves out every value that is not set.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntitySupport.h"

namespace {

using ks::sel;
using ks::str;

// Each dictionary of the list becomes an argument owned by the procedure;
// anything else in a hostile file is passed over.
KSArray* readArguments(OVStoredProcedure* self, KSArray* plists) {
  KSMutableArray* made = KSMutableArray::class_()->arrayWithCapacity(plists->count());
  for (uint32_t i = 0; i < plists->count(); i++) {
    id element = plists->objectAtIndex(i);
    if (!ks::rootFace(element)->isKindOfClass(KSDictionary::class_())) continue;
    KSDictionary* plist = ks::as<KSDictionary>(element);
    OVAttribute* argument = OVAttribute::class_()->allocWithZone(self->zone())->initWithPropertyList_owner(plist, self);
    argument->awakeWithPropertyList(plist);
    made->addObject(argument);
    argument->release();
  }
  return made->count() ? KSArray::class_()->arrayWithArray(made) : nullptr;
}

id initWithPropertyList(OVStoredProcedure* self, SEL, KSDictionary* plist, id owner) {
  self = self->initWithName(ov::plistString(plist, "name"));
  if (!self) return self;
  self->_model = owner ? ks::as<OVModel>(owner) : nullptr;
  if (KSString* external = ov::plistString(plist, "externalName")) self->setExternalName(external);
  if (KSDictionary* info = ov::plistDictionary(plist, "userInfo")) self->setUserInfo(info);
  if (KSDictionary* info = ov::plistDictionary(plist, "internalInfo")) self->_setInternalInfo(info);
  KSArray* plists = ov::plistArray(plist, "arguments");
  if (plists && plists->count()) self->setArguments(readArguments(self, plists));
  return self;
}

void awakeWithPropertyList(OVStoredProcedure*, SEL, KSDictionary*) {}

void encodeIntoPropertyList(OVStoredProcedure* self, SEL, KSMutableDictionary* plist) {
  if (self->_name) plist->setObject_forKey(self->_name, str<"name">());
  if (self->_externalName) plist->setObject_forKey(self->_externalName, str<"externalName">());
  if (KSArray* sorted = self->arguments()) {
    KSMutableArray* written = KSMutableArray::class_()->arrayWithCapacity(sorted->count());
    for (uint32_t i = 0; i < sorted->count(); i++) {
      KSMutableDictionary* one = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
      ks::as<OVAttribute>(sorted->objectAtIndex(i))->encodeIntoPropertyList(one);
      written->addObject(one);
    }
    plist->setObject_forKey(written, str<"arguments">());
  }
  if (self->_userInfo) plist->setObject_forKey(self->_userInfo, str<"userInfo">());
  if (self->_internalInfo) plist->setObject_forKey(self->_internalInfo, str<"internalInfo">());
}

KSString* description(OVStoredProcedure* self, SEL) {
  KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  self->encodeIntoPropertyList(plist);
  return plist->description();
}

}  // namespace

KS_REGISTER_CATEGORY(OVStoredProcedure, PropertyList,
                     {
                         ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                         ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                         ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                         ks::method<description>("description"),
                     });
