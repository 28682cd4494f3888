// The key map of a flattened attribute: which values of a source row supply
// the primary key of the row its path ends in. It is computed once by the
// entity along the attribute's relationship path, under the lazy-loading
// lock with a second look inside it, and dropped whenever the definition
// changes; an attribute that is not flattened has none.
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovaccess/model/_OVRelationshipSupport.h"

namespace {

KSDictionary* keyMap(OVAttribute* self, SEL) {
  KSDictionary* map = __atomic_load_n(&self->_sourceToDestinationKeyMap, __ATOMIC_ACQUIRE);
  if (map || !self->isFlattened()) return map;
  ov::HeldLazyLoadingLock hold;
  if ((map = self->_sourceToDestinationKeyMap)) return map;
  map = ov::keyMapOfEntity(self->entity(), "_keyMapForRelationshipPath:", self->relationshipPath());
  if (map) map->retain();
  __atomic_store_n(&self->_sourceToDestinationKeyMap, map, __ATOMIC_RELEASE);
  return map;
}

void setKeyMap(OVAttribute* self, SEL, KSDictionary* map) {
  self->willChange();
  ov::HeldLazyLoadingLock hold;
  ov::replaceOwned(self->_sourceToDestinationKeyMap, map ? map->retain() : nullptr);
}

KSMutableDictionary* primaryKeyForTargetRow(OVAttribute* self, SEL, KSDictionary* snapshot) {
  if (!self->isFlattened()) return nullptr;
  return ov::primaryKeyFromSnapshot(self->_sourceToDestinationKeyMap_(), snapshot);
}

}  // namespace

KS_REGISTER_CATEGORY(OVAttribute, KeyMaps,
                     {
                         ks::method<keyMap>("_sourceToDestinationKeyMap"),
                         ks::method<setKeyMap>("_setSourceToDestinationKeyMap:"),
                         ks::method<primaryKeyForTargetRow>("primaryKeyForTargetRowFromSourceDBSnapshot:"),
                     });
