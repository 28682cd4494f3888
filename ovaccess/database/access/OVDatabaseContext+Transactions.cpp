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

ovdbc::SpareLayer* spareOf(Ctx* self) { return static_cast<ovdbc::SpareLayer*>(self->_spareLayer); }

// The spare's member, handed over (retained), or nil.
template <class T>
T* take(T*& member) {
  T* taken = member;
  member = nullptr;
  return taken;
}

void beginLayer(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  KSZone* zone = self->zone();
  ovdbc::SpareLayer* spare = spareOf(self);
  KSMutableDictionary* snapshots = spare ? take(spare->snapshots) : nil;
  if (!snapshots) snapshots = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(16);
  self->_uniqueStack->addObject(snapshots);
  snapshots->release();
  KSMutableDictionary* toMany = nil;
  if (self->_uniqueArrayStack) {
    toMany = spare ? take(spare->toMany) : nil;
    if (!toMany) toMany = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(4);
    self->_uniqueArrayStack->addObject(toMany);
    toMany->release();
  }
  KSValue* deletesValue = spare ? take(spare->deletes) : nil;
  if (deletesValue) {
    self->_deleteStack->addObject(deletesValue);
    deletesValue->release();
  } else {
    // Owned, not autoreleased, so that the layer's end finds it held by
    // nobody else and can keep it.
    KSHashTable* table = KSCreateHashTableWithZone(KSObjectHashCallBacks, 1, zone);
    deletesValue = KSValue::class_()->allocWithZone(zone)->initWithBytes_obrtType(&table, "^v");
    self->_deleteStack->addObject(deletesValue);
    deletesValue->release();
  }
  if (!self->_modifiedObjects) {
    self->_modifiedObjects = spare ? take(spare->modifiedObjects) : nil;
    if (!self->_modifiedObjects) self->_modifiedObjects = KSMutableArray::class_()->allocWithZone(zone)->init();
  }
  // Only the debugging line reads the new layer's delete set.
  if (_OVDatabaseContextDebugEnabled())
    logBoundary(self, "Begin", ovdbc::layerCount(self), snapshots, toMany,
                ovdbc::deleteSetOf(deletesValue));
}

// The innermost layer, taken off the stacks; its containers are released
// (or kept as the spare) when it goes, however its end ends.
struct PoppedLayer {
  explicit PoppedLayer(Ctx* self);
  PoppedLayer(const PoppedLayer&) = delete;
  PoppedLayer& operator=(const PoppedLayer&) = delete;
  ~PoppedLayer();

  Ctx* context;
  KSMutableDictionary* snapshots = nil;  // retained
  KSMutableDictionary* toMany = nil;     // retained; nil without a to-many stack
  KSValue* deletesValue = nil;           // retained
  KSHashTable* deletes = nullptr;        // owned through deletesValue
};

// A container nobody else holds and that holds nothing can serve again.
bool reusable(id container, uint32_t count) {
  return container && count == 0 && ks::rootFace(container)->retainCount() == 1;
}

// Keeps an empty, unshared layer as the spare when there is none yet
// (nested transactions end one at a time, so one spare serves); else lets
// it go as before: the dictionaries by the pool, the delete set at once.
PoppedLayer::~PoppedLayer() {
  ovdbc::SpareLayer* spare = spareOf(context);
  bool keep = (!spare || !spare->snapshots) && reusable(snapshots, snapshots->count()) &&
              (!toMany || reusable(toMany, toMany->count())) && reusable(deletesValue, KSCountHashTable(deletes));
  if (keep) {
    if (!spare) context->_spareLayer = spare = new ovdbc::SpareLayer;
    spare->snapshots = snapshots;
    spare->toMany = toMany;
    spare->deletes = deletesValue;
    return;
  }
  KSFreeHashTable(deletes);
  KSAutorelease(snapshots);
  KSAutorelease(toMany);
  KSRelease(deletesValue);
}

// Only the begin pushes onto the stacks, so their tops are what it made
// and convert unchecked: every fetch's transaction ends here, and the
// three class walks showed in a page request's instruction count.
PoppedLayer::PoppedLayer(Ctx* self) : context(self) {
  snapshots = ks::asUnchecked<KSMutableDictionary>(self->_uniqueStack->lastObject())->retain();
  self->_uniqueStack->removeLastObject();
  if (self->_uniqueArrayStack) {
    toMany = ks::asUnchecked<KSMutableDictionary>(self->_uniqueArrayStack->lastObject())->retain();
    self->_uniqueArrayStack->removeLastObject();
  }
  deletesValue = ks::asUnchecked<KSValue>(self->_deleteStack->lastObject())->retain();
  deletes = ovdbc::deleteSetOf(deletesValue);
  self->_deleteStack->removeLastObject();
}

// What ends with the outermost transaction, committed or rolled back. The
// modified-objects array goes (nil until the next begin), kept for it when
// empty and unshared.
void endOutermost(Ctx* self) {
  self->forgetAllLocks();
  KSMutableArray* modified = self->_modifiedObjects;
  self->_modifiedObjects = nil;
  ovdbc::SpareLayer* spare = spareOf(self);
  if (reusable(modified, modified->count()) && (!spare || !spare->modifiedObjects)) {
    if (!spare) self->_spareLayer = spare = new ovdbc::SpareLayer;
    spare->modifiedObjects = modified;
    return;
  }
  modified->release();
}

// The database and the enclosing layer take a committed layer the same
// way: its forgotten global IDs first (the database posts one change
// notification for each), then its snapshots.
template <class Target>
void handOn(Target* target, const PoppedLayer& layer, bool toMany) {
  if (KSCountHashTable(layer.deletes)) {
    KSHashEnumerator walk = KSEnumerateHashTable(layer.deletes);
    while (void* gid = KSNextHashEnumeratorItem(&walk))
      target->forgetSnapshotForGlobalID(static_cast<OVGlobalID*>(gid));
  }
  target->recordSnapshots(layer.snapshots);
  if (toMany) target->recordToManySnapshots(layer.toMany);
}

void commitLayer(Ctx* self, SEL cmd) {
  ovdbc::checkAccess(self, cmd);
  uint32_t depth = ovdbc::layerCount(self);
  if (!depth) return;
  PoppedLayer layer(self);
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
  PoppedLayer layer(self);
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

void ovdbc::freeSpareLayer(OVDatabaseContext* self) {
  auto* spare = static_cast<SpareLayer*>(self->_spareLayer);
  if (!spare) return;
  self->_spareLayer = nullptr;
  KSRelease(spare->snapshots);
  KSRelease(spare->toMany);
  if (spare->deletes) KSFreeHashTable(deleteSetOf(spare->deletes));
  KSRelease(spare->deletes);
  KSRelease(spare->modifiedObjects);
  delete spare;
}

KS_REGISTER_CATEGORY(OVDatabaseContext, Transactions,
                     {
                         ks::method<beginLayer>("_beginTransaction"),
                         ks::method<commitLayer>("_commitTransaction"),
                         ks::method<rollbackLayer>("_rollbackTransaction"),
                         ks::method<saveChanges>("saveChangesInEditingContext:"),
                     });
