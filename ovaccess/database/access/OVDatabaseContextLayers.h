// What the transaction, snapshot, row-lock and invalidation code of
// OVDatabaseContext shares: the number of open layers, the delete set a
// layer's KSValue points at, whether this context caches to-many snapshots,
// and the debug-locking check its entries make. The snapshot stack, the
// delete stack and (when it exists) the to-many stack always hold the same
// number of layers: one per transaction open on the adaptor context.
#pragma once

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSValue.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovcontrol/OVGlobalLocks.h"

struct KSHashTable;

namespace ovdbc {

inline uint32_t layerCount(OVDatabaseContext* self) { return self->_uniqueStack->count(); }

// The to-many stack exists only when caching was on at creation, so a
// context made while it was off never sees it switched on; switched off
// later, the context stops recording and reading but keeps its layers
// balanced.
inline bool cachesToMany(OVDatabaseContext* self) {
  return self->_uniqueArrayStack && _OVDatabaseContextUsesToManyCaching();
}

inline KSMutableDictionary* snapshotLayer(OVDatabaseContext* self, uint32_t i) {
  return ks::as<KSMutableDictionary>(self->_uniqueStack->objectAtIndex(i));
}
inline KSMutableDictionary* toManyLayer(OVDatabaseContext* self, uint32_t i) {
  return ks::as<KSMutableDictionary>(self->_uniqueArrayStack->objectAtIndex(i));
}
// The delete set a layer's KSValue points at. Every such value is made
// by the transaction's begin with a pointer's type, so its bytes are the
// pointer and are read whole, without the general value's conversions.
inline KSHashTable* deleteSetOf(KSValue* value) {
  KSHashTable* table = nullptr;
  value->getValue(&table);
  return table;
}
// The global IDs forgotten in layer i (object callbacks).
inline KSHashTable* deleteSet(OVDatabaseContext* self, uint32_t i) {
  return deleteSetOf(ks::as<KSValue>(self->_deleteStack->objectAtIndex(i)));
}

// Every entry of the context checks, under _OVDebugLocking, that no other
// thread holds the global object-store lock.
inline void checkAccess(OVDatabaseContext* self, SEL cmd) {
  if (_OVDebugLocking) self->_assertSafeMultiThreadedAccess(cmd);
}

// A layer's containers kept for the next transaction: every transaction a
// fetch opens ends with its layer empty, and making a layer is two
// dictionaries, a hash table, its KSValue and the modified-objects array.
// Only containers that are empty and held by nobody but the context are
// kept, so no later transaction can see what an earlier one recorded and
// no holder sees its container change. Each member is retained, or null.
struct SpareLayer {
  KSMutableDictionary* snapshots = nullptr;
  KSMutableDictionary* toMany = nullptr;
  KSValue* deletes = nullptr;  // points at an empty KSHashTable the layer owns
  KSMutableArray* modifiedObjects = nullptr;
};

// Frees the context's spare layer (at deallocation).
void freeSpareLayer(OVDatabaseContext* self);

}  // namespace ovdbc
