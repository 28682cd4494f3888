// OVEntity's beautifyName: the entity's database-style name as a model
// name with initial capitals, then its attributes and relationships, each
// beautifying itself, from the last to the first.
#include "keelson/collections/KSArray.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"

namespace {

using ks::sel;

void beautifyName(OVEntity* self, SEL) {
  self->setName(KSString::class_()->nameForExternalName_separatorString_initialCaps(self->name(), ks::str<"_">(), YES));
  // Each rename puts the entity's list back into name order: walk copies.
  KSArray* lists[2] = {KSArray::class_()->arrayWithArray(self->attributes()),
                       KSArray::class_()->arrayWithArray(self->relationships())};
  for (KSArray* list : lists)
    for (uint32_t i = list->count(); i > 0; i--) ks::send<void>(list->objectAtIndex(i - 1), sel<"beautifyName">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, OVBeautify, {ks::method<beautifyName>("beautifyName")});
