// OVAttribute's raw-row attributes: one made up for a key path of a raw-row
// fetch that names no attribute of the entity. It is named and defined by
// the key path and belongs to the entity without being one of its
// attributes, so the shared entity and its caches stay as they were.
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVOwnedFields.h"

namespace {

using ks::sel;

KSString* copied(KSString* text) { return text ? ks::as<KSString>(text->copy()) : nullptr; }

OVAttribute* initRaw(OVAttribute* self, SEL, OVEntity* entity, KSString* definition) {
  self = ks::send<OVAttribute*>(self, sel<"init">());
  if (!self) return self;
  self->_parent = entity;
  self->_flags.isParentAnOVEntity = 1;
  ov::replaceOwned(self->_name, copied(definition));
  self->_setDefinitionWithoutFlushingCaches(definition);
  // A key path through relationships reads its values as its target does.
  if (OVAttribute* target = self->targetAttribute()) {
    ov::replaceOwned(self->_externalType, copied(target->externalType()));
    ov::replaceOwned(self->_valueClassName, copied(target->valueClassName()));
    ov::replaceOwned(self->_valueType, copied(target->valueType()));
  }
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, RawRows, {ks::method<initRaw>("_initRawWithEntity:definition:")});
