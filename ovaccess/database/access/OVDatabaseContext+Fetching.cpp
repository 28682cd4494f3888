// OVDatabaseContext's fetching: objects through a database channel (with the
// delegate's say, a pool per object, limits and the message handler), raw
// rows, the result caches of entities that cache their objects, and the
// initialisation of objects from snapshots. Every fetch runs under the
// global object-store lock, released on every way out; the ignore-caching
// flag is set only while a cache is filled or read.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/_OVDatabaseFetching.h"
#include "ovaccess/database/access/_OVDatabaseKeyRuns.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using M = OVDatabaseContext;

// Sets the ignore-caching flag for a scope and puts back what it was.
class IgnoringEntityCaching {
 public:
  explicit IgnoringEntityCaching(M* context)
      : context_(context), was_(context->_flags & M::kIgnoreEntityCaching) {
    context_->_flags |= M::kIgnoreEntityCaching;
  }
  ~IgnoringEntityCaching() {
    if (!was_) context_->_flags &= ~M::kIgnoreEntityCaching;
  }
  IgnoringEntityCaching(const IgnoringEntityCaching&) = delete;
  IgnoringEntityCaching& operator=(const IgnoringEntityCaching&) = delete;

 private:
  M* context_;
  uint32_t was_;
};

// The fetch limit and the handler asked once it is reached.
struct Limit {
  uint32_t limit = 0;  // 0: none
  id handler = nil;
};

Limit limitOf(OVFetchSpecification* fetch, OVEditingContext* ec) {
  Limit limit;
  limit.limit = fetch->fetchLimit();
  if (limit.limit && fetch->promptsAfterFetchLimit()) {
    id handler = ec->messageHandler();
    SEL question = sel<"editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:objectStore:">();
    if (handler && ks::rootFace(handler)->respondsToSelector(question)) limit.handler = handler;
  }
  return limit;
}

// Appends next() until it answers nil or the limit stops the loop. Each
// pass has its own pool level, opened and closed on the thread's pool
// stack without a pool object made for it; an exception leaves the pass's
// level and goes on alive.
template <class Next>
void collect(M* self, OVEditingContext* ec, const Limit& limit, KSMutableArray* into, Next next) {
  for (;;) {
    uint32_t level = KSPushAutoreleasePool(0);
    bool more = false;
    // A plain try block, not a handler frame for every object: a raise
    // goes to the frame in force around the fetch and passes through here
    // on its way, its exception kept from the pool it may have been made in.
    try {
      if (id item = next()) {
        into->addObject(item);
        uint32_t count = into->count();
        more = true;
        if (limit.limit && count >= limit.limit)
          more = limit.handler &&
                 ks::send<BOOL>(limit.handler,
                                sel<"editingContext:shouldContinueFetchingWithCurrentObjectCount:originalLimit:"
                                    "objectStore:">(),
                                ec, count, limit.limit, self);
      }
    } catch (const ks::Raise& raise) {
      KSRetain(raise.exception);
      KSPopAutoreleasePool(level);
      KSAutorelease(raise.exception);
      throw;
    }
    KSPopAutoreleasePool(level);
    if (!more) return;
  }
}

void tellDidFetch(M* self, KSArray* objects, OVFetchSpecification* fetch, OVEditingContext* ec) {
  if (self->_delegateRespondsTo & M::kDelegateDidFetchObjects)
    ks::send<void>(self->_delegate, sel<"databaseContext:didFetchObjects:fetchSpecification:editingContext:">(), self,
                   objects, fetch, ec);
}

// Whether a deep fetch can be answered from the entity's cached objects.
bool answersFromCache(OVFetchSpecification* fetch, OVEntity* entity) {
  if (!fetch->isDeep()) return false;
  OVQualifier* qualifier = fetch->qualifier();
  return !qualifier || !qualifier->validateKeysWithRootClassDescription(ks::toId(entity->classDescriptionForInstances()));
}

// Empties the last to-one keys that rows of a fetch compare with (see
// toOneGlobalID); every object fetch starts without them.
void forgetToOneRuns(M* self) {
  if (self->_toOneRuns) static_cast<ovkeys::ToOneRuns*>(self->_toOneRuns)->clear();
}

KSArray* objectsWithFetch(M* self, SEL _cmd, OVFetchSpecification* fetch, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (self->_delegateRespondsTo & M::kDelegateShouldFetchObjects)
    if (auto* answer = ks::send<KSArray*>(
            self->_delegate, sel<"databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:">(), self,
            fetch, ec))
      return answer;
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  OVEntity* entity = self->_database->entityNamed(fetch->entityName());
  if (KSArray* keyPaths = fetch->rawRowKeyPaths())
    return self->_fetchRawRowKeyPaths_withFetchSpecification_entity_editingContext(keyPaths, fetch, entity, ec);
  if (entity && !(self->_flags & M::kIgnoreEntityCaching) && entity->cachesObjects()) {
    self->_populateCacheForFetchSpecification_editingContext(fetch, ec);
    if (answersFromCache(fetch, entity)) return self->_objectsFromEntityCacheWithFetchSpec_editingContext(fetch, ec);
  }
  OVDatabaseChannel* channel = self->_obtainOpenChannel();
  channel->selectObjectsWithFetchSpecification_editingContext(fetch, ec);
  self->_currentGeneration++;
  forgetToOneRuns(self);
  KSMutableArray* objects = KSMutableArray::class_()->array();
  collect(self, ec, limitOf(fetch, ec), objects, [channel] { return channel->fetchObject(); });
  channel->cancelFetch();
  KSArray* hints = fetch->prefetchingRelationshipKeyPaths();
  if (hints && hints->count())
    self->_performPrefetchForFetchSpecification_editingContext_sourceObjects_prefetchingHintArray(fetch, ec, objects,
                                                                                                   hints);
  tellDidFetch(self, objects, fetch, ec);
  return objects;
}

KSArray* fetchRawRows(M* self, SEL _cmd, KSArray* keyPaths, OVFetchSpecification* fetch, OVEntity* entity,
                      OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVDatabaseChannel* channel = self->availableChannel();
  if (!channel)
    ks::raise(KSInternalInconsistencyException, "%@ -- %@ 0x%x: no database channel is available",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  OVAdaptorChannel* adaptorChannel = channel->adaptorChannel();
  KSArray* attributes;
  if (keyPaths->count()) {
    KSMutableArray* made = KSMutableArray::class_()->arrayWithCapacity(keyPaths->count());
    for (uint32_t i = 0, n = keyPaths->count(); i < n; i++) {
      auto* keyPath = ks::as<KSString>(keyPaths->objectAtIndex(i));
      OVAttribute* attribute = entity->attributeNamed(keyPath);
      if (!attribute)
        attribute = OVAttribute::class_()->alloc()->_initRawWithEntity_definition(entity, keyPath)->autorelease();
      made->addObject(attribute);
    }
    adaptorChannel->_setRawDictionaryInitializerForAttributes(made);
    attributes = made;
  } else {
    attributes = entity->attributesToFetch();
  }
  OVSQLExpression* custom = ovfetch::customQuery(self->_database, fetch);
  if (!custom) {
    OVQualifier* qualifier = fetch->qualifier();
    OVQualifier* converted = qualifier ? qualifier->schemaBasedQualifierWithRootEntity(entity) : nullptr;
    if (converted != qualifier) {
      fetch = fetch->copy()->autorelease();
      fetch->setQualifier(converted);
    }
  }
  if (!adaptorChannel->isOpen()) adaptorChannel->openChannel();
  if (custom) {
    adaptorChannel->evaluateExpression(custom);
    adaptorChannel->setAttributesToFetch(attributes);
  } else {
    adaptorChannel->selectAttributes_fetchSpecification_lock_entity(attributes, fetch, NO, entity);
  }
  KSMutableArray* rows = KSMutableArray::class_()->array();
  KSZone* zone = ec->zone();
  collect(self, ec, limitOf(fetch, ec), rows, [adaptorChannel, zone] { return ks::toId(adaptorChannel->fetchRowWithZone(zone)); });
  if (adaptorChannel->isFetchInProgress()) adaptorChannel->cancelFetch();
  tellDidFetch(self, rows, fetch, ec);
  return rows;
}

id faultForRawRow(M* self, SEL _cmd, KSDictionary* row, KSString* entityName, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  OVGlobalID* gid;
  {
    ks::HeldLock held(_OVGlobalObjectStoreLock);
    gid = self->_database->entityNamed(entityName)->globalIDForRow(row);
  }
  if (!gid)
    ks::raise(KSInvalidArgumentException, "%s: Raw row %@ does not contain primary key information for entity %@.\n",
              sel_getName(_cmd), row, entityName);
  return ec->faultForGlobalID_editingContext(gid, ec);
}

// ---- Result caches.

void populateCache(M* self, SEL _cmd, OVFetchSpecification* fetch, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSString* name = fetch->entityName();
  if (self->_database->resultCacheForEntityNamed(name)) return;
  OVFetchSpecification* all =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(name, nil, nil);
  KSArray* objects;
  {
    IgnoringEntityCaching ignoring(self);
    objects = self->objectsWithFetchSpecification_editingContext(all, ec);
  }
  KSMutableArray* gids = KSMutableArray::class_()->arrayWithCapacity(objects->count());
  for (uint32_t i = objects->count(); i-- > 0;)
    if (OVGlobalID* gid = ec->globalIDForObject(objects->objectAtIndex(i))) gids->addObject(gid);
  self->_database->setResultCache_forEntityNamed(gids, name);
}

KSArray* objectsFromCache(M* self, SEL _cmd, OVFetchSpecification* fetch, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  IgnoringEntityCaching ignoring(self);
  KSString* name = fetch->entityName();
  KSArray* cache = self->_database->resultCacheForEntityNamed(name);
  if (!cache) {
    self->_populateCacheForFetchSpecification_editingContext(fetch, ec);
    cache = self->_database->resultCacheForEntityNamed(name);
  }
  KSMutableArray* objects = KSMutableArray::class_()->arrayWithCapacity(cache->count());
  for (uint32_t i = cache->count(); i-- > 0;)
    if (id object = ec->faultForGlobalID_editingContext(ks::as<OVGlobalID>(cache->objectAtIndex(i)), ec))
      objects->addObject(object);
  KSArray* result = objects;
  if (OVQualifier* qualifier = fetch->qualifier()) result = result->filteredArrayUsingQualifier(qualifier);
  KSArray* orderings = fetch->sortOrderings();
  if (orderings && orderings->count()) result = result->sortedArrayUsingKeyOrderArray(orderings);
  return result;
}

// ---- Initialising objects.

void initializeWithGlobalID(M* self, SEL _cmd, id object, OVGlobalID* gid, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  OVEntity* entity;
  KSDictionary* snapshot;
  OVGlobalID* current = self->_currentGlobalID;
  if (current && (current == gid || ks::rootFace(current)->isEqual(gid))) {
    entity = self->_lastEntity;
    snapshot = self->_currentSnapshot;
  } else {
    if (gid->isTemporary()) return;
    snapshot = self->snapshotForGlobalID(gid);
    bool final = ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()) && ks::as<OVKeyGlobalID>(gid)->isFinal();
    if (final) {
      entity = self->entityForGlobalID(gid);
    } else {
      id registered = ec->objectForGlobalID(gid);
      if (!registered)
        ks::raise(KSInternalInconsistencyException, "%s: No object for gid %@ in %@", sel_getName(_cmd), gid, ec);
      entity = self->_database->entityForObject(registered);
    }
  }
  if (!snapshot) ks::raise(KSInternalInconsistencyException, "%s: No snapshot for gid %@", sel_getName(_cmd), gid);
  self->initializeObject_row_entity_editingContext(object, snapshot, entity, ec);
  self->_database->incrementSnapshotCountForGlobalID(gid);
}

// The global ID of the destination of a to-one relationship for row, or
// nil when row's foreign key is missing or all null. The rows of a fetch
// come in runs of one foreign key (a department's employees): where the
// relationship makes its keys by its mapping of slots and the destination's
// global IDs depend on the key alone, a row holding the last key's values
// takes the last global ID, and neither a key nor a global ID is made for it.
OVGlobalID* toOneGlobalID(M* self, OVRelationship* relationship, KSDictionary* row, id null) {
  auto* kept = static_cast<ovkeys::ToOneRuns*>(self->_toOneRuns);
  if (kept)
    if (OVGlobalID* gid = kept->find(relationship, row)) return gid;
  KSDictionary* key = relationship->_foreignKeyForSourceRow(row);
  if (!key || !key->containsObjectsNotIdenticalTo(null)) return nullptr;
  OVEntity* destination = relationship->destinationEntity();
  OVGlobalID* gid = destination->globalIDForRow(key);
  if (gid && ovkeys::makesKeysByMapping(relationship) && ovkeys::globalIDDependsOnKeyOnly(destination)) {
    if (!kept) self->_toOneRuns = kept = new ovkeys::ToOneRuns;
    kept->keep(relationship, key, gid);
  }
  return gid;
}

// The global ID entity gives row: the row's own one when row is the
// snapshot of the row being made into an object and the entity's global
// IDs depend on the key alone (the fetch made it from the same key values).
OVGlobalID* sourceGlobalID(M* self, OVEntity* entity, KSDictionary* row) {
  if (row == self->_currentSnapshot && entity == self->_lastEntity && self->_currentGlobalID &&
      ovkeys::globalIDDependsOnKeyOnly(entity))
    return self->_currentGlobalID;
  return entity->globalIDForRow(row);
}

void initializeFromRow(M* self, SEL _cmd, id object, KSDictionary* row, OVEntity* entity, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  // The remembered row and last key are the fetch's, read and set under its lock.
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  KSObject* target = ks::rootFace(object);
  id null = OVNull::class_()->null();
  KSArray* names = entity->classPropertyAttributeNames();
  for (uint32_t i = names->count(); i-- > 0;) {
    auto* name = ks::as<KSString>(names->objectAtIndex(i));
    id value = row->objectForKey(name);
    target->takeStoredValue_forKey(value == null ? nil : value, name);
  }
  KSArray* relationships = entity->_relationshipsToFaultForRow(row);
  for (uint32_t i = 0, n = relationships ? relationships->count() : 0; i < n; i++) {
    auto* relationship = ks::as<OVRelationship>(relationships->objectAtIndex(i));
    KSString* name = relationship->name();
    id value;
    if (relationship->isToMany()) {
      value = self->arrayFaultWithSourceGlobalID_relationshipName_editingContext(sourceGlobalID(self, entity, row),
                                                                                 name, ec);
    } else {
      OVGlobalID* gid = toOneGlobalID(self, relationship, row, null);
      if (!gid) continue;
      value = ec->faultForGlobalID_editingContext(gid, ec);
    }
    target->takeStoredValue_forKey(value, name);
  }
}

KSArray* filterArray(M* self, SEL _cmd, KSArray* objects, OVQualifier* qualifier, OVEditingContext* ec) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  KSMutableArray* kept = KSMutableArray::class_()->arrayWithCapacity(objects->count());
  for (uint32_t i = 0, n = objects->count(); i < n; i++) {
    id object = objects->objectAtIndex(i);
    OVGlobalID* gid = ec->globalIDForObject(object);
    KSDictionary* snapshot = gid ? self->snapshotForGlobalID(gid) : nullptr;
    if (qualifier->evaluateWithObject(snapshot)) kept->addObject(object);
  }
  return kept;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Fetching,
                     {
                         ks::method<objectsWithFetch>("objectsWithFetchSpecification:editingContext:"),
                         ks::method<fetchRawRows>("_fetchRawRowKeyPaths:withFetchSpecification:entity:editingContext:"),
                         ks::method<faultForRawRow>("faultForRawRow:entityNamed:editingContext:"),
                         ks::method<populateCache>("_populateCacheForFetchSpecification:editingContext:"),
                         ks::method<objectsFromCache>("_objectsFromEntityCacheWithFetchSpec:editingContext:"),
                         ks::method<initializeWithGlobalID>("initializeObject:withGlobalID:editingContext:"),
                         ks::method<initializeFromRow>("initializeObject:row:entity:editingContext:"),
                         ks::method<filterArray>("_filterArray:withQualifier:editingContext:"),
                     });
