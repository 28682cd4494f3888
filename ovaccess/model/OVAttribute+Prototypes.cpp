// Prototypes: the attribute takes every prototype key whose override bit is
// clear from its prototype, through the same setters an editor uses, and
// then puts the bits back as they were, so only what was set by hand counts
// as the attribute's own. Key 17 ("_internalInfo") is always taken.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/_OVAttributeSupport.h"

namespace {

using ks::sel;

BOOL isKeyEnumOverriden(OVAttribute* self, SEL, uint32_t index) {
  return ov::lookedUpPrototype(self) && ov::overrideBit(self, index) ? YES : NO;
}

BOOL isKeyEnumDefinedByPrototype(OVAttribute* self, SEL, uint32_t index) {
  return ov::lookedUpPrototype(self) && !ov::overrideBit(self, index) ? YES : NO;
}

void setOverrideForKeyEnum(OVAttribute* self, SEL, uint32_t index) { ov::setOverrideBit(self, index); }

void updateFromPrototype(OVAttribute* self, SEL) {
  OVAttribute* prototype = ov::lookedUpPrototype(self);
  if (!prototype) return;
  uint32_t saved = self->_flags.protoOverride;
  KSArray* all = ov::attributePrototypeKeys();
  KSMutableArray* keys = KSMutableArray::class_()->arrayWithCapacity(OVAttributeInternalInfoKey);
  for (uint32_t i = 0; i < OVAttributeInternalInfoKey; ++i)
    if (!ov::overrideBit(self, i)) keys->addObject(all->objectAtIndex(i));
  self->takeValuesFromDictionary(prototype->valuesForKeys(keys));
  self->_flags.protoOverride = saved;
  self->_setInternalInfo(prototype->_internalInfo_());
}

void resetPrototype(OVAttribute* self, SEL) {
  if (!self->_prototypeName) return;
  self->_prototype = nullptr;
  ov::lookedUpPrototype(self);
}

void setPrototype(OVAttribute* self, SEL, OVAttribute* prototype) {
  KSString* name = prototype ? prototype->name() : nullptr;
  if (prototype ? (prototype == self->_prototype || ov::sameString(name, self->_prototypeName))
                : (!self->_prototype && !self->_prototypeName))
    return;
  self->willChange();
  self->_flags.protoOverride = 0;
  ov::replaceOwned(self->_prototypeName, name ? ks::as<KSString>(name->copy()) : nullptr);
  if (!name) {
    self->_prototype = nullptr;
    return;
  }
  OVModel* model = ov::ownerModel(self);
  OVAttribute* known = model ? model->prototypeAttributeNamed(name) : nullptr;
  self->_prototype = known ? known : prototype;
  self->_updateFromPrototype();
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, Prototypes,
                     {
                         ks::method<isKeyEnumOverriden>("_isKeyEnumOverriden:"),
                         ks::method<isKeyEnumDefinedByPrototype>("_isKeyEnumDefinedByPrototype:"),
                         ks::method<setOverrideForKeyEnum>("_setOverrideForKeyEnum:"),
                         ks::method<updateFromPrototype>("_updateFromPrototype"),
                         ks::method<resetPrototype>("_resetPrototype"),
                         ks::method<setPrototype>("setPrototype:"),
                     });
