// A generic record's entity: the one its class description describes. The
// model maps no class whose instances answer entity, so records of every
// entity find theirs through this; a record described by a plain class
// description (no entity behind it) answers nil.
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVGenericRecord.h"

namespace {

OVEntity* entity(OVGenericRecord* self, SEL) {
  OVClassDescription* description = self->classDescription();
  if (!description->respondsToSelector(ks::sel<"entity">())) return nullptr;
  return ks::send<OVEntity*>(description, ks::sel<"entity">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVGenericRecord, OVModelGroup, {ks::method<entity>("entity")});
