// OVDatabaseContext's snapshots as the fetch and save roads see them: what
// is recorded goes into the innermost transaction layer, what is forgotten
// into that layer's delete set, and a look-up reads the layers from the
// innermost outwards before the database's shared table. Recording needs an
// open transaction; nothing here changes the database but
// forgetSnapshotsForGlobalIDs:.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/model/OVEntity.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"

namespace {

using Ctx = OVDatabaseContext;
using ovdbc::checkAccess;
using ovdbc::layerCount;

void requireLayer(Ctx* self, SEL cmd, const char* what) {
  if (!layerCount(self))
    ks::raise(KSInvalidArgumentException, "%s: cannot %s objects in a context when no transaction is in progress\n",
              sel_getName(cmd), what);
}

// The three checks of a recording, in the order callers rely on.
void requireRecordable(Ctx* self, SEL cmd, id value, OVGlobalID* gid) {
  requireLayer(self, cmd, "record");
  if (!gid) ks::raise(KSInvalidArgumentException, "%s: Global ID may not be nil when uniquing\n", sel_getName(cmd));
  if (!value)
    ks::raise(KSInvalidArgumentException, "%s: snapshot may not be nil when snapshotting\n", sel_getName(cmd));
}

KSMutableDictionary* innermost(Ctx* self) { return ovdbc::snapshotLayer(self, layerCount(self) - 1); }
KSMutableDictionary* innermostToMany(Ctx* self) { return ovdbc::toManyLayer(self, layerCount(self) - 1); }

// The relationship dictionary of gid in a to-many layer, made when absent.
KSMutableDictionary* sourceEntry(KSMutableDictionary* layer, OVGlobalID* gid) {
  KSMutableDictionary* entry = ks::as<KSMutableDictionary>(layer->objectForKey(gid));
  if (!entry) {
    entry = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
    layer->setObject_forKey(entry, gid);
  }
  return entry;
}

void recordSnapshot(Ctx* self, SEL cmd, KSDictionary* snapshot, OVGlobalID* gid) {
  checkAccess(self, cmd);
  requireRecordable(self, cmd, snapshot, gid);
  innermost(self)->setObject_forKey(snapshot, gid);
}

void recordSnapshots(Ctx* self, SEL cmd, KSDictionary* snapshots) {
  checkAccess(self, cmd);
  requireLayer(self, cmd, "record");
  innermost(self)->addEntriesFromDictionary(snapshots);
}

void recordToManySnapshot(Ctx* self, SEL cmd, KSArray* gids, OVGlobalID* gid, KSString* name) {
  checkAccess(self, cmd);
  if (!ovdbc::cachesToMany(self)) return;
  requireRecordable(self, cmd, gids, gid);
  sourceEntry(innermostToMany(self), gid)->setObject_forKey(gids, name);
}

void recordToManySnapshots(Ctx* self, SEL cmd, KSDictionary* snapshots) {
  checkAccess(self, cmd);
  if (!ovdbc::cachesToMany(self)) return;
  requireLayer(self, cmd, "record");
  KSMutableDictionary* layer = innermostToMany(self);
  KSArray* sources = snapshots->allKeys();
  for (uint32_t i = 0, n = sources->count(); i < n; i++) {
    id gid = sources->objectAtIndex(i);
    sourceEntry(layer, ks::as<OVGlobalID>(gid))
        ->addEntriesFromDictionary(ks::as<KSDictionary>(snapshots->objectForKey(gid)));
  }
}

void forgetSnapshot(Ctx* self, SEL cmd, OVGlobalID* gid) {
  checkAccess(self, cmd);
  requireLayer(self, cmd, "forget");
  // The text is the system's own, misspelling included.
  if (!gid) ks::raise(KSInvalidArgumentException, "%s: gloabal ID cannot be nil\n", sel_getName(cmd));
  uint32_t last = layerCount(self) - 1;
  KSHashInsert(ovdbc::deleteSet(self, last), gid);
  ovdbc::snapshotLayer(self, last)->removeObjectForKey(gid);
  // Dropped even while caching is switched off, so no stale list is handed
  // on should it come back on.
  if (self->_uniqueArrayStack) ovdbc::toManyLayer(self, last)->removeObjectForKey(gid);
}

void forgetSnapshots(Ctx* self, SEL cmd, KSArray* gids) {
  checkAccess(self, cmd);
  for (uint32_t i = gids->count(); i-- > 0;) {
    id gid = gids->objectAtIndex(i);
    for (uint32_t layer = layerCount(self); layer-- > 0;) {
      ovdbc::snapshotLayer(self, layer)->removeObjectForKey(gid);
      if (self->_uniqueArrayStack) ovdbc::toManyLayer(self, layer)->removeObjectForKey(gid);
      KSHashRemove(ovdbc::deleteSet(self, layer), gid);
    }
  }
  self->_database->forgetSnapshotsForGlobalIDs(gids);
}

KSDictionary* localSnapshot(Ctx* self, SEL cmd, OVGlobalID* gid) {
  checkAccess(self, cmd);
  if (!gid) return nil;
  for (uint32_t layer = layerCount(self); layer-- > 0;)
    if (id found = ovdbc::snapshotLayer(self, layer)->objectForKey(gid)) return ks::as<KSDictionary>(found);
  return nil;
}

KSArray* localToManySnapshot(Ctx* self, SEL cmd, OVGlobalID* gid, KSString* name) {
  checkAccess(self, cmd);
  if (!ovdbc::cachesToMany(self) || !gid || !name) return nil;
  for (uint32_t layer = layerCount(self); layer-- > 0;) {
    KSDictionary* entry = ks::as<KSDictionary>(ovdbc::toManyLayer(self, layer)->objectForKey(gid));
    id found = entry ? entry->objectForKey(name) : nil;
    if (!found) continue;
    // A stored null means the destinations were not recorded.
    return found == OVNull::class_()->null() ? nil : ks::as<KSArray>(found);
  }
  return nil;
}

KSDictionary* snapshotFor(Ctx* self, SEL cmd, OVGlobalID* gid) {
  checkAccess(self, cmd);
  if (KSDictionary* local = self->localSnapshotForGlobalID(gid)) return local;
  return self->_database->snapshotForGlobalID(gid);
}

KSArray* toManySnapshotFor(Ctx* self, SEL cmd, OVGlobalID* gid, KSString* name) {
  checkAccess(self, cmd);
  if (!ovdbc::cachesToMany(self)) return nil;
  if (KSArray* local = self->localSnapshotForSourceGlobalID_relationshipName(gid, name)) return local;
  return self->_database->snapshotForSourceGlobalID_relationshipName(gid, name);
}

OVEntity* entityForGlobalID(Ctx* self, SEL cmd, OVGlobalID* gid) {
  checkAccess(self, cmd);
  KSString* name = ks::send<KSString*>(gid, ks::sel<"entityName">());
  // Fetches ask for one entity row after row: the same name object is
  // answered without a search of the models.
  if (self->_lastEntity && name == self->_lastEntity->name()) return self->_lastEntity;
  OVEntity* entity = self->_database->entityNamed(name);
  entity->retain();
  self->_lastEntity->release();
  self->_lastEntity = entity;
  return entity;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Snapshots,
                     {
                         ks::method<recordSnapshot>("recordSnapshot:forGlobalID:"),
                         ks::method<recordSnapshots>("recordSnapshots:"),
                         ks::method<recordToManySnapshot>("recordSnapshot:forSourceGlobalID:relationshipName:"),
                         ks::method<recordToManySnapshots>("recordToManySnapshots:"),
                         ks::method<forgetSnapshot>("forgetSnapshotForGlobalID:"),
                         ks::method<forgetSnapshots>("forgetSnapshotsForGlobalIDs:"),
                         ks::method<localSnapshot>("localSnapshotForGlobalID:"),
                         ks::method<localToManySnapshot>("localSnapshotForSourceGlobalID:relationshipName:"),
                         ks::method<snapshotFor>("snapshotForGlobalID:"),
                         ks::method<toManySnapshotFor>("snapshotForSourceGlobalID:relationshipName:"),
                         ks::method<entityForGlobalID>("entityForGlobalID:"),
                     });
