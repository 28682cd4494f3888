// OVDatabase's result caches: per entity, the global IDs of all its rows.
// While an array is cached each of its global IDs holds one snapshot count,
// taken when it is set and given back when it is invalidated; a cache that is
// refused gives back every count it had taken.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/_OVDatabaseSnapshots.h"
#include "ovcontrol/OVGlobalID.h"

namespace {

using M = OVDatabase;

OVGlobalID* globalIDAt(KSArray* gids, uint32_t index) { return ks::as<OVGlobalID>(gids->objectAtIndex(index)); }

// Gives back the counts of gids, last first.
void decrementAll(M* self, KSArray* gids) {
  for (uint32_t i = gids->count(); i-- > 0;) self->decrementSnapshotCountForGlobalID(globalIDAt(gids, i));
}

KSArray* resultCacheForEntityNamed(M* self, SEL, KSString* name) {
  return ks::as<KSArray>(self->_entityCache->objectForKey(name));
}

void setResultCache(M* self, SEL, KSArray* gids, KSString* name) {
  if (!self->_entityCache) self->_entityCache = KSMutableDictionary::class_()->alloc()->init();
  uint32_t count = gids->count();
  uint32_t i = count;
  KS_DURING
    while (i-- > 0) self->incrementSnapshotCountForGlobalID(globalIDAt(gids, i));
  KS_HANDLER
    // The counts already taken go back as they came: lowered, not
    // decremented, so that a snapshot nobody else holds is not forgotten
    // by a cache that never existed.
    if (ov::db::countingEnabled())
      for (uint32_t j = count; j-- > i + 1;)
        if (_OVSnapshotRecord* record = ov::db::lookup(self, globalIDAt(gids, j))) record->count--;
    localException->raise();
  KS_ENDHANDLER
  self->_entityCache->setObject_forKey(gids, name);
}

void invalidateResultCacheForEntityNamed(M* self, SEL, KSString* name) {
  KSArray* gids = self->resultCacheForEntityNamed(name);
  if (!gids) return;
  KSRetain(gids);
  decrementAll(self, gids);
  self->_entityCache->removeObjectForKey(name);
  KSRelease(gids);
}

void invalidateResultCache(M* self, SEL) {
  KSMutableDictionary* caches = self->_entityCache;
  if (!caches) return;
  KSArray* names = caches->allKeys();
  for (uint32_t i = 0, n = names->count(); i < n; i++)
    decrementAll(self, ks::as<KSArray>(caches->objectForKey(names->objectAtIndex(i))));
  self->_entityCache = nullptr;
  KSRelease(caches);
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabase, OVResultCaches,
                     {
                         ks::method<resultCacheForEntityNamed>("resultCacheForEntityNamed:"),
                         ks::method<setResultCache>("setResultCache:forEntityNamed:"),
                         ks::method<invalidateResultCacheForEntityNamed>("invalidateResultCacheForEntityNamed:"),
                         ks::method<invalidateResultCache>("invalidateResultCache"),
                     });
