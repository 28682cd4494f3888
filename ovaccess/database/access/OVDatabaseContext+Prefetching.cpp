// OVDatabaseContext's prefetching and batch fetching: a relationship
// followed for a whole set of source objects with one select per level of
// key path, the destinations of a to-many relationship handed to each
// source's fault: put in straight where firing the fault would take the
// library's own road back to this context, else through _currentBatch.
// _currentBatch holds a batch only around the one message that fires the
// fault it is meant for, and is nil again however that message ends.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/_OVDatabaseKeyRuns.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVQualifierParts.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using M = OVDatabaseContext;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

OVQualifier* andAuxiliary(OVQualifier* qualifier, OVRelationship* relationship) {
  OVQualifier* auxiliary = relationship->auxiliaryQualifier();
  if (!auxiliary) return qualifier;
  KSMutableArray* both = KSMutableArray::class_()->array();
  both->addObject(qualifier);
  both->addObject(auxiliary);
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(both)->autorelease();
}

// Fires fault with batch as its content; _currentBatch is cleared on every
// way out. Answers whether the fault left _currentBatch untouched (it is
// then served by another store).
bool handOver(M* self, id fault, id batch) {
  struct Clear {
    M* context;
    ~Clear() { context->_currentBatch = nil; }
  } clear{self};
  self->_currentBatch = batch;
  ks::send<id>(fault, sel<"self">());
  return self->_currentBatch != nil;
}

// Handing a batch to a to-many fault fires it: its handler has its
// database context fire the array, which asks the fault's editing context
// for the source's destinations; the editing context asks its parent
// store (this context, or the coordinator, which asks the store of the
// source's global ID); that store answers the batch it holds in
// _currentBatch, recording the to-many snapshot, and the array takes the
// batch. Where each step is the library's own, no delegate decides about
// the fault and the parent store is this context or a coordinator naming
// it for the source, the array takes the batch here, with the snapshot
// recorded as that store would and under the lock the firing holds,
// without the firing and the routing between.
struct DirectHandOver {
  M* self;
  OVEditingContext* ec;
  bool plain = false;                               // false: every fault fires
  OVObjectStoreCoordinator* coordinator = nullptr;  // the parent store, when not self

  static bool sameAnswer(Class cls, Class base, SEL name) {
    return class_lookupMethod(cls, name) == class_lookupMethod(base, name);
  }

  DirectHandOver(M* context, OVEditingContext* editing) : self(context), ec(editing) {
    SEL destinations = sel<"objectsForSourceGlobalID:relationshipName:editingContext:">();
    if (self->_delegateRespondsTo & M::kDelegateShouldFetchArrayFault) return;
    if (!_OVDatabaseContextFiresArrayFaultsAsOwn(self->isa)) return;
    if (!sameAnswer(ec->isa, OVEditingContext::class_(), destinations)) return;
    OVObjectStore* parent = ec->_objectStore;
    if (ks::toId(parent) != ks::toId(self)) {
      Class coordinators = OVObjectStoreCoordinator::class_();
      if (!parent || !ks::rootFace(parent)->isKindOfClass(coordinators) ||
          !sameAnswer(parent->isa, coordinators, destinations) ||
          !sameAnswer(parent->isa, coordinators, sel<"objectStoreForGlobalID:">()))
        return;
      coordinator = ks::as<OVObjectStoreCoordinator>(parent);
    }
    plain = true;
  }

  // Gives array batch as firing it would; false when array must fire.
  bool handOver(id array, KSArray* batch) {
    if (!plain) return false;
    OVAccessArrayFaultHandler* handler = _OVAccessArrayFaultFiringPlainly(array);
    if (!handler || handler->_databaseContext != self || handler->_editingContext != ec ||
        (coordinator && ks::toId(coordinator->objectStoreForGlobalID(handler->_sgid)) != ks::toId(self)))
      return false;
    ks::HeldLock held(_OVGlobalObjectStoreLock);
    self->_registerSnapshot_forSourceGlobalID_relationshipName_editingContext(batch, handler->_sgid,
                                                                              handler->_relationshipName, ec);
    OVFault::class_()->clearFault(array);
    ks::as<KSMutableArray>(array)->addObjectsFromArray(batch);
    return true;
  }
};

// Whether the entity's class keeps OVEntity's way from a global ID to the
// qualifier of its row: the key dictionary of the global ID's values, and
// one key-value equality per primary-key attribute.
bool qualifiesKeysAsEntityDoes(OVEntity* entity) {
  Class base = OVEntity::class_();
  for (SEL name : {sel<"qualifierForDBSnapshot:">(), sel<"qualifierForPrimaryKey:">(), sel<"primaryKeyForGlobalID:">(),
                   sel<"_dictionaryForPrimaryKey">()})
    if (class_lookupMethod(entity->isa, name) != class_lookupMethod(base, name)) return false;
  return true;
}

// The or-qualifier of the primary keys of objects[from, to) as the entity
// qualifies its rows. With a single primary-key attribute and the entity's
// class keeping OVEntity's way, each key's equality is made straight from
// its global ID's value, without the key dictionary between.
OVQualifier* keyQualifier(OVEntity* entity, KSArray* objects, uint32_t from, uint32_t to, OVEditingContext* ec) {
  std::vector<id> keys;
  keys.reserve(to - from);
  KSArray* names = entity->primaryKeyAttributeNames();
  auto* name = names && names->count() == 1 && qualifiesKeysAsEntityDoes(entity)
                   ? ks::as<KSString>(names->objectAtIndex(0))
                   : nullptr;
  Class keyIDs = OVKeyGlobalID::class_();
  for (uint32_t i = from; i < to; i++) {
    OVGlobalID* gid = ec->globalIDForObject(objects->objectAtIndex(i));
    if (name && gid && ks::rootFace(gid)->isKindOfClass(keyIDs)) {
      auto* keyID = ks::as<OVKeyGlobalID>(gid);
      id value = keyID->keyCount() ? keyID->keyValues()[0] : nil;
      keys.push_back(ks::toId(OVKeyValueQualifier::class_()
                                  ->alloc()
                                  ->initWithKey_operatorSelector_value(name, sel<"isEqualTo:">(),
                                                                       value ? value : OVNull::class_()->null())
                                  ->autorelease()));
      continue;
    }
    keys.push_back(ks::toId(entity->qualifierForDBSnapshot(entity->primaryKeyForGlobalID(gid))));
  }
  return OVOrQualifier::class_()
      ->alloc()
      ->initWithQualifierArray(_OVQualifierPartsArray(keys.data(), static_cast<uint32_t>(keys.size())))
      ->autorelease();
}

KSArray* slice(KSArray* objects, uint32_t from, uint32_t to) {
  return objects->subarrayWithRange(KSMakeRange(from, to - from));
}

// ---- Prefetching.

void performPrefetch(M* self, SEL, OVFetchSpecification* fetch, OVEditingContext* ec, KSArray* sources,
                     KSArray* hints) {
  OVEntity* entity = self->_database->entityNamed(fetch->entityName());
  if (!entity || !hints || !hints->count() || !sources->count()) return;
  KSArray* subEntities = entity->subEntities();
  if (fetch->isDeep() && (entity->isAbstractEntity() || (subEntities && subEntities->count()))) return;

  KSArray* sorted = hints->sortedArrayUsingSelector(sel<"compare:">());
  KSString* dot = s(".");
  KSMutableArray* firsts = KSMutableArray::class_()->array();
  KSMutableDictionary* groups = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0, n = sorted->count(); i < n; i++) {
    auto* path = ks::as<KSString>(sorted->objectAtIndex(i));
    KSRange r = path->rangeOfString(dot);
    KSString* first = r.length ? path->substringToIndex(r.location) : path;
    auto* group = ks::as<KSMutableArray>(groups->objectForKey(first));
    if (!group) {
      group = KSMutableArray::class_()->array();
      groups->setObject_forKey(group, first);
      firsts->addObject(first);
    }
    group->addObject(path);
  }

  // A limited fetch holds only some of the rows its qualifier matches: its
  // destinations are those of the fetched objects, named by their keys,
  // at most kMaxKeysPerStatement of them in one statement.
  uint32_t total = sources->count();
  uint32_t step = fetch->fetchLimit() ? ovdbc::kMaxKeysPerStatement : total;
  for (uint32_t g = 0, n = firsts->count(); g < n; g++) {
    auto* first = ks::as<KSString>(firsts->objectAtIndex(g));
    for (uint32_t from = 0; from < total; from += step) {
      uint32_t to = from + step < total ? from + step : total;
      OVQualifier* qualifier =
          fetch->fetchLimit() ? keyQualifier(entity, sources, from, to, ec) : fetch->qualifier();
      OVFetchSpecification* follow =
          OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
              fetch->entityName(), qualifier, nil);
      follow->setLocksObjects(fetch->locksObjects());
      follow->setRefreshesRefetchedObjects(fetch->refreshesRefetchedObjects());
      follow->setPrefetchingRelationshipKeyPaths(ks::as<KSArray>(groups->objectForKey(first)));
      self->_followFetchSpecification_relationshipName_sourceObjects_editingContext(
          follow, first, step == total ? sources : slice(sources, from, to), ec);
    }
  }
}

void follow(M* self, SEL, OVFetchSpecification* fetch, KSString* name, KSArray* sources, OVEditingContext* ec) {
  OVEntity* entity = self->_database->entityNamed(fetch->entityName());
  OVRelationship* relationship = entity ? entity->relationshipNamed(name) : nullptr;
  if (!relationship) {
    KSLog(ks::str<"Malformed hints in fetch %@">(), fetch);
    return;
  }
  KSMutableArray* remaining = KSMutableArray::class_()->array();
  KSArray* paths = fetch->prefetchingRelationshipKeyPaths();
  KSString* dot = s(".");
  for (uint32_t i = 0, n = paths ? paths->count() : 0; i < n; i++) {
    auto* path = ks::as<KSString>(paths->objectAtIndex(i));
    KSRange r = path->rangeOfString(dot);
    if (r.length) remaining->addObject(path->substringFromIndex(r.location + 1));
  }
  OVFetchSpecification* copy = fetch->copy()->autorelease();
  copy->setPrefetchingRelationshipKeyPaths(remaining);
  copy->setEntityName(relationship->destinationEntity()->name());
  if (!copy->qualifier()) {
    // Matches every row; it gives the migration below something to carry.
    KSString* key = ks::as<KSString>(relationship->entity()->primaryKeyAttributeNames()->objectAtIndex(0));
    copy->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(ks::format("%@ = %@", key, key)));
  }

  if (!relationship->isToMany()) {
    OVQualifier* migrated =
        copy->qualifier()->qualifierMigratedFromEntity_relationshipPath(relationship->entity(), relationship->name());
    copy->setQualifier(andAuxiliary(migrated, relationship));
    if (!relationship->foreignKeyInDestination()) copy->setUsesDistinct(YES);
    self->objectsWithFetchSpecification_editingContext(copy, ec);
    return;
  }
  if (!relationship->isMultiHop()) {
    self->_followToManyRelationship_withFetchSpecification_sourceObjects_editingContext(relationship, copy, sources,
                                                                                        ec);
    return;
  }
  if (!relationship->isToManyToOne())
    ks::raise(KSInternalInconsistencyException,
              "Prefetching relationships and batch faulting are not supported for multihops relationships (in "
              "this case %@)",
              relationship->name());

  // Many-to-many: the destinations first, then the rows between.
  OVFetchSpecification* between = copy->copy()->autorelease();
  copy->setUsesDistinct(YES);
  copy->setQualifier(
      copy->qualifier()->qualifierMigratedFromEntity_relationshipPath(relationship->entity(), relationship->name()));
  self->objectsWithFetchSpecification_editingContext(copy, ec);

  OVDatabaseChannel* channel = self->availableChannel();
  if (!channel) ks::raise(KSInternalInconsistencyException, "No adaptor channel available.");
  OVAdaptorChannel* adaptorChannel = channel->adaptorChannel();
  OVRelationship* firstHop = relationship->firstRelationship();
  OVRelationship* lastHop = relationship->lastRelationship();
  OVEntity* intermediate = firstHop->destinationEntity();
  OVQualifier* rowsQualifier =
      between->qualifier()->qualifierMigratedFromEntity_relationshipPath(relationship->entity(), firstHop->name());
  rowsQualifier = rowsQualifier->schemaBasedQualifierWithRootEntity(intermediate);
  OVFetchSpecification* rowsFetch =
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(intermediate->name(),
                                                                                                rowsQualifier, nil);
  if (!adaptorChannel->isOpen()) adaptorChannel->openChannel();
  adaptorChannel->selectAttributes_fetchSpecification_lock_entity(relationship->_intermediateAttributes(), rowsFetch,
                                                                  NO, intermediate);
  KSMutableArray* rows = KSMutableArray::class_()->array();
  while (KSDictionary* row = adaptorChannel->fetchRowWithZone(ec->zone())) rows->addObject(row);

  OVRelationship* backHop = firstHop->anyInverseRelationship();
  OVEntity* sourceEntity = relationship->entity();
  OVEntity* destinationEntity = lastHop->destinationEntity();
  for (uint32_t i = 0, n = sources->count(); i < n; i++) {
    id source = sources->objectAtIndex(i);
    id value = ks::rootFace(source)->storedValueForKey(name);
    if (!OVFault::class_()->isFault(value)) continue;
    if (handOver(self, value, value)) continue;  // served elsewhere
    OVGlobalID* sgid = ec->globalIDForObject(source);
    KSMutableArray* content = KSMutableArray::class_()->array();
    for (uint32_t j = 0, m = rows->count(); j < m; j++) {
      auto* row = ks::as<KSDictionary>(rows->objectAtIndex(j));
      OVGlobalID* rowSource = sourceEntity->globalIDForRow(backHop->primaryKeyForTargetRowFromSourceDBSnapshot(row));
      if (!rowSource || !ks::rootFace(rowSource)->isEqual(sgid)) continue;
      OVGlobalID* dgid = destinationEntity->globalIDForRow(lastHop->primaryKeyForTargetRowFromSourceDBSnapshot(row));
      if (dgid) content->addObject(ec->faultForGlobalID_editingContext(dgid, ec));
    }
    handOver(self, value, content);
  }
}

void followToMany(M* self, SEL, OVRelationship* relationship, OVFetchSpecification* fetch, KSArray* sources,
                  OVEditingContext* ec) {
  OVRelationship* inverse = relationship->anyInverseRelationship();
  OVQualifier* migrated =
      fetch->qualifier()->qualifierMigratedFromEntity_relationshipPath(relationship->entity(), relationship->name());
  fetch->setQualifier(andAuxiliary(migrated, relationship));
  KSArray* destinations = self->objectsWithFetchSpecification_editingContext(fetch, ec);

  KSMutableDictionary* groups = KSMutableDictionary::class_()->dictionary();
  OVEntity* sourceEntity = inverse->destinationEntity();
  // Destinations come mostly in runs of one source. Where the global ID
  // depends on the key's values alone, a key equal to the last one names
  // the same source, so its group is the last one's, with no global ID
  // made and looked up for it; where the relationship makes its keys by
  // its mapping of snapshot slots, equal values in those slots already
  // make an equal key, and the key itself is not made either.
  bool sameKeySameSource = ovkeys::globalIDDependsOnKeyOnly(sourceEntity);
  bool mappedKeys = sameKeySameSource && ovkeys::makesKeysByMapping(inverse);
  _OVMKKDSubsetMapping* mapping = nullptr;  // read once a key was made, so it exists
  KSDictionary* lastSnapshot = nullptr;
  KSDictionary* lastKey = nullptr;
  KSMutableArray* lastGroup = nullptr;
  for (uint32_t i = 0, n = destinations->count(); i < n; i++) {
    id destination = destinations->objectAtIndex(i);
    KSDictionary* snapshot = self->snapshotForGlobalID(ec->globalIDForObject(destination));
    if (mapping && snapshot && ovkeys::sameMappedSlots(snapshot, lastSnapshot, mapping)) {
      lastGroup->addObject(destination);
      continue;
    }
    KSDictionary* key = snapshot ? inverse->_foreignKeyForSourceRow(snapshot) : nullptr;
    if (sameKeySameSource && lastKey && key && ovkeys::sameKey(key, lastKey)) {
      lastGroup->addObject(destination);
      lastSnapshot = snapshot;
      continue;
    }
    OVGlobalID* sgid = key ? sourceEntity->globalIDForRow(key) : nullptr;
    if (!sgid) continue;
    auto* group = ks::as<KSMutableArray>(groups->objectForKey(sgid));
    if (!group) {
      group = KSMutableArray::class_()->array();
      groups->setObject_forKey(group, sgid);
    }
    group->addObject(destination);
    lastSnapshot = snapshot;
    lastKey = key;
    lastGroup = group;
    if (mappedKeys && !mapping) mapping = inverse->_sourceRowToForeignKeyMapping_();
  }
  KSString* name = relationship->name();
  DirectHandOver direct(self, ec);
  for (uint32_t i = 0, n = sources->count(); i < n; i++) {
    id source = sources->objectAtIndex(i);
    id value = ks::rootFace(source)->storedValueForKey(name);
    if (!OVFault::class_()->isFault(value)) continue;
    auto* group = ks::as<KSArray>(groups->objectForKey(ec->globalIDForObject(source)));
    KSArray* batch = group ? group : KSArray::class_()->array();
    if (!direct.handOver(value, batch)) handOver(self, value, batch);
  }
}

// ---- Batch fetching.

void batchFetch(M* self, SEL cmd, OVRelationship* relationship, KSArray* sources, OVEditingContext* ec) {
  id description = ks::toId(relationship->entity()->classDescriptionForInstances());
  for (uint32_t i = 0, n = sources->count(); i < n; i++) {
    id object = sources->objectAtIndex(i);
    if (ks::toId(ks::rootFace(object)->classDescription()) != description)
      ks::raise(KSInternalInconsistencyException,
                "%s: Object %@ is not originating from the entity %@ source of the relationship %@", sel_getName(cmd),
                object, relationship->entity()->name(), relationship->name());
  }
  self->_batchFetchRelationship_forSourceObjects_editingContext(relationship, sources, ec);
}

// The sources' keys go into one or-qualifier per statement; databases
// bound its size (an expression depth, a number of parameters), so a
// statement carries at most kMaxKeysPerStatement of them.
void batchFetchUnchecked(M* self, SEL, OVRelationship* relationship, KSArray* sources, OVEditingContext* ec) {
  OVEntity* entity = relationship->entity();
  KSArray* paths = KSArray::class_()->arrayWithObject(relationship->name());
  for (uint32_t from = 0, total = sources->count(); from < total; from += ovdbc::kMaxKeysPerStatement) {
    uint32_t to = from + ovdbc::kMaxKeysPerStatement < total ? from + ovdbc::kMaxKeysPerStatement : total;
    OVFetchSpecification* fetch =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
            entity->name(), keyQualifier(entity, sources, from, to, ec), nil);
    fetch->setPrefetchingRelationshipKeyPaths(paths);
    self->_followFetchSpecification_relationshipName_sourceObjects_editingContext(
        fetch, relationship->name(), from == 0 && to == total ? sources : slice(sources, from, to), ec);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, Prefetching,
                     {
                         ks::method<performPrefetch>(
                             "_performPrefetchForFetchSpecification:editingContext:sourceObjects:"
                             "prefetchingHintArray:"),
                         ks::method<follow>("_followFetchSpecification:relationshipName:sourceObjects:editingContext:"),
                         ks::method<followToMany>(
                             "_followToManyRelationship:withFetchSpecification:sourceObjects:editingContext:"),
                         ks::method<batchFetch>("batchFetchRelationship:forSourceObjects:editingContext:"),
                         ks::method<batchFetchUnchecked>("_batchFetchRelationship:forSourceObjects:editingContext:"),
                     });
