// OVDatabaseContext turning the database operations of a save into adaptor
// operations: one per table the row touches (the entity's own, and one per
// relationship path of its flattened attributes), each selecting its row by
// the primary key and the snapshot's locking values, plus a lock operation
// where a locking value cannot be compared in a qualifier. The read-only
// checks run before any of it, so a refused save sends nothing.
#include <algorithm>
#include <memory>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNull.h"

namespace {

using Ctx = OVDatabaseContext;
using ks::str;

bool sameValue(id a, id b) { return a == b || (a && ks::rootFace(a)->isEqual(b)); }

bool contains(KSArray* list, id object) { return list && list->indexOfObjectIdenticalTo(object) != KSNotFound; }

OVAdaptorOperation* newAdaptorOperation(OVDatabaseOperation* op, OVAdaptorOperator kind) {
  OVAdaptorOperation* made = OVAdaptorOperation::class_()->alloc()->initWithEntity(op->entity());
  made->setAdaptorOperator(kind);
  return made;
}

void add(OVDatabaseOperation* op, OVAdaptorOperation* made) { ovdbc::addAdaptorOperationMade(op, made); }

// ---- Converting the new row

// Whether the adaptor answers every value a fetch would give as the value
// itself: no delegate converts (the flag is read every time, as the adaptor
// reads it) and its class keeps OVAdaptor's own hooks, which convert
// nothing. A save asks its adaptor's class once.
bool keepsFetchedValues(Ctx* self, OVAdaptor* adaptor) {
  if (adaptor->_delegateRespondsTo) return false;
  ovdbc::SaveFacts* facts = ovdbc::saveFacts(self);
  if (facts && facts->plainFetchedValues >= 0) return facts->plainFetchedValues != 0;
  bool plain = true;
  for (SEL hook : {ks::sel<"fetchedValueForValue:attribute:">(), ks::sel<"fetchedValueForStringValue:attribute:">(),
                   ks::sel<"fetchedValueForNumberValue:attribute:">(), ks::sel<"fetchedValueForDateValue:attribute:">(),
                   ks::sel<"fetchedValueForDataValue:attribute:">()})
    plain = plain && ovdbc::answersAs(adaptor->isa, &OVAdaptor::_obrt_class, hook);
  if (facts) facts->plainFetchedValues = plain ? 1 : 0;
  return plain;
}

// The new row takes the values a fetch after the save would answer, so the
// snapshot recorded from it matches the database.
void processSnapshot(Ctx* self, SEL cmd, OVDatabaseOperation* op) {
  ovdbc::checkAccess(self, cmd);
  KSMutableDictionary* row = op->newRow();
  if (!row) return;
  OVAdaptor* adaptor = self->database()->adaptor();
  if (keepsFetchedValues(self, adaptor)) return;
  KSDictionary* snapshot = op->dbSnapshot();
  OVEntity* entity = op->entity();
  ovdbc::SaveFacts* saveFacts = ovdbc::saveFacts(self);
  ovdbc::EntitySaveFacts* facts = saveFacts ? saveFacts->factsFor(entity) : nullptr;
  // The entries in the order allKeys would list them, read in one pass:
  // a change made below is to the entry at hand alone. An insert's
  // snapshot is empty, and no value of the row is in it.
  uint32_t n = row->count();
  ks::ObjectBuffer keys(n), values(n);
  row->getObjects_andKeys(values.data(), keys.data());
  if (snapshot && !snapshot->count()) snapshot = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    id key = keys.data()[i];
    id value = values.data()[i];
    if (snapshot && value == snapshot->objectForKey(key)) continue;
    KSString* name = ks::as<KSString>(key);
    OVAttribute* attribute = facts ? facts->attributeForKey(name) : entity->anyAttributeNamed(name);
    id fetched = adaptor->fetchedValueForValue_attribute(value, attribute);
    if (sameValue(fetched, value)) continue;
    row->setObject_forKey(fetched ? fetched : ks::toId(OVNull::class_()->null()), key);
  }
}

// ---- Attribute groups

bool decidesWrite(OVAttribute* attribute, KSDictionary* newRow) {
  return (newRow ? newRow->objectForKey(attribute->name()) : nullptr) != ks::toId(OVNull::class_()->null());
}

// Whether the row's group is written: a required group always (when it has
// an attribute that can decide), an optional one when such an attribute
// holds a value other than the null object.
bool isWritten(const ovdbc::SaveGroup& group, KSDictionary* newRow) {
  if (group.required) return !group.deciders.empty();
  for (OVAttribute* attribute : group.deciders)
    if (decidesWrite(attribute, newRow)) return true;
  return false;
}

void createForOperation(Ctx* self, SEL cmd, OVDatabaseOperation* op) {
  ovdbc::checkAccess(self, cmd);
  self->processSnapshotForDatabaseOperation(op);
  if (op->databaseOperator() == OVDatabaseUpdateOperator && !op->rowDiffs()) return;
  OVEntity* entity = op->entity();
  KSArray* toSave = entity->_attributesToSave_();
  KSDictionary* newRow = op->newRow();
  // Within a save the groups are the entity's, made on its first row.
  ovdbc::SaveFacts* saveFacts = ovdbc::saveFacts(self);
  ovdbc::EntitySaveFacts* facts = saveFacts ? saveFacts->factsFor(entity) : nullptr;
  if (facts && facts->attributesToSave == toSave) {
    for (const ovdbc::SaveGroup& group : facts->groups())
      if (isWritten(group, newRow)) self->createAdaptorOperationsForDatabaseOperation_attributes(op, group.attributes);
    return;
  }
  std::vector<ovdbc::SaveGroup> groups = ovdbc::makeSaveGroups(entity, toSave);
  try {
    for (const ovdbc::SaveGroup& group : groups)
      if (isWritten(group, newRow)) self->createAdaptorOperationsForDatabaseOperation_attributes(op, group.attributes);
  } catch (...) {
    ovdbc::releaseSaveGroups(groups);
    throw;
  }
  ovdbc::releaseSaveGroups(groups);
}

// ---- The adaptor operations of one table

void createForAttributes(Ctx* self, SEL cmd, OVDatabaseOperation* op, KSArray* attributes);
KSDictionary* valuesToWrite(Ctx* self, SEL cmd, KSArray* attributes, OVEntity* entity, KSDictionary* changed);
void verifyNotReadOnly(Ctx* self, SEL cmd, OVDatabaseOperation* op);
bool holdsInWriteOrder(const ovdbc::EntitySaveFacts::WriteOrder& plan, KSDictionary* changed);

// Whether an insert's operation may hold its new row itself instead of a
// copy: the row and the values written must not part ways after the
// operation is made. Within a save nothing of ours changes a new row from
// here to the adaptor, so it holds while the context's class runs our own
// steps up to performing (an override may change the row after calling
// ours, or change the values valuesToWrite answers) and no delegate is
// handed the operations before they run. The class is looked at again
// once the runtime's dispatch may have changed.
bool insertMayHoldNewRow(Ctx* self, ovdbc::SaveFacts* facts) {
  if (self->_delegateRespondsTo &
      (Ctx::kDelegateWillOrderAdaptorOperations | Ctx::kDelegateWillPerformAdaptorOperations))
    return false;
  uint32_t generation = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (facts->plainInsertValues < 0 || facts->plainInsertValuesAt != generation) {
    Class cls = self->isa;
    auto runs = [cls](SEL sel, IMP ours) { return class_lookupMethod(cls, sel) == ours; };
    bool plain =
        runs(ks::sel<"createAdaptorOperationsForDatabaseOperation:">(), reinterpret_cast<IMP>(createForOperation)) &&
        runs(ks::sel<"createAdaptorOperationsForDatabaseOperation:attributes:">(),
             reinterpret_cast<IMP>(createForAttributes)) &&
        runs(ks::sel<"valuesToWriteForAttributes:entity:changedValues:">(), reinterpret_cast<IMP>(valuesToWrite)) &&
        runs(ks::sel<"_verifyNoChangesToReadonlyEntity:">(), reinterpret_cast<IMP>(verifyNotReadOnly)) &&
        ovdbc::answersAs(cls, &OVDatabaseContext::_obrt_class, ks::sel<"orderAdaptorOperations">()) &&
        ovdbc::answersAs(cls, &OVDatabaseContext::_obrt_class, ks::sel<"performChanges">());
    facts->plainInsertValues = plain ? 1 : 0;
    facts->plainInsertValuesAt = generation;
  }
  return facts->plainInsertValues != 0;
}

// The new row itself as an insert's values to write, when it is what
// valuesToWrite would answer a copy of (see copiedValues) and nothing can
// tell the two apart; null otherwise. It spares a copy of every inserted
// row and its freeing.
KSDictionary* newRowAsValues(Ctx* self, KSArray* attributes, OVEntity* entity, KSDictionary* newRow) {
  ovdbc::SaveFacts* saveFacts = ovdbc::saveFacts(self);
  if (!saveFacts || !newRow || !insertMayHoldNewRow(self, saveFacts) || entity->isReadOnly()) return nullptr;
  ovdbc::EntitySaveFacts* facts = saveFacts->factsFor(entity);
  const ovdbc::EntitySaveFacts::WriteOrder* plan = facts ? facts->writeOrderFor(attributes) : nullptr;
  return plan && holdsInWriteOrder(*plan, newRow) ? newRow : nullptr;
}

// The row's own lock: attributes the adaptor cannot compare in a qualifier
// are read back and compared with the snapshot.
void addLock(OVDatabaseOperation* op, OVQualifier* qualifier, KSArray* attributes) {
  OVAdaptorOperation* lock = newAdaptorOperation(op, OVAdaptorLockOperator);
  lock->setQualifier(qualifier);
  lock->setChangedValues(op->dbSnapshot());
  lock->setAttributes(attributes);
  add(op, lock);
}

void createInsert(Ctx* self, OVDatabaseOperation* op, KSArray* attributes) {
  OVEntity* entity = op->entity();
  KSDictionary* newRow = op->newRow();
  KSDictionary* values = newRowAsValues(self, attributes, entity, newRow);
  if (!values) values = self->valuesToWriteForAttributes_entity_changedValues(attributes, entity, newRow);
  if (!values) return;
  OVStoredProcedure* procedure = entity->storedProcedureForOperation(OVInsertProcedureOperation);
  OVAdaptorOperation* insert =
      newAdaptorOperation(op, procedure ? OVAdaptorStoredProcedureOperator : OVAdaptorInsertOperator);
  insert->setChangedValues(values);
  insert->setStoredProcedure(procedure);
  add(op, insert);
}

void createUpdate(Ctx* self, OVDatabaseOperation* op, KSArray* attributes) {
  OVEntity* entity = op->entity();
  KSDictionary* diffs = op->rowDiffsForAttributes(attributes);
  KSArray* nonQualifiable = self->lockingNonQualifiableAttributes(attributes);
  KSArray* locking = self->lockingAttributesForAttributes_entity(attributes, entity);
  if (!locking && !nonQualifiable && !diffs) return;
  KSArray* keys = self->primaryKeyAttributesForAttributes_entity(attributes, entity);
  OVQualifier* qualifier =
      self->qualifierForLockingAttributes_primaryKeyAttributes_entity_snapshot(locking, keys, entity, op->dbSnapshot());
  if (!diffs || nonQualifiable) addLock(op, qualifier, nonQualifiable ? nonQualifiable : keys);
  if (!diffs) return;
  KSDictionary* values = self->valuesToWriteForAttributes_entity_changedValues(attributes, entity, diffs);
  if (!values) return;
  OVAdaptorOperation* update = newAdaptorOperation(op, OVAdaptorUpdateOperator);
  update->setChangedValues(values);
  update->setQualifier(qualifier);
  add(op, update);
}

void createDelete(Ctx* self, OVDatabaseOperation* op, KSArray* attributes) {
  OVEntity* entity = op->entity();
  KSArray* keys = self->primaryKeyAttributesForAttributes_entity(attributes, entity);
  KSArray* locking = self->lockingAttributesForAttributes_entity(attributes, entity);
  OVQualifier* qualifier =
      self->qualifierForLockingAttributes_primaryKeyAttributes_entity_snapshot(locking, keys, entity, op->dbSnapshot());
  KSArray* nonQualifiable = self->lockingNonQualifiableAttributes(attributes);
  if (nonQualifiable) addLock(op, qualifier, nonQualifiable);
  OVStoredProcedure* procedure = entity->storedProcedureForOperation(OVDeleteProcedureOperation);
  OVAdaptorOperation* remove =
      newAdaptorOperation(op, procedure ? OVAdaptorStoredProcedureOperator : OVAdaptorDeleteOperator);
  if (procedure) {
    remove->setStoredProcedure(procedure);
    remove->setChangedValues(op->dbSnapshot());
  } else {
    remove->setQualifier(qualifier);
  }
  add(op, remove);
}

void createForAttributes(Ctx* self, SEL cmd, OVDatabaseOperation* op, KSArray* attributes) {
  ovdbc::checkAccess(self, cmd);
  switch (op->databaseOperator()) {
    case OVDatabaseInsertOperator: createInsert(self, op, attributes); break;
    case OVDatabaseUpdateOperator: createUpdate(self, op, attributes); break;
    case OVDatabaseDeleteOperator: createDelete(self, op, attributes); break;
    default: break;
  }
}

// ---- Locking attributes, keys and the row qualifier

BOOL isValidQualifierType(Ctx* self, SEL, OVAttribute* attribute) {
  OVEntity* entity = attribute->entity();
  return self->database()->adaptor()->isValidQualifierType_model(attribute->externalType(),
                                                                   entity ? entity->model() : nullptr);
}

KSArray* nonQualifiableLocking(Ctx* self, SEL cmd, KSArray* attributes) {
  ovdbc::checkAccess(self, cmd);
  KSMutableArray* found = nullptr;
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; ++i) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    OVEntity* entity = attribute->entity();
    if (!entity || !contains(entity->attributesUsedForLocking(), attribute)) continue;
    if (self->isValidQualifierTypeForAttribute(attribute)) continue;
    if (!found) found = KSMutableArray::class_()->arrayWithCapacity(2);
    found->addObject(attribute);
  }
  return found;
}

KSArray* lockingFor(Ctx* self, SEL cmd, KSArray* attributes, OVEntity* entity) {
  ovdbc::checkAccess(self, cmd);
  KSArray* locking = entity->attributesUsedForLocking();
  KSMutableArray* flattened = nullptr;
  for (uint32_t i = attributes ? attributes->count() : 0; i-- > 0;) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (!attribute->isFlattened()) return entity->rootAttributesUsedForLocking();
    if (!contains(locking, attribute)) continue;
    if (!flattened) flattened = KSMutableArray::class_()->arrayWithCapacity(2);
    flattened->addObject(attribute);
  }
  return flattened;
}

KSArray* primaryKeysFor(Ctx* self, SEL cmd, KSArray* attributes, OVEntity* entity) {
  ovdbc::checkAccess(self, cmd);
  KSArray* keys = nullptr;
  KSMutableArray* flattened = KSMutableArray::class_()->arrayWithCapacity(2);
  bool allFlattened = true;
  for (uint32_t i = attributes ? attributes->count() : 0; i-- > 0 && allFlattened;) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (!attribute->isFlattened()) {
      allFlattened = false;
      keys = entity->primaryKeyAttributes();
      break;
    }
    OVAttribute* target = attribute->targetAttribute();
    OVEntity* targetEntity = target ? target->entity() : nullptr;
    if (targetEntity && contains(targetEntity->primaryKeyAttributes(), target)) flattened->addObject(attribute);
  }
  if (allFlattened) keys = flattened;
  if (!keys || !keys->count())
    ks::raise(KSInternalInconsistencyException, "%@: %@ Entity named: %@ has no primary key specified",
              KSStringFromSelector(cmd), KSStringFromClass(self->isa), entity->name());
  return keys;
}

OVQualifier* rowQualifier(Ctx* self, SEL cmd, KSArray* locking, KSArray* keys, OVEntity* entity,
                          KSDictionary* snapshot) {
  ovdbc::checkAccess(self, cmd);
  KSMutableArray* parts = KSMutableArray::class_()->arrayWithCapacity(4);
  SEL equal = ks::sel<"isEqualTo:">();
  // A key attribute is compared whatever the adaptor says of its type:
  // without it the statement would select other rows than the one saved
  // (every row, for a single-column key). Only locking values the adaptor
  // cannot compare are left to a lock operation.
  auto addFrom = [&](KSArray* list, KSArray* skipped, bool keys) {
    for (uint32_t i = list ? list->count() : 0; i-- > 0;) {
      OVAttribute* attribute = ks::as<OVAttribute>(list->objectAtIndex(i));
      if (contains(skipped, attribute) || (!keys && !self->isValidQualifierTypeForAttribute(attribute))) continue;
      id value = snapshot ? snapshot->objectForKey(entity->snapshotKeyForAttributeName(attribute->name())) : nullptr;
      if (!value) continue;
      OVKeyValueQualifier* part =
          OVKeyValueQualifier::class_()->alloc()->initWithKey_operatorSelector_value(attribute->name(), equal, value);
      parts->addObject(part);
      part->release();
    }
  };
  addFrom(keys, nullptr, true);
  addFrom(locking, keys, false);
  switch (parts->count()) {
    case 0: return nullptr;
    case 1: return ks::as<OVQualifier>(parts->objectAtIndex(0));
    default: return OVAndQualifier::class_()->alloc()->initWithQualifierArray(parts)->autorelease();
  }
}

// Whether changed holds exactly the written attributes' entries, under
// their names, and enumerates them as the dictionary valuesToWrite makes
// would: an insert's new row of one table.
bool holdsInWriteOrder(const ovdbc::EntitySaveFacts::WriteOrder& plan, KSDictionary* changed) {
  uint32_t n = static_cast<uint32_t>(plan.order.size());
  if (!plan.namesAreKeys || !n || changed->count() != n) return false;
  ks::ObjectBuffer keys(n);
  changed->getKeys(keys.data());
  for (uint32_t i = 0; i < n; ++i)
    if (keys.data()[i] != plan.order[i]) return false;
  return true;
}

// The values to write as a copy of changed, when it holds them in write
// order. The copy then has the same entries in the same order (the columns
// of the statement), without hashing a key again. Null when it does not.
KSDictionary* copiedValues(const ovdbc::EntitySaveFacts::WriteOrder& plan, KSDictionary* changed) {
  if (!holdsInWriteOrder(plan, changed)) return nullptr;
  return KSMutableDictionary::class_()->alloc()->initWithDictionary_copyItems(changed, NO)->autorelease();
}

KSDictionary* valuesToWrite(Ctx* self, SEL cmd, KSArray* attributes, OVEntity* entity, KSDictionary* changed) {
  ovdbc::checkAccess(self, cmd);
  if (entity->isReadOnly()) return nullptr;
  ovdbc::SaveFacts* saveFacts = ovdbc::saveFacts(self);
  ovdbc::EntitySaveFacts* facts = saveFacts && changed ? saveFacts->factsFor(entity) : nullptr;
  if (const ovdbc::EntitySaveFacts::WriteOrder* plan = facts ? facts->writeOrderFor(attributes) : nullptr)
    if (KSDictionary* copied = copiedValues(*plan, changed)) return copied;
  // The changed values read in one pass: their keys are mostly the very
  // snapshot keys asked for, and identity finds them without a look-up.
  uint32_t m = changed ? changed->count() : 0;
  ks::ObjectBuffer changedKeys(m), changedValues(m);
  if (m) changed->getObjects_andKeys(changedValues.data(), changedKeys.data());
  uint32_t n = attributes ? attributes->count() : 0;
  // The entries in the order they are put in: when every attribute gives
  // one, the dictionary is made with all of them at once, at the size and
  // in the order that place them as one by one.
  ks::ObjectBuffer names(n), found(n);
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (attribute->isReadOnly()) continue;
    KSString* name = attribute->name();
    id value = nullptr;
    if (m) {
      KSString* key = facts ? facts->snapshotKeyForName(name) : entity->snapshotKeyForAttributeName(name);
      for (uint32_t j = 0; j < m && !value; ++j)
        if (changedKeys.data()[j] == key) value = changedValues.data()[j];
      if (!value) value = changed->objectForKey(key);
    }
    if (!value) continue;
    names.data()[count] = name;
    found.data()[count++] = value;
  }
  if (!count) return nullptr;
  if (count == n)
    return KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(found.data(), names.data(), n)->autorelease();
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionaryWithCapacity(n);
  for (uint32_t i = 0; i < count; ++i) values->setObject_forKey(found.data()[i], names.data()[i]);
  return values;
}

}  // namespace

const ovdbc::EntitySaveFacts::WriteOrder* ovdbc::EntitySaveFacts::writeOrderFor(KSArray* attributes) {
  if (!attributes) return nullptr;
  for (const auto& known : writeOrders_)
    if (known->attributes == attributes) return known.get();
  const std::vector<SaveGroup>& all = groups();
  if (std::none_of(all.begin(), all.end(), [attributes](const SaveGroup& g) { return g.attributes == attributes; }))
    return nullptr;
  auto made = std::make_unique<WriteOrder>(WriteOrder{attributes, {}, true, {}});
  WriteOrder& plan = *made;
  for (uint32_t i = 0, n = attributes->count(); i < n; ++i) {
    OVAttribute* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(i));
    if (attribute->isReadOnly()) continue;
    KSString* name = attribute->name();
    plan.names.push_back(name);
    if (snapshotKeyForName(name) != name) plan.namesAreKeys = false;
  }
  // The order a dictionary of the names, made as valuesToWrite makes one,
  // enumerates them in; only the keys and their order of insertion count.
  uint32_t n = static_cast<uint32_t>(plan.names.size());
  if (plan.namesAreKeys && n) {
    id* names = reinterpret_cast<id*>(plan.names.data());
    KSDictionary* probe = KSMutableDictionary::class_()->alloc()->initWithObjects_forKeys_count(names, names, n);
    plan.order.resize(n);
    probe->getObjects(plan.order.data());  // the values: the names themselves, not the probe's key copies
    probe->release();
  }
  writeOrders_.push_back(std::move(made));
  return &plan;
}

namespace {

// ---- Read-only checks

void verifyNotReadOnly(Ctx* self, SEL cmd, OVDatabaseOperation* op) {
  ovdbc::checkAccess(self, cmd);
  OVEntity* entity = op->entity();
  OVDatabaseOperator kind = op->databaseOperator();
  // The names are made only for a message: every saved row passes here.
  auto selector = [cmd] { return KSStringFromSelector(cmd); };
  auto className = [self] { return KSStringFromClass(self->isa); };
  if (entity->isReadOnly()) {
    if (kind == OVDatabaseInsertOperator)
      ks::raise(KSInternalInconsistencyException,
                "%@: %@ 0x%x -- illegal attempt to insert object:0x%x that corresponds to read-only entity:%@",
                selector(), className(), self, op->object(), entity->name());
    if (kind == OVDatabaseDeleteOperator)
      ks::raise(KSInternalInconsistencyException,
                "%@: %@ 0x%x -- illegal attempt to delete object:0x%x that corresponds to read-only entity:%@",
                selector(), className(), self, op->object(), entity->name());
    if (kind == OVDatabaseUpdateOperator && !sameValue(op->dbSnapshot(), op->newRow())) {
      KSDictionary* diffs = op->rowDiffsForAttributes(entity->attributes());
      ks::raise(KSInternalInconsistencyException,
                "%@: %@ 0x%x -- illegal attempt to update '%@' keys on object:0x%x that corresponds to read-only "
                "entity:%@\n",
                selector(), className(), self, diffs ? diffs->allKeys() : nullptr, op->object(), entity->name());
    }
    return;
  }
  if (kind != OVDatabaseUpdateOperator || !entity->_hasReadOnlyAttributes()) return;
  KSArray* keys = entity->dbSnapshotKeys();
  KSDictionary* snapshot = op->dbSnapshot();
  KSDictionary* newRow = op->newRow();
  for (uint32_t i = keys ? keys->count() : 0; i-- > 0;) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    OVAttribute* attribute = entity->anyAttributeNamed(key);
    if (!attribute || !attribute->isReadOnly()) continue;
    id old = snapshot ? snapshot->objectForKey(key) : nullptr;
    id value = newRow ? newRow->objectForKey(key) : nullptr;
    if (sameValue(old, value)) continue;
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x -- illegal attempt to update read-only '%@' key on object:0x%x that of entity:%@\n",
              selector(), className(), self, key, op->object(), entity->name());
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseContext, AdaptorOperations,
                     {
                         ks::method<processSnapshot>("processSnapshotForDatabaseOperation:"),
                         ks::method<createForOperation>("createAdaptorOperationsForDatabaseOperation:"),
                         ks::method<createForAttributes>("createAdaptorOperationsForDatabaseOperation:attributes:"),
                         ks::method<nonQualifiableLocking>("lockingNonQualifiableAttributes:"),
                         ks::method<lockingFor>("lockingAttributesForAttributes:entity:"),
                         ks::method<primaryKeysFor>("primaryKeyAttributesForAttributes:entity:"),
                         ks::method<rowQualifier>("qualifierForLockingAttributes:primaryKeyAttributes:entity:snapshot:"),
                         ks::method<valuesToWrite>("valuesToWriteForAttributes:entity:changedValues:"),
                         ks::method<isValidQualifierType>("isValidQualifierTypeForAttribute:"),
                         ks::method<verifyNotReadOnly>("_verifyNoChangesToReadonlyEntity:"),
                     });
