// The methods of OVKeySubclassGlobalID: the entity it answers is the most
// specific one known (sub-entity, else best entity, else the base), and it
// is final once the sub-entity is known. Archives carry the two names after
// what a key global ID writes.
#include "ovcontrol/OVKeySubclassGlobalID.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

id globalID(Class self, SEL, KSString* entity, KSString* subEntity, KSString* bestEntity, const id* keys,
            uint32_t count, KSZone* zone) {
  auto* gid = ks::asClass<OVKeySubclassGlobalID>(self)->globalIDWithEntityName_keys_keyCount_zone(entity, keys, count,
                                                                                                  zone);
  gid->_subEntityName = KSRetain(subEntity);
  gid->_bestEntityName = KSRetain(bestEntity);
  return gid;
}

KSString* entityName(OVKeySubclassGlobalID* self, SEL) {
  if (self->_subEntityName) return self->_subEntityName;
  if (self->_bestEntityName) return self->_bestEntityName;
  return self->_entityName;
}

BOOL isFinal(OVKeySubclassGlobalID* self, SEL) { return self->_subEntityName != nil; }

KSString* description(OVKeySubclassGlobalID* self, SEL) {
  if (self->_subEntityName)
    return KSString::class_()->stringWithFormat(ks::str<"[GID: %@(%@), %@]">(), self->_entityName,
                                                self->_subEntityName, self->keyValuesArray());
  if (self->_bestEntityName)
    return KSString::class_()->stringWithFormat(ks::str<"[GID: %@(%@ or subclass), %@]">(), self->_entityName,
                                                self->_bestEntityName, self->keyValuesArray());
  return KSString::class_()->stringWithFormat(ks::str<"[GID: %@(or subclass), %@]">(), self->_entityName,
                                              self->keyValuesArray());
}

void encodeWithCoder(OVKeySubclassGlobalID* self, SEL, KSCoder* coder) {
  ks::sendSuper<void>(&OVKeySubclassGlobalID::_obrt_class, self, sel<"encodeWithCoder:">(), coder);
  coder->encodeValuesOfObrtTypes("@@", &self->_subEntityName, &self->_bestEntityName);
}

// The superclass answers a new instance; the names go into that one.
id initWithCoder(OVKeySubclassGlobalID* self, SEL, KSCoder* coder) {
  auto* gid = ks::asUnchecked<OVKeySubclassGlobalID>(
      ks::sendSuper<id>(&OVKeySubclassGlobalID::_obrt_class, self, sel<"initWithCoder:">(), coder));
  id names[2] = {nil, nil};
  coder->decodeValuesOfObrtTypes("@@", &names[0], &names[1]);
  gid->_subEntityName = ks::asUnchecked<KSString>(names[0]);
  gid->_bestEntityName = ks::asUnchecked<KSString>(names[1]);
  return gid;
}

void dealloc(OVKeySubclassGlobalID* self, SEL) {
  KSRelease(self->_subEntityName);
  KSRelease(self->_bestEntityName);
  ks::sendSuper<void>(&OVKeySubclassGlobalID::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVKeySubclassGlobalID, OVKeyGlobalID);
KS_REGISTER_CLASS(OVKeySubclassGlobalID,
                  {ks::method<entityName>("entityName"), ks::method<isFinal>("isFinal"),
                   ks::method<description>("description"), ks::method<encodeWithCoder>("encodeWithCoder:"),
                   ks::method<initWithCoder>("initWithCoder:"), ks::method<dealloc>("dealloc")},
                  {ks::method<globalID>("globalIDWithEntityName:subEntityName:bestEntityName:keys:keyCount:zone:")},
                  {ks::ivar<&OVKeySubclassGlobalID::_bestEntityName>("_bestEntityName"),
                   ks::ivar<&OVKeySubclassGlobalID::_subEntityName>("_subEntityName")});
