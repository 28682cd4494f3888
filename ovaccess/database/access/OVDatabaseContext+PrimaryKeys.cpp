// OVDatabaseContext's primary keys during a save: the entities that take
// their keys by propagation and so never generate one, the key an inserted
// or updated object is written with, and the passing of a key along the
// relationships that propagate it. A key is looked for in a fixed order:
// the object's own values, the delegate, the entity's key procedure, unique
// bytes for a single 12-byte binary key, and last the adaptor, asked for
// the root of the entity's inheritance tree so that the whole tree draws
// from one sequence.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntityRows.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVTemporaryGlobalID.h"

namespace {

using ks::sel;
using M = OVDatabaseContext;

// Width of the binary keys filled with unique bytes instead of asking the
// adaptor: the size of the unique bytes a temporary global ID is made of.
constexpr uint32_t kUniqueKeyWidth = 12;

KSHashTable* nonGenerators(M* self) { return static_cast<KSHashTable*>(self->_nonPrimaryKeyGenerators); }

// The destinations of entity's propagating relationships take their keys
// from entity's rows; a cycle of such relationships could never be given
// keys, so the model is checked from entity before any is recorded.
void recordPropagationTargets(M* self, OVEntity* entity) {
  KSArray* relationships = entity->relationships();
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    OVRelationship* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    if (!relationship->propagatesPrimaryKey()) continue;
    OVEntity::class_()->_assertNoPropagateKeyCycleWithEntities_relationships(
        KSMutableArray::class_()->arrayWithObject(entity), KSMutableArray::class_()->array());
    if (OVEntity* destination = relationship->destinationEntity())
      KSHashInsertIfAbsent(nonGenerators(self), destination->name());
  }
}

// The temporary lists are autoreleased, so a cycle raising out of the model
// leaves nothing behind.
void buildGeneratorList(M* self, SEL _cmd, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!self->_nonPrimaryKeyGenerators)
    self->_nonPrimaryKeyGenerators = KSCreateHashTableWithZone(KSNonRetainedObjectHashCallBacks, 0, self->zone());
  else
    KSResetHashTable(nonGenerators(self));
  KSMutableSet* seen = KSMutableSet::class_()->set();
  KSArray* lists[] = {ec->deletedObjects(), ec->insertedObjects(), ec->updatedObjects()};
  // Objects of one entity mostly come in runs: the entity just seen needs
  // no look-up in the set.
  OVEntity* last = nullptr;
  for (KSArray* objects : lists) {
    for (uint32_t i = objects ? objects->count() : 0; i-- > 0;) {
      OVEntity* entity = ovdbc::entityForObject(self, objects->objectAtIndex(i));
      if (!entity || entity == last) continue;
      last = entity;
      if (seen->containsObject(entity->name())) continue;
      seen->addObject(entity->name());
      recordPropagationTargets(self, entity);
    }
  }
}

BOOL shouldGenerate(M* self, SEL _cmd, KSString* name) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  return !self->_nonPrimaryKeyGenerators || !name || !KSHashGet(nonGenerators(self), name);
}

// The object's present key values override the key of its global ID, but
// a value not yet assigned (null, or a number equal to zero) never
// replaces a real one.
KSDictionary* keyFromObject(M* self, OVEntity* entity, id object) {
  KSDictionary* key = entity->primaryKeyForGlobalID(self->_globalIDForObject(object));
  KSDictionary* values = self->valuesForKeys_object(entity->primaryKeyAttributeNames(), object);
  if (!values || !values->count()) return key;
  if (!key) return values;
  KSMutableDictionary* merged = key->mutableCopy()->autorelease();
  KSEnumerator* names = values->keyEnumerator();
  while (id name = names->nextObject()) {
    id value = values->objectForKey(name);
    if (!ov::isUnassignedKeyValue(value)) merged->setObject_forKey(value, name);
  }
  return merged;
}

KSDictionary* keyFromProcedure(M* self, OVEntity* entity) {
  OVStoredProcedure* procedure = entity->storedProcedureForOperation(OVNextPrimaryKeyProcedureOperation);
  if (!procedure) return nil;
  OVAdaptorChannel* channel = self->_obtainOpenChannel()->adaptorChannel();
  channel->executeStoredProcedure_withValues(procedure, nil);
  KSDictionary* returned = channel->returnValuesForLastStoredProcedureInvocation();
  return returned && returned->count() ? entity->primaryKeyForRow(returned) : nil;
}

KSDictionary* keyFromUniqueBytes(OVEntity* entity) {
  KSArray* attributes = entity->primaryKeyAttributes();
  if (!attributes || attributes->count() != 1) return nil;
  OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(0));
  if (attribute->adaptorValueType() != OVAdaptorBytesType || attribute->width() != kUniqueKeyWidth) return nil;
  uint8_t bytes[kUniqueKeyWidth];
  OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(bytes);
  id value = attribute->newValueForBytes_length(bytes, kUniqueKeyWidth);
  if (!value) return nil;
  ks::rootFace(value)->autorelease();
  return KSDictionary::class_()->dictionaryWithObject_forKey(value, attribute->name());
}

KSDictionary* keyFromAdaptor(M* self, SEL _cmd, OVEntity* entity, id object) {
  KSDictionary* key = self->_obtainOpenChannel()->adaptorChannel()->primaryKeyForNewRowWithEntity(entity->rootParent());
  if (!key)
    ks::raise(KSInternalInconsistencyException, "%@: %@ 0x%x is unable to obtain a primary key for %@ object 0x%x",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self,
              KSStringFromClass(ks::rootFace(object)->getClass()), object);
  id null = OVNull::class_()->null();
  KSEnumerator* names = key->keyEnumerator();
  while (id name = names->nextObject())
    if (key->objectForKey(name) == null)
      ks::raise(KSInternalInconsistencyException,
                "%@: %@ 0x%x adaptor returned null value for primary key component named: %@ for %@ object 0x%x. "
                "Please check that primary key support has been installed correctly.",
                KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, name,
                KSStringFromClass(ks::rootFace(object)->getClass()), object);
  return key;
}

// Whether row holds every entry of key, the very value under each: a key
// read from the object's own row is put back unchanged.
bool holdsEntries(KSDictionary* row, KSDictionary* key) {
  uint32_t n = key->count();
  ks::ObjectBuffer names(n), values(n);
  key->getObjects_andKeys(values.data(), names.data());
  for (uint32_t i = 0; i < n; i++)
    if (row->objectForKey(names.data()[i]) != values.data()[i]) return false;
  return true;
}

KSDictionary* primaryKeyForObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVEntity* entity = ovdbc::entityForObject(self, object);
  if (!entity || !self->_shouldGeneratePrimaryKeyForEntityName(entity->name())) return nil;
  KSDictionary* key = keyFromObject(self, entity, object);
  if (key && !entity->isPrimaryKeyValidInObject(key)) key = nil;
  if (!key && (self->_delegateRespondsTo & M::kDelegateNewPrimaryKey))
    key = ks::send<KSDictionary*>(self->_delegate, sel<"databaseContext:newPrimaryKeyForObject:entity:">(), self,
                                  object, entity);
  if (!key) key = keyFromProcedure(self, entity);
  if (!key) key = keyFromUniqueBytes(entity);
  if (!key) key = keyFromAdaptor(self, _cmd, entity, object);
  KSMutableDictionary* newRow = self->databaseOperationForObject(object)->newRow();
  if (!holdsEntries(newRow, key)) newRow->addEntriesFromDictionary(key);
  return key;
}

// Passes key on along entity's propagating relationships that are class
// properties and whose destinations changed since the last commit.
void relayKeyFromObject(M* self, SEL _cmd, KSDictionary* key, id object, OVEntity* entity) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSDictionary* snapshot = self->databaseOperationForObject(object)->dbSnapshot();
  KSArray* classPropertyNames = entity->classPropertyNames();
  KSArray* relationships = entity->relationships();
  id null = OVNull::class_()->null();
  for (uint32_t i = relationships ? relationships->count() : 0; i-- > 0;) {
    OVRelationship* relationship =
        ks::as<OVRelationship>(relationships->objectAtIndex(i))->_substitutionRelationshipForRow(snapshot);
    if (!relationship || !relationship->propagatesPrimaryKey()) continue;
    KSString* name = relationship->name();
    if (!classPropertyNames || !classPropertyNames->containsObject(name)) continue;
    id value = ks::rootFace(object)->storedValueForKey(name);
    if (!value || value == null) continue;
    if (value == self->_currentCommittedSnapshotForObject(object)->objectForKey(name)) continue;
    if (relationship->isToMany()) {
      KSArray* members = ks::as<KSArray>(value);
      for (uint32_t j = members->count(); j-- > 0;)
        self->relayPrimaryKey_sourceObject_destObject_relationship(key, object, members->objectAtIndex(j),
                                                                   relationship);
    } else {
      self->relayPrimaryKey_sourceObject_destObject_relationship(key, object, value, relationship);
    }
  }
}

// A destination that already holds every value the relationship would give
// it keeps them; one still lacking its key takes the source's values and
// passes them further as its own key.
void relayKeyToDestination(M* self, SEL _cmd, KSDictionary*, id source, id destination,
                           OVRelationship* relationship) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSArray* attributes = relationship->destinationAttributes();
  uint32_t n = attributes ? attributes->count() : 0;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(n);
  for (uint32_t i = 0; i < n; ++i) names->addObject(ks::as<OVAttribute>(attributes->objectAtIndex(i))->name());
  KSDictionary* present = self->valuesForKeys_object(names, destination);
  id null = OVNull::class_()->null();
  bool lacksKey = false;
  for (uint32_t i = 0; i < n && !lacksKey; ++i) {
    id value = present ? present->objectForKey(names->objectAtIndex(i)) : nil;
    lacksKey = !value || value == null;
  }
  if (!lacksKey) return;
  KSMutableDictionary* relayed =
      self->relayAttributesInRelationship_sourceObject_destinationObject(relationship, source, destination);
  self->relayPrimaryKey_object_entity(relayed, destination, relationship->destinationEntity());
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, PrimaryKeys,
                     {
                         ks::method<buildGeneratorList>("_buildPrimaryKeyGeneratorListForEditingContext:"),
                         ks::method<shouldGenerate>("_shouldGeneratePrimaryKeyForEntityName:"),
                         ks::method<primaryKeyForObject>("_primaryKeyForObject:"),
                         ks::method<relayKeyFromObject>("relayPrimaryKey:object:entity:"),
                         ks::method<relayKeyToDestination>("relayPrimaryKey:sourceObject:destObject:relationship:"),
                     });
