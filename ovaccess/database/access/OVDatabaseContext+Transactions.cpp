// OVDatabaseContext's transaction layers, moved by the adaptor context's
// begin, commit and rollback notifications, and the save of an editing
// context whose parent store is this context itself. A layer holds the
// snapshots, to-many snapshots and forgotten global IDs of one open
// transaction; committing hands them to the enclosing layer, or to the
// database when the layer was the outermost, and a rollback drops them.
#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using Ctx = OVDatabaseContext;

// Frees a popped delete set however the hand-over ends.
struct FreedTable {
  KSHashTable* table;
  ~FreedTable() { KSFreeHashTable(table); }
};

// The debugging line of a transaction boundary. The database keeps no
// report of its own, so the line tells the depth of the layer and what it
// holds: its snapshots, to-many sources and forgotten global IDs.
void logBoundary(Ctx* self, const char* what, uint32_t depth, KSDictionary* snapshots, KSDictionary* toMany,
                 KSHashTable* deletes) {
  if (!_OVDatabaseContextDebugEnabled()) return;
  KSString* report = KSString::class_()->stringWithFormat(
      ks::str<"layer %u: %u snapshots, %u to-many sources, %u forgotten">(), depth, snapshots->count(),
      toMany->count(), deletes ? KSCountHashTable(deletes) : 0u);
  KSLog(ks::str<" *** <%@: 0x%x> %s Transaction:\n%@">(), KSStringFromClass(self->isa), static_cast<void*>(self),
        what, report);
}

void beginLayer(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  KSZone* zone = self->zone();
  KSMutableDictionary* snapshots = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(16);
  self->_uniqueStack->addObject(snapshots);
  snapshots->release();
  KSMutableDictionary* toMany = nil;
  if (self->_uniqueArrayStack) {
    toMany = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(4);
    self->_uniqueArrayStack->addObject(toMany);
    toMany->release();
  }
  KSHashTable* deletes = KSCreateHashTableWithZone(KSObjectHashCallBacks, 1, zone);
  self->_deleteStack->addObject(KSValue::class_()->valueWithPointer(deletes));
  if (!self->_modifiedObjects) self->_modifiedObjects = KSMutableArray::class_()->allocWithZone(zone)->init();
  logBoundary(self, "Begin", ovdbc::layerCount(self), snapshots, toMany, deletes);
}

// The innermost layer, taken off the stacks (autoreleased).
struct PoppedLayer {
  KSDictionary* snapshots;
  KSDictionary* toMany;  // nil without a to-many stack
  KSHashTable* deletes;
};

PoppedLayer popLayer(Ctx* self) {
  PoppedLayer layer{};
  layer.snapshots = ks::as<KSDictionary>(self->_uniqueStack->lastObject())->retain()->autorelease();
  self->_uniqueStack->removeLastObject();
  if (self->_uniqueArrayStack) {
    layer.toMany = ks::as<KSDictionary>(self->_uniqueArrayStack->lastObject())->retain()->autorelease();
    self->_uniqueArrayStack->removeLastObject();
  }
  layer.deletes = static_cast<KSHashTable*>(ks::as<KSValue>(self->_deleteStack->lastObject())->pointerValue());
  self->_deleteStack->removeLastObject();
  return layer;
}

// What ends with the outermost transaction, committed or rolled back.
void endOutermost(Ctx* self) {
  self->forgetAllLocks();
  self->_modifiedObjects->release();
  self->_modifiedObjects = nil;
}

// The database and the enclosing layer take a committed layer the same
// way: its forgotten global IDs first (the database posts one change
// notification for each), then its snapshots.
template <class Target>
void handOn(Target* target, const PoppedLayer& layer, bool toMany) {
  KSHashEnumerator walk = KSEnumerateHashTable(layer.deletes);
  while (void* gid = KSNextHashEnumeratorItem(&walk)) target->forgetSnapshotForGlobalID(static_cast<OVGlobalID*>(gid));
  target->recordSnapshots(layer.snapshots);
  if (toMany) target->recordToManySnapshots(layer.toMany);
}

void commitLayer(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  uint32_t depth = ovdbc::layerCount(self);
  if (!depth) return;
  PoppedLayer layer = popLayer(self);
  FreedTable freed{layer.deletes};
  bool toMany = layer.toMany && ovdbc::cachesToMany(self);
  if (depth == 1) {
    endOutermost(self);
    handOn(self->_database, layer, toMany);
  } else {
    handOn(self, layer, toMany);
  }
  logBoundary(self, "Commit", depth, layer.snapshots, layer.toMany, layer.deletes);
}

void rollbackLayer(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  uint32_t depth = ovdbc::layerCount(self);
  if (!depth) return;
  PoppedLayer layer = popLayer(self);
  FreedTable freed{layer.deletes};
  if (depth == 1) endOutermost(self);
  logBoundary(self, "Rollback", depth, layer.snapshots, layer.toMany, layer.deletes);
}

// The save of an editing context whose parent store is this context, with
// no coordinator: the save road's phases in the coordinator's order. A
// failure in any phase rolls back, so no phase is left half done.
void saveChanges(Ctx* self, SEL cmd, OVEditingContext* ec) {
  ovdbc::checkAccess(self, cmd);
  KS_DURING
    self->prepareForSaveWithCoordinator_editingContext(nil, ec);
    self->recordChangesInEditingContext();
    self->performChanges();
  KS_HANDLER
    self->rollbackChanges();
    localException->raise();
  KS_ENDHANDLER
  self->commitChanges();
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Transactions,
                     {
                         ks::method<beginLayer>("_beginTransaction"),
                         ks::method<commitLayer>("_commitTransaction"),
                         ks::method<rollbackLayer>("_rollbackTransaction"),
                         ks::method<saveChanges>("saveChangesInEditingContext:"),
                     });
