// The database context's faults: making to-one and to-many faults, turning
// objects back into faults, firing them (a to-one fault together with a
// batch of its pending neighbours of the same generation and editing
// context), the destination objects of a to-many relationship (batch-
// fetched for the sources of its pending neighbours likewise), and the
// snapshot counts an editing context gives back. Every pending handler sits
// in the list of its entity (to-one) or destination entity (to-many) until
// its fault is cleared; lists are changed only under the global lock.
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVAccessFaultHandler.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;
using M = OVDatabaseContext;

OVKeyGlobalID* keyGlobalID(SEL cmd, OVGlobalID* gid) {
  if (!gid || !ks::rootFace(gid)->isKindOfClass(OVKeyGlobalID::class_()))
    ks::raise(KSInvalidArgumentException,
              "%s: The globalID %@ must be an OVKeyGlobalID to be able to construct a fault.", sel_getName(cmd), gid);
  return ks::as<OVKeyGlobalID>(gid);
}

// The head of the list of name in buffer, made on first use.
OVAccessGenericFaultHandler* headOf(KSMutableDictionary* buffer, KSString* name) {
  id head = buffer->objectForKey(name);
  if (!head) {
    head = OVAccessGenericFaultHandler::class_()->alloc()->init();
    buffer->setObject_forKey(head, name);
    KSRelease(head);
  }
  return ks::as<OVAccessGenericFaultHandler>(head);
}

// Observer notices are off for the scope, also when it is left by a raise.
struct NoObserverNotices {
  NoObserverNotices() { OVObserverCenter::class_()->suppressObserverNotification(); }
  ~NoObserverNotices() { OVObserverCenter::class_()->enableObserverNotification(); }
};

struct Retained {
  id object;
  explicit Retained(id o) : object(KSRetain(o)) {}
  ~Retained() { KSRelease(object); }
  Retained(const Retained&) = delete;
  Retained& operator=(const Retained&) = delete;
};

// ---- Making faults.

void turnToFault(M* self, SEL, id object, OVGlobalID* gid, OVEditingContext* ec, BOOL) {
  OVKeyGlobalID* key = ks::as<OVKeyGlobalID>(gid);
  OVAccessFaultHandler* handler =
      OVAccessFaultHandler::class_()->alloc()->initWithGlobalID_databaseContext_editingContext(key, self, ec);
  handler->linkAfter_usingGeneration(headOf(self->_batchFaultBuffer, key->entityName()), self->_currentGeneration);
  OVFault::class_()->makeObjectIntoFault_withHandler(object, handler);
  KSRelease(handler);
}

id faultForGlobalID(M* self, SEL cmd, OVGlobalID* gid, OVEditingContext* ec) {
  OVKeyGlobalID* key = keyGlobalID(cmd, gid);
  id object;
  {
    ks::HeldLock held(_OVGlobalObjectStoreLock);
    OVEntity* entity = self->entityForGlobalID(key);
    if (key->isFinal())
      object = entity->classDescriptionForInstances()->createInstanceWithEditingContext_globalID_zone(ec, key,
                                                                                                   ec->zone());
    else
      object = ks::rootFace(entity->allocBiggestObjectWithZone(ec->zone()))->autorelease();
    self->_turnToFault_gid_editingContext_isComplete(object, key, ec, NO);
  }
  ec->recordObject_globalID(object, key);
  return object;
}

void refaultObject(M* self, SEL cmd, id object, OVGlobalID* gid, OVEditingContext* ec) {
  keyGlobalID(cmd, gid);
  if (OVFault::class_()->isFault(object)) return;
  {
    NoObserverNotices quiet;
    ks::rootFace(object)->clearProperties();
  }
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  self->_turnToFault_gid_editingContext_isComplete(object, gid, ec, NO);
}

// A relationship the model does not know leaves the handler in no list;
// its firing reports the missing relationship.
KSArray* arrayFault(M* self, SEL cmd, OVGlobalID* sgid, KSString* name, OVEditingContext* ec) {
  OVKeyGlobalID* key = keyGlobalID(cmd, sgid);
  KSMutableArray* array = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(0)->autorelease();
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  OVAccessArrayFaultHandler* handler =
      OVAccessArrayFaultHandler::class_()->alloc()->initWithSourceGlobalID_relationshipName_databaseContext_editingContext(
          key, name, self, ec);
  OVRelationship* relationship = self->entityForGlobalID(key)->relationshipNamed(name);
  OVEntity* destination = relationship ? relationship->destinationEntity() : nullptr;
  handler->linkAfter_usingGeneration(destination ? headOf(self->_batchToManyFaultBuffer, destination->name()) : nullptr,
                                     self->_currentGeneration);
  OVFault::class_()->makeObjectIntoFault_withHandler(array, handler);
  KSRelease(handler);
  return array;
}

// ---- Firing a to-one fault.

bool snapshotHeldAndFinal(M* self, OVKeyGlobalID* gid) { return gid->isFinal() && self->snapshotForGlobalID(gid); }

// The global IDs of the batch of the fired handler: first itself and the
// newer handlers, then the older ones, all of its generation and editing
// context, none whose row is already held.
KSArray* batchOf(M* self, OVAccessFaultHandler* fired, uint32_t batchSize) {
  KSMutableArray* gids = KSMutableArray::class_()->array();
  uint32_t left = batchSize;
  auto sameBatch = [fired](OVAccessGenericFaultHandler* h) {
    return h->_generation == fired->_generation &&
           ks::as<OVAccessFaultHandler>(h)->_editingContext == fired->_editingContext;
  };
  auto visit = [&](OVAccessGenericFaultHandler* h) {
    left--;
    OVKeyGlobalID* gid = ks::as<OVAccessFaultHandler>(h)->_gid;
    if (!snapshotHeldAndFinal(self, gid)) gids->addObject(gid);
  };
  visit(fired);
  for (OVAccessGenericFaultHandler* h = fired->_prev; left > 0 && h && h->_prev && sameBatch(h); h = h->_prev) visit(h);
  for (OVAccessGenericFaultHandler* h = fired->_next; left > 0 && h && sameBatch(h); h = h->_next) visit(h);
  return gids;
}

void fireFault(M* self, SEL cmd, id fault) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  ks::AutoreleasePool pool;
  auto* handler = ks::as<OVAccessFaultHandler>(OVFault::class_()->handlerForFault(fault));
  OVEditingContext* ec = handler->_editingContext;
  Retained keepEc(ec);
  Retained keepGid(handler->_gid);
  OVKeyGlobalID* gid = handler->_gid;

  if (snapshotHeldAndFinal(self, gid)) {
    {
      NoObserverNotices quiet;
      OVFault::class_()->clearFault(fault);
      ec->initializeObject_withGlobalID_editingContext(fault, gid, ec);
    }
    ks::rootFace(fault)->awakeFromFetchInEditingContext(ec);
    return;
  }

  OVEntity* entity = self->entityForGlobalID(gid);
  if (!(self->_flags & M::kIgnoreEntityCaching) && entity->cachesObjects()) {
    OVFetchSpecification* all =
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entity->name(), nil,
                                                                                                  nil);
    ks::send<void>(self, sel<"_populateCacheForFetchSpecification:editingContext:">(), all, ec);
  } else if (!(self->_delegateRespondsTo & M::kDelegateShouldFetchObjectFault) ||
             ks::send<BOOL>(self->_delegate, sel<"databaseContext:shouldFetchObjectFault:">(), self, fault)) {
    uint32_t batchSize = entity->maxNumberOfInstancesToBatchFetch();
    KSArray* gids = batchOf(self, handler, batchSize ? batchSize : 1);
    KSMutableArray* rows = KSMutableArray::class_()->array();
    for (uint32_t i = 0, n = gids->count(); i < n; i++)
      rows->addObject(entity->qualifierForPrimaryKey(entity->primaryKeyForGlobalID(ks::as<OVGlobalID>(gids->objectAtIndex(i)))));
    OVQualifier* qualifier = OVOrQualifier::class_()->alloc()->initWithQualifierArray(rows)->autorelease();
    self->objectsWithFetchSpecification_editingContext(
        OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entity->name(),
                                                                                                  qualifier, nil),
        ec);
  }

  if (!OVFault::class_()->isFault(fault)) return;
  OVFault::class_()->clearFault(fault);
  SEL failed = sel<"databaseContext:failedToFetchObject:globalID:">();
  id delegate = self->_delegate;
  if (delegate && ks::rootFace(delegate)->respondsToSelector(failed) &&
      ks::send<BOOL>(delegate, failed, self, fault, gid))
    return;
  KSString* reason = ks::format(
      "%s: Failed to fetch the object with gid %@.  This likely indicates a referential integrity problem with your "
      "database -- a row referenced by a foreign key is missing from the database.",
      sel_getName(cmd), gid);
  held.unlock();
  ks::raiseReason(KSObjectNotAvailableException, reason);
}

// ---- Firing a to-many fault.

void fireArrayFault(M* self, SEL cmd, id array) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  auto* handler = ks::as<OVAccessArrayFaultHandler>(OVFault::class_()->handlerForFault(array));
  bool fetch = !(self->_delegateRespondsTo & M::kDelegateShouldFetchArrayFault) ||
               ks::send<BOOL>(self->_delegate, sel<"databaseContext:shouldFetchArrayFault:">(), self, array);
  if (fetch) {
    OVEditingContext* ec = handler->_editingContext;
    Retained keepSgid(handler->_sgid);
    Retained keepName(handler->_relationshipName);
    KSArray* objects =
        ec->objectsForSourceGlobalID_relationshipName_editingContext(handler->_sgid, handler->_relationshipName, ec);
    if (objects && OVFault::class_()->isFault(array)) {
      OVFault::class_()->clearFault(array);
      ks::as<KSMutableArray>(array)->addObjectsFromArray(objects);
    }
    return;
  }
  if (!OVFault::class_()->isFault(array)) return;
  held.unlock();
  ks::raise(KSInternalInconsistencyException,
            "%s: Failed to fetch the array fault %@.  Your delegate must clear the fault if it answers NO to "
            "databaseContext:shouldFetchArrayFault:.",
            sel_getName(cmd), array);
}

// ---- The destinations of a to-many relationship.

// The source objects of the batch of the fired to-many handler: its own
// source, then those of the newer and then the older handlers of its
// generation and editing context for the same relationship of the same
// entity whose sources the editing context holds. Only joining handlers
// count against the batch size.
KSArray* toManyBatchOf(OVAccessArrayFaultHandler* fired, id source, uint32_t batchSize, OVEditingContext* ec) {
  KSMutableArray* sources = KSMutableArray::class_()->arrayWithObject(source);
  uint32_t left = batchSize - 1;
  KSString* entityName = fired->_sgid->entityName();
  auto sameBatch = [fired](OVAccessGenericFaultHandler* h) {
    return h->_generation == fired->_generation &&
           ks::as<OVAccessArrayFaultHandler>(h)->_editingContext == fired->_editingContext;
  };
  auto visit = [&](OVAccessGenericFaultHandler* h) {
    auto* other = ks::as<OVAccessArrayFaultHandler>(h);
    if (!ks::rootFace(other->_sgid->entityName())->isEqual(entityName) ||
        !ks::rootFace(other->_relationshipName)->isEqual(fired->_relationshipName))
      return;
    id object = ec->objectForGlobalID(other->_sgid);
    if (!object) return;
    sources->addObject(object);
    left--;
  };
  for (OVAccessGenericFaultHandler* h = fired->_prev; left > 0 && h && h->_prev && sameBatch(h); h = h->_prev) visit(h);
  for (OVAccessGenericFaultHandler* h = fired->_next; left > 0 && h && sameBatch(h); h = h->_next) visit(h);
  return sources;
}

OVQualifier* andQualifier(OVQualifier* a, OVQualifier* b) {
  KSMutableArray* both = KSMutableArray::class_()->array();
  both->addObject(a);
  both->addObject(b);
  return OVAndQualifier::class_()->alloc()->initWithQualifierArray(both)->autorelease();
}

KSArray* objectsForSourceGlobalID(M* self, SEL, OVGlobalID* sgid, KSString* name, OVEditingContext* ec) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  id source = ec->faultForGlobalID_editingContext(sgid, ec);
  if (!source)
    ks::raise(KSInternalInconsistencyException,
              "Unable to fetch the relationship %@ for GlobalID %@. Source object not availaible.", name, sgid);
  id value = ks::rootFace(source)->storedValueForKey(name);
  bool valueIsFault = OVFault::class_()->isFault(value);

  if (self->_currentBatch && self->_currentBatch == value) {
    self->_currentBatch = nil;
    return nullptr;
  }
  if (self->_currentBatch && ks::rootFace(self->_currentBatch)->isKindOfClass(KSArray::class_())) {
    KSArray* batch = ks::as<KSArray>(self->_currentBatch);
    self->_registerSnapshot_forSourceGlobalID_relationshipName_editingContext(batch, sgid, name, ec);
    return batch;
  }

  if (_OVDatabaseContextUsesToManyCaching() && self->_uniqueArrayStack) {
    if (KSArray* gids = self->snapshotForSourceGlobalID_relationshipName(sgid, name)) {
      KSMutableArray* filled;
      if (valueIsFault) {
        OVFault::class_()->clearFault(value);
        filled = ks::as<KSMutableArray>(value);
      } else {
        filled = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(gids->count())->autorelease();
      }
      for (uint32_t i = 0, n = gids->count(); i < n; i++)
        filled->addObject(ec->faultForGlobalID_editingContext(ks::as<OVGlobalID>(gids->objectAtIndex(i)), ec));
      return filled;
    }
  }

  OVRelationship* relationship = self->entityForGlobalID(sgid)->relationshipNamed(name);
  if (!relationship)
    ks::raise(KSInternalInconsistencyException,
              "Unable to fetch the relationship %@ for GlobalID %@. the relationship is not availaible in the model.",
              name, sgid);

  uint32_t batchSize = relationship->numberOfToManyFaultsToBatchFetch();
  if (!batchSize && relationship->isToManyToOne()) batchSize = relationship->firstRelationship()->numberOfToManyFaultsToBatchFetch();
  if (batchSize > 1 && valueIsFault &&
      self->_database->models()->containsObject(ks::toId(relationship->destinationEntity()->model()))) {
    auto* fired = ks::as<OVAccessArrayFaultHandler>(OVFault::class_()->handlerForFault(value));
    self->_batchFetchRelationship_forSourceObjects_editingContext(relationship,
                                                                  toManyBatchOf(fired, source, batchSize, ec), ec);
    return ks::as<KSArray>(value);
  }

  KSDictionary* snapshot = self->snapshotForGlobalID(sgid);
  if (!snapshot)
    ks::raise(KSInternalInconsistencyException,
              "There is no database snapshot available for the object %@ with GlobalID %@.", source, sgid);
  // The destinations are selected by the source's snapshot. (A key-value
  // qualifier on the inverse naming the source object selects the same rows,
  // but turning it into SQL asks the object store for the object's key
  // values, which this store does not answer yet.)
  OVQualifier* qualifier = relationship->qualifierForDBSnapshot(snapshot);
  if (OVQualifier* auxiliary = relationship->auxiliaryQualifier()) qualifier = andQualifier(qualifier, auxiliary);
  KSArray* objects = self->objectsWithFetchSpecification_editingContext(
      OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
          relationship->destinationEntity()->name(), qualifier, nil),
      ec);
  self->_registerSnapshot_forSourceGlobalID_relationshipName_editingContext(objects, sgid, name, ec);
  return objects;
}

void registerSnapshot(M* self, SEL, KSArray* objects, OVGlobalID* sgid, KSString* name, OVEditingContext* ec) {
  if (!_OVDatabaseContextUsesToManyCaching()) return;
  KSMutableArray* gids = KSMutableArray::class_()->arrayWithCapacity(objects->count());
  for (uint32_t i = 0, n = objects->count(); i < n; i++) gids->addObject(ec->globalIDForObject(objects->objectAtIndex(i)));
  self->_database->recordSnapshot_forSourceGlobalID_relationshipName(gids, sgid, name);
}

void didForgetObject(M* self, SEL, OVEditingContext*, OVGlobalID* gid) {
  ks::HeldLock held(_OVGlobalObjectStoreLock);
  self->_database->decrementSnapshotCountForGlobalID(gid);
}

}  // namespace

bool _OVDatabaseContextFiresArrayFaultsAsOwn(Class cls) {
  return ks::answersWith(
      cls, {{ks::sel<"_fireArrayFault:">(), reinterpret_cast<IMP>(fireArrayFault)},
            {ks::sel<"objectsForSourceGlobalID:relationshipName:editingContext:">(),
             reinterpret_cast<IMP>(objectsForSourceGlobalID)},
            {ks::sel<"_registerSnapshot:forSourceGlobalID:relationshipName:editingContext:">(),
             reinterpret_cast<IMP>(registerSnapshot)}});
}

KS_REGISTER_CATEGORY(OVDatabaseContext, Faults,
                     {
                         ks::method<faultForGlobalID>("faultForGlobalID:editingContext:"),
                         ks::method<arrayFault>("arrayFaultWithSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<refaultObject>("refaultObject:withGlobalID:editingContext:"),
                         ks::method<turnToFault>("_turnToFault:gid:editingContext:isComplete:"),
                         ks::method<fireFault>("_fireFault:"),
                         ks::method<fireArrayFault>("_fireArrayFault:"),
                         ks::method<objectsForSourceGlobalID>(
                             "objectsForSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<registerSnapshot>(
                             "_registerSnapshot:forSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<didForgetObject>("editingContext:didForgetObjectWithGlobalID:"),
                     });
