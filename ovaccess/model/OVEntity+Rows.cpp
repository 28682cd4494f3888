// What a fetched row asks of its entity beyond keys: the relationships to
// fault for it, and the check that primary keys do not propagate round a
// cycle of entities. Without a delegate that substitutes relationships per
// row, one list serves every row and is made once; with one, each row gets
// a list of its own and the shared cache is never replaced under readers.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVEntityRows.h"

namespace {

using ks::sel;
using ks::str;

KSArray* relationshipsToFault(OVEntity* self, KSDictionary* row, bool owned) {
  KSArray* properties = self->classProperties();
  uint32_t n = properties ? properties->count() : 0;
  KSMutableArray* list = owned ? KSMutableArray::class_()->alloc()->initWithCapacity(n)
                               : KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) {
    id property = properties->objectAtIndex(i);
    if (!ks::rootFace(property)->isKindOfClass(OVRelationship::class_())) continue;
    if (OVRelationship* substitute = ks::as<OVRelationship>(property)->_substitutionRelationshipForRow(row))
      list->addObject(substitute);
  }
  return list;
}

KSArray* relationshipsToFaultForRow(OVEntity* self, SEL, KSDictionary* row) {
  id delegate = ov::modelGroupDelegate(self);
  if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"entity:relationshipForRow:relationship:">()))
    return relationshipsToFault(self, row, false);
  return ov::builtOnce(self->_propertiesToFault, [&] { return relationshipsToFault(self, row, true); });
}

// ---- Propagation cycles

[[noreturn]] void raiseCycle(Class self, SEL cmd, KSMutableArray* entities, KSMutableArray* relationships,
                             OVRelationship* closing, OVEntity* destination) {
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(128);
  for (uint32_t i = 0, n = relationships->count(); i < n; ++i)
    text->appendFormat(str<"\n\tEntity: %@ Relationship: %@ =>">(),
                       ks::as<OVEntity>(entities->objectAtIndex(i))->name(),
                       ks::as<OVRelationship>(relationships->objectAtIndex(i))->name());
  text->appendFormat(str<"\n\tEntity: %@ Relationship: %@ =>">(), ks::as<OVEntity>(entities->lastObject())->name(),
                     closing->name());
  text->appendFormat(str<"\n\tEntity: %@">(), destination->name());
  ks::raise(KSInternalInconsistencyException,
            "%@: %@ 0x%x propagation cycle discovered in model group while attempting to save. Check your model "
            "group and break the following cycle:%@",
            KSStringFromSelector(cmd), KSStringFromClass(self), ks::classAsObject(self), text);
}

void assertNoPropagateKeyCycle(Class self, SEL cmd, KSMutableArray* entities, KSMutableArray* relationships) {
  OVEntity* from = ks::as<OVEntity>(entities->lastObject());
  KSArray* own = from ? from->relationships() : nullptr;
  for (uint32_t i = own ? own->count() : 0; i-- > 0;) {
    OVRelationship* relationship = ks::as<OVRelationship>(own->objectAtIndex(i));
    if (!relationship->propagatesPrimaryKey()) continue;
    OVEntity* destination = relationship->destinationEntity();
    if (!destination) continue;
    if (entities->indexOfObjectIdenticalTo(destination) != KSNotFound)
      raiseCycle(self, cmd, entities, relationships, relationship, destination);
    relationships->addObject(relationship);
    entities->addObject(destination);
    assertNoPropagateKeyCycle(self, cmd, entities, relationships);
    entities->removeLastObject();
    relationships->removeLastObject();
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, Rows,
                     {
                         ks::method<relationshipsToFaultForRow>("_relationshipsToFaultForRow:"),
                     },
                     {
                         ks::method<assertNoPropagateKeyCycle>("_assertNoPropagateKeyCycleWithEntities:relationships:"),
                     });
