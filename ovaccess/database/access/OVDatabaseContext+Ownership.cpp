// OVDatabaseContext's answers to the coordinator's ownership questions, by
// which fetches, faults, initialisations and saves find their store: the
// context owns what its database has an entity for, and the row it is
// turning into an object right now. It also answers an object's values for
// some keys; a fault asked only for its key values answers from its global
// ID and stays a fault.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using M = OVDatabaseContext;

bool hasEntityNamed(M* self, KSString* name) { return name && self->_database->entityNamed(name); }

BOOL ownsGlobalID(M* self, SEL _cmd, OVGlobalID* gid) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (!gid) return NO;
  {
    // The row being made into an object is set and cleared by a fetch under
    // the global lock, on whichever thread fetches; read it under the same
    // lock, or it may be freed while it is compared.
    ks::HeldLock held(_OVGlobalObjectStoreLock);
    OVGlobalID* current = self->_currentGlobalID;
    if (current && (current == gid || ks::rootFace(current)->isEqual(gid))) return YES;
  }
  return ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()) &&
         hasEntityNamed(self, ks::as<OVKeyGlobalID>(gid)->entityName());
}

BOOL ownsObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  return object && hasEntityNamed(self, ks::rootFace(object)->entityName());
}

BOOL handlesFetch(M* self, SEL _cmd, OVFetchSpecification* fetch) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  return fetch && hasEntityNamed(self, fetch->entityName());
}

BOOL isObjectStoreForObject(M* self, SEL _cmd, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVEntity* entity = object ? ovdbc::entityForObject(self, object) : nil;
  return entity && hasEntityNamed(self, entity->name());
}

// Global IDs hold at most this many key values.
constexpr uint32_t kMaxKeyValues = 16;

// The key global ID of a fault, found without firing it: a to-one fault's
// handler names it, and the editing context's registry compares objects by
// identity.
OVKeyGlobalID* keyGlobalIDOfFault(M* self, id object) {
  OVGlobalID* gid = nil;
  OVFaultHandler* handler = OVFault::class_()->handlerForFault(object);
  if (ks::rootFace(handler)->isKindOfClass(OVAccessFaultHandler::class_()))
    gid = ks::as<OVAccessFaultHandler>(handler)->globalID();
  else if (OVEditingContext* ec = self->_editingContext)
    gid = ec->globalIDForObject(object);
  if (!gid || !ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_())) return nil;
  return ks::as<OVKeyGlobalID>(gid);
}

// The answer for a fault asked only for primary-key attributes, or nil.
KSDictionary* keyValuesOfFault(M* self, KSArray* keys, id object) {
  uint32_t n = keys->count();
  if (n > kMaxKeyValues) return nil;
  OVKeyGlobalID* gid = keyGlobalIDOfFault(self, object);
  OVEntity* entity = gid ? self->_database->entityNamed(gid->entityName()) : nil;
  if (!entity) return nil;
  KSArray* keyNames = entity->primaryKeyAttributeNames();
  if (!keyNames || n > keyNames->count()) return nil;
  for (uint32_t i = 0; i < n; i++)
    if (!keyNames->containsObject(keys->objectAtIndex(i))) return nil;
  KSDictionary* key = entity->primaryKeyForGlobalID(gid);
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < n; i++) {
    id name = keys->objectAtIndex(i);
    if (id value = key->objectForKey(name)) values->setObject_forKey(value, name);
  }
  return values;
}

KSDictionary* valuesForKeys(M* self, SEL _cmd, KSArray* keys, id object) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (OVFault::class_()->isFault(object)) {
    if (KSDictionary* values = keyValuesOfFault(self, keys, object)) return values;
  }
  if (!ovdbc::entityForObject(self, object)) return self->_coordinator->valuesForKeys_object(keys, object);
  return ks::rootFace(self->databaseOperationForObject(object)->newRow())->valuesForKeys(keys);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Ownership,
                     {
                         ks::method<ownsGlobalID>("ownsGlobalID:"),
                         ks::method<ownsObject>("ownsObject:"),
                         ks::method<handlesFetch>("handlesFetchSpecification:"),
                         ks::method<isObjectStoreForObject>("isObjectStoreForObject:"),
                         ks::method<valuesForKeys>("valuesForKeys:object:"),
                     });
