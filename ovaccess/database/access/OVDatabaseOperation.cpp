// The database operation: the operator with its one-way transitions, the two
// rows and their differences, the adaptor operations and the to-many
// snapshots of one row in one save. _adaptorOps and _toManySnapshots are nil
// whenever they would be empty; every object field is retained. A single
// adaptor operation is held in _soleAdaptorOp until the list is asked for:
// most rows make one, and most saves never ask. An operation
// counts its own references: a save retains and releases each of its
// operations several times, and the runtime's side table is the dear way.
#include "ovaccess/database/access/OVDatabaseOperation.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/_OVOwnedFields.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;

OVDatabaseOperation* initWithGlobalID(OVDatabaseOperation* self, SEL, OVGlobalID* globalID, id object,
                                      OVEntity* entity) {
  self = ks::sendSuper<OVDatabaseOperation*>(&OVDatabaseOperation::_obrt_class, self, sel<"init">());
  if (!self) return self;
  ov::replaceRetained(self->_globalID, globalID);
  ov::replaceRetained(self->_object, object);
  ov::replaceRetained(self->_entity, entity);
  self->_databaseOperator = OVDatabaseNothingOperator;
  return self;
}

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

constexpr auto kCount = &OVDatabaseOperation::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void dealloc(OVDatabaseOperation* self, SEL) {
  ov::releaseField(self->_newRow);
  ov::releaseField(self->_globalID);
  ov::releaseField(self->_entity);
  ov::releaseField(self->_adaptorOps);
  ov::releaseField(self->_soleAdaptorOp);
  ov::releaseField(self->_object);
  ov::releaseField(self->_dbSnapshot);
  ov::releaseField(self->_toManySnapshots);
  ks::sendSuper<void>(&OVDatabaseOperation::_obrt_class, self, sel<"dealloc">());
}

KSDictionary* dbSnapshot(OVDatabaseOperation* self, SEL) { return self->_dbSnapshot; }
void setDBSnapshot(OVDatabaseOperation* self, SEL, KSDictionary* s) { ov::replaceRetained(self->_dbSnapshot, s); }
KSMutableDictionary* newRow(OVDatabaseOperation* self, SEL) { return self->_newRow; }
void setNewRow(OVDatabaseOperation* self, SEL, KSMutableDictionary* row) { ov::replaceRetained(self->_newRow, row); }
OVGlobalID* globalID(OVDatabaseOperation* self, SEL) { return self->_globalID; }
id object(OVDatabaseOperation* self, SEL) { return self->_object; }
OVEntity* entity(OVDatabaseOperation* self, SEL) { return self->_entity; }
OVDatabaseOperator databaseOperator(OVDatabaseOperation* self, SEL) { return self->_databaseOperator; }

// An insert never turns into a delete, nor a delete into an insert: the
// first would delete a row that was never written, the second write one
// that is about to go.
void setDatabaseOperator(OVDatabaseOperation* self, SEL cmd, OVDatabaseOperator op) {
  switch (self->_databaseOperator) {
    case OVDatabaseInsertOperator:
      if (op == OVDatabaseDeleteOperator)
        ks::raise(KSInternalInconsistencyException,
                  "%@: %@ 0x%x -- illegal attempt to set change databaseOperator from insert to delete",
                  KSStringFromSelector(cmd), KSStringFromClass(self->isa), self);
      return;
    case OVDatabaseDeleteOperator:
      if (op == OVDatabaseInsertOperator)
        ks::raise(KSInternalInconsistencyException,
                  "%@: %@ 0x%x -- illegal attempt to set change databaseOperator from delete to insert",
                  KSStringFromSelector(cmd), KSStringFromClass(self->isa), self);
      return;
    default:
      self->_databaseOperator = op;
  }
}

bool sameValue(id a, id b) { return a == b || (a && ks::rootFace(a)->isEqual(b)); }

KSDictionary* rowDiffs(OVDatabaseOperation* self, SEL) {
  KSMutableDictionary* diffs = nullptr;
  KSEnumerator* keys = self->_newRow ? self->_newRow->keyEnumerator() : nullptr;
  for (id key; (key = keys ? keys->nextObject() : nullptr);) {
    id value = self->_newRow->objectForKey(key);
    id old = self->_dbSnapshot ? self->_dbSnapshot->objectForKey(key) : nullptr;
    OVRelationship* relationship = self->_entity ? self->_entity->anyRelationshipNamed(ks::as<KSString>(key)) : nullptr;
    // A to-one holds the destination's global ID or object: another one that
    // merely compares equal is still a different row to point at.
    bool same = relationship && !relationship->isToMany() ? value == old : sameValue(value, old);
    if (same) continue;
    if (!diffs) diffs = KSMutableDictionary::class_()->dictionary();
    diffs->setObject_forKey(value, key);
  }
  return diffs;
}

KSDictionary* rowDiffsForAttributes(OVDatabaseOperation* self, SEL cmd, KSArray* attributes) {
  KSMutableDictionary* diffs = nullptr;
  for (uint32_t i = attributes ? attributes->count() : 0; i-- > 0;) {
    KSString* name = ks::as<OVAttribute>(attributes->objectAtIndex(i))->name();
    KSString* key = self->_entity->snapshotKeyForAttributeName(name);
    id value = self->_newRow ? self->_newRow->objectForKey(key) : nullptr;
    id old = self->_dbSnapshot ? self->_dbSnapshot->objectForKey(key) : nullptr;
    if (!value || !old)
      ks::raise(KSInternalInconsistencyException,
                "%@: snapshot in %@ 0x%x does not contain value for attribute named %@ with snapshot key: %@\n",
                KSStringFromSelector(cmd), KSStringFromClass(self->isa), self, name, key);
    if (ks::rootFace(value)->isEqual(old)) continue;
    if (!diffs) diffs = KSMutableDictionary::class_()->dictionary();
    diffs->setObject_forKey(value, key);
  }
  return diffs;
}

KSDictionary* primaryKeyDiffs(OVDatabaseOperation* self, SEL) {
  if (self->_databaseOperator != OVDatabaseUpdateOperator) return nullptr;
  return self->rowDiffsForAttributes(self->_entity->primaryKeyAttributes());
}

// The list, made of the sole operation when that is all there is. From
// then on the list holds every operation, so it is the same list each time.
KSArray* adaptorOperations(OVDatabaseOperation* self, SEL) {
  if (OVAdaptorOperation* sole = self->_soleAdaptorOp) {
    id first = sole;
    self->_adaptorOps = KSMutableArray::class_()->alloc()->initWithObjects_count(&first, 1);
    ov::releaseField(self->_soleAdaptorOp);
  }
  return self->_adaptorOps;
}

void addAdaptorOperation(OVDatabaseOperation* self, SEL cmd, OVAdaptorOperation* op) {
  if (op && !self->_adaptorOps && !self->_soleAdaptorOp) {
    self->_soleAdaptorOp = KSRetain(op);
    return;
  }
  adaptorOperations(self, cmd);
  if (!self->_adaptorOps) self->_adaptorOps = KSMutableArray::class_()->alloc()->initWithCapacity(2);
  self->_adaptorOps->addObject(op);
}

void removeAdaptorOperation(OVDatabaseOperation* self, SEL cmd, OVAdaptorOperation* op) {
  if (self->_soleAdaptorOp && self->_soleAdaptorOp == op) {
    ov::releaseField(self->_soleAdaptorOp);
    return;
  }
  if (!adaptorOperations(self, cmd)) return;
  self->_adaptorOps->removeObjectIdenticalTo(op);
  if (self->_adaptorOps->count() == 0) ov::releaseField(self->_adaptorOps);
}

void recordToManySnapshot(OVDatabaseOperation* self, SEL, id snapshot, KSString* name) {
  if (!self->_toManySnapshots) self->_toManySnapshots = KSMutableDictionary::class_()->alloc()->initWithCapacity(2);
  self->_toManySnapshots->setObject_forKey(snapshot, name);
}

KSDictionary* toManySnapshots(OVDatabaseOperation* self, SEL) { return self->_toManySnapshots; }

KSString* operatorName(OVDatabaseOperator op) {
  switch (op) {
    case OVDatabaseNothingOperator: return str<"OVDatabaseNothingOperator">();
    case OVDatabaseInsertOperator: return str<"OVDatabaseInsertOperator">();
    case OVDatabaseUpdateOperator: return str<"OVDatabaseUpdateOperator">();
    case OVDatabaseDeleteOperator: return str<"OVDatabaseDeleteOperator">();
    default: return str<"<unrecognized value>">();
  }
}

KSString* description(OVDatabaseOperation* self, SEL) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionaryWithCapacity(7);
  d->setObject_forKey(operatorName(self->_databaseOperator), str<"_databaseOperator">());
  if (self->_newRow) d->setObject_forKey(self->_newRow, str<"_newRow">());
  if (self->_dbSnapshot) d->setObject_forKey(self->_dbSnapshot, str<"_dbSnapshot">());
  if (self->_globalID) d->setObject_forKey(self->_globalID, str<"_globalID">());
  if (self->_entity) d->setObject_forKey(self->_entity->name(), str<"_entity">());
  if (KSArray* ops = adaptorOperations(self, nullptr)) d->setObject_forKey(ops, str<"_adaptorOps">());
  if (self->_object)
    d->setObject_forKey(KSString::class_()->stringWithFormat(str<"0x%x">(), self->_object), str<"_object">());
  return d->description();
}

}  // namespace

bool ovdbc::AdaptorOperationsReader::answersOwn(Class cls) {
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (cls != checked_ || generation != checkedAt_) {
    own_ = class_lookupMethod(cls, sel<"adaptorOperations">()) == reinterpret_cast<IMP>(adaptorOperations);
    checked_ = cls;
    checkedAt_ = generation;
  }
  return own_;
}

KSArray* ovdbc::AdaptorOperationsReader::read(OVDatabaseOperation* op, OVAdaptorOperation** sole) {
  *sole = nullptr;
  if (op->_soleAdaptorOp && answersOwn(op->isa)) {
    *sole = op->_soleAdaptorOp;
    return nullptr;
  }
  return op->adaptorOperations();
}

namespace {

// The runtime's dispatch count at which OVDatabaseOperation was found to
// run its own addAdaptorOperation: and OVAdaptorOperation its own retain
// and release (0 never matches: the count starts at 1). Saves of every
// thread read and write it; a stale count only makes one more look.
uint32_t ownAddCheckedAt = 0;

bool addsOwn(OVDatabaseOperation* op, OVAdaptorOperation* made) {
  Class operationClass = OVDatabaseOperation::class_();
  Class madeClass = OVAdaptorOperation::class_();
  if (op->isa != operationClass || made->isa != madeClass) return false;
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (__atomic_load_n(&ownAddCheckedAt, __ATOMIC_RELAXED) == generation) return true;
  if (class_lookupMethod(operationClass, sel<"addAdaptorOperation:">()) != reinterpret_cast<IMP>(addAdaptorOperation) ||
      !ov::countsAdaptorOperationReferencesAsOwn(madeClass))
    return false;
  __atomic_store_n(&ownAddCheckedAt, generation, __ATOMIC_RELAXED);
  return true;
}

}  // namespace

void ovdbc::addAdaptorOperationMade(OVDatabaseOperation* op, OVAdaptorOperation* made) {
  if (made && !op->_adaptorOps && !op->_soleAdaptorOp && addsOwn(op, made)) {
    op->_soleAdaptorOp = made;
    return;
  }
  op->addAdaptorOperation(made);
  KSRelease(made);
}

KS_CLASS_DEFINITION(OVDatabaseOperation, KSObject);
KS_REGISTER_CLASS(OVDatabaseOperation,
                  {
                      ks::method<initWithGlobalID>("initWithGlobalID:object:entity:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<dbSnapshot>("dbSnapshot"),
                      ks::method<setDBSnapshot>("setDBSnapshot:"),
                      ks::method<newRow>("newRow"),
                      ks::method<setNewRow>("setNewRow:"),
                      ks::method<globalID>("globalID"),
                      ks::method<object>("object"),
                      ks::method<entity>("entity"),
                      ks::method<databaseOperator>("databaseOperator"),
                      ks::method<setDatabaseOperator>("setDatabaseOperator:"),
                      ks::method<rowDiffs>("rowDiffs"),
                      ks::method<rowDiffsForAttributes>("rowDiffsForAttributes:"),
                      ks::method<primaryKeyDiffs>("primaryKeyDiffs"),
                      ks::method<adaptorOperations>("adaptorOperations"),
                      ks::method<addAdaptorOperation>("addAdaptorOperation:"),
                      ks::method<removeAdaptorOperation>("removeAdaptorOperation:"),
                      ks::method<recordToManySnapshot>("recordToManySnapshot:relationshipName:"),
                      ks::method<toManySnapshots>("toManySnapshots"),
                      ks::method<description>("description"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                  },
                  {ks::method<initialize>("initialize")},
                  {});
