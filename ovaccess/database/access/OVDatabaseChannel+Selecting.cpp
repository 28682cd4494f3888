// OVDatabaseChannel's selects: the choice between a stored procedure named by
// a hint, a custom statement, the entity's fetch-all and fetch-by-key
// procedures and a generated select, and the deep fetch that runs one select
// per concrete entity of a hierarchy. _fetchSpecifications holds the fetches
// of a deep fetch still to run, taken from its end, and is nil once none is
// left or a select failed.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/_OVDatabaseFetching.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVQualifier.h"

KS_DEFINE_CONSTANT_STRING(OVCustomQueryExpressionHintKey);
KS_DEFINE_CONSTANT_STRING(OVStoredProcedureNameHintKey);

namespace {

using ks::sel;
using M = OVDatabaseChannel;

OVEntity* entityNamed(M* self, KSString* name) {
  return self->_databaseContext->database()->entityNamed(name);
}

// The procedure a hint names, looked up in the model's group (or, for a
// model in no group, in the model itself).
OVStoredProcedure* hintedProcedure(OVFetchSpecification* fetch, OVEntity* entity) {
  KSDictionary* hints = fetch->hints();
  id name = hints ? hints->objectForKey(OVStoredProcedureNameHintKey) : nil;
  if (!name) return nullptr;
  OVModel* model = entity->model();
  OVModelGroup* group = model->modelGroup();
  return group ? group->storedProcedureNamed(ks::as<KSString>(name)) : model->storedProcedureNamed(ks::as<KSString>(name));
}

void addKeyAndValue(KSMutableDictionary* values, OVQualifier* qualifier) {
  if (!ks::rootFace(qualifier)->isKindOfClass(OVKeyValueQualifier::class_())) return;
  auto* pair = ks::as<OVKeyValueQualifier>(qualifier);
  values->setObject_forKey(pair->value(), pair->key());
}

// The values of a fetch-by-key procedure, read from a qualifier that
// selects one row by its primary key.
KSDictionary* keyValuesOf(OVQualifier* qualifier) {
  KSMutableDictionary* values = KSMutableDictionary::class_()->dictionary();
  if (ks::rootFace(qualifier)->isKindOfClass(OVAndQualifier::class_())) {
    KSArray* parts = ks::as<OVAndQualifier>(qualifier)->qualifiers();
    for (uint32_t i = 0, n = parts->count(); i < n; i++) addKeyAndValue(values, ks::as<OVQualifier>(parts->objectAtIndex(i)));
  } else {
    addKeyAndValue(values, qualifier);
  }
  return values;
}

// Starts the adaptor's select by the first route that applies.
void startSelect(M* self, SEL _cmd, OVFetchSpecification* fetch, OVSQLExpression* custom, KSArray* properties,
                 BOOL locking) {
  OVEntity* entity = self->_currentEntity;
  KSArray* keys = entity->primaryKeyAttributes();
  if (!keys || !keys->count())
    ks::raise(KSInternalInconsistencyException,
              "%@: %@ 0x%x attempted to select OVs from entity '%@' which has no primary key defined. All entities "
              "must have a primary key specified. You should run the OVModeler consistency checker on the model "
              "containing this entity and perform whatever actions are necessary to ensure that the model is in a "
              "consistent state.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, entity->name());
  OVAdaptorChannel* channel = self->_adaptorChannel;
  OVQualifier* qualifier = fetch->qualifier();
  OVStoredProcedure* procedure = nullptr;
  if (OVStoredProcedure* hinted = hintedProcedure(fetch, entity)) {
    channel->executeStoredProcedure_withValues(hinted, nil);
  } else if (custom) {
    channel->evaluateExpression(custom);
  } else if (!qualifier && (procedure = entity->storedProcedureForOperation(OVFetchAllProcedureOperation))) {
    channel->executeStoredProcedure_withValues(procedure, nil);
  } else if (qualifier && entity->isQualifierForPrimaryKey(qualifier) &&
             (procedure = entity->storedProcedureForOperation(OVFetchWithPrimaryKeyProcedureOperation))) {
    channel->executeStoredProcedure_withValues(procedure, keyValuesOf(qualifier));
  } else {
    channel->selectAttributes_fetchSpecification_lock_entity(properties, fetch, locking, entity);
    return;
  }
  channel->setAttributesToFetch(properties);
}

// Steps shared by a first select and the following selects of a deep fetch.
void selectWith(M* self, SEL _cmd, OVFetchSpecification* fetch, OVSQLExpression* custom) {
  KSArray* properties = self->_propertiesToFetch();
  id delegate = self->_delegate;
  if ((self->_delegateRespondsTo & M::kDelegateShouldSelectObjects) &&
      !ks::send<BOOL>(delegate, sel<"databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:">(),
                      self->_databaseContext, fetch, self))
    return;
  BOOL locking;
  if (self->_delegateRespondsTo & M::kDelegateShouldUsePessimisticLock)
    locking = ks::send<BOOL>(delegate,
                             sel<"databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:">(),
                             self->_databaseContext, fetch, self);
  else
    locking = self->_databaseContext->updateStrategy() == OVDatabaseContext::kPessimisticLocking ||
              fetch->locksObjects();
  self->_isLocking = locking;
  self->_isRefreshingObjects = fetch->refreshesRefetchedObjects();
  self->_keyPlacesEntity = nullptr;
  OVAdaptorContext* adaptorContext = self->_databaseContext->adaptorContext();
  if (locking && adaptorContext->transactionNestingLevel() == 0) adaptorContext->beginTransaction();
  KS_DURING
    startSelect(self, _cmd, fetch, custom, properties, locking);
  KS_HANDLER
    KSRelease(self->_fetchSpecifications);
    self->_fetchSpecifications = nullptr;
    localException->raise();
  KS_ENDHANDLER
  if (self->_delegateRespondsTo & M::kDelegateDidSelectObjects)
    ks::send<void>(delegate, sel<"databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:">(),
                   self->_databaseContext, fetch, self);
}

void selectInternal(M* self, SEL _cmd, OVFetchSpecification* fetch, OVEditingContext* ec) {
  if (KSMutableArray* pending = self->_fetchSpecifications) {
    auto* next = ks::as<OVFetchSpecification>(KSAutorelease(KSRetain(pending->lastObject())));
    pending->removeLastObject();
    self->setCurrentEntity(entityNamed(self, next->entityName()));
    if (!pending->count()) {
      KSRelease(pending);
      self->_fetchSpecifications = nullptr;
    }
    selectWith(self, _cmd, next, nullptr);
    return;
  }
  if (!fetch)
    ks::raise(KSInternalInconsistencyException, "%@ -- %@ 0x%x: invoked with nil fetchSpecification",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  OVSQLExpression* custom = ovfetch::customQuery(self->_databaseContext->database(), fetch);
  self->setCurrentEditingContext(ec);
  OVEntity* entity = entityNamed(self, fetch->entityName());
  if (!entity)
    ks::raise(KSInvalidArgumentException,
              "%@ -- %@ 0x%x:: fetch specification 0x%x references entity %@ which is not contained in the models of "
              "the OVDatabase for this channel.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, fetch, fetch->entityName());
  self->setCurrentEntity(entity);
  if (fetch->isDeep() && !custom && entity->subEntities()) {
    KSMutableArray* names = KSMutableArray::class_()->array();
    self->_buildNodeList_withParent(names, entity);
    KSMutableArray* fetches = KSMutableArray::class_()->alloc()->initWithCapacity(names->count());
    for (uint32_t i = 0, n = names->count(); i < n; i++) {
      OVFetchSpecification* copy = fetch->copy();
      copy->setEntityName(ks::as<KSString>(names->objectAtIndex(i)));
      fetches->addObject(copy);
      KSRelease(copy);
    }
    KSRelease(self->_fetchSpecifications);
    self->_fetchSpecifications = fetches;
    if (!fetches->count()) {
      // An abstract entity without concrete descendants: nothing to select.
      KSRelease(fetches);
      self->_fetchSpecifications = nullptr;
      return;
    }
    self->_selectWithFetchSpecification_editingContext(nullptr, ec);
    return;
  }
  selectWith(self, _cmd, fetch, custom);
}

void selectObjects(M* self, SEL, OVFetchSpecification* fetch, OVEditingContext* ec) {
  if (fetch) {
    OVQualifier* qualifier = fetch->qualifier();
    OVEntity* entity = entityNamed(self, fetch->entityName());
    if (qualifier && entity) {
      OVQualifier* converted = qualifier->schemaBasedQualifierWithRootEntity(entity);
      if (converted != qualifier) {
        fetch = fetch->copy()->autorelease();
        fetch->setQualifier(converted);
      }
    }
  }
  self->_selectWithFetchSpecification_editingContext(fetch, ec);
}

// Every entity after its descendants once the list is read from its end.
void buildNodeList(M* self, SEL _cmd, KSMutableArray* list, OVEntity* entity) {
  if (!entity->isAbstractEntity()) list->addObject(entity->name());
  KSArray* subEntities = entity->subEntities();
  for (uint32_t i = subEntities ? subEntities->count() : 0; i-- > 0;) {
    auto* sub = ks::as<OVEntity>(subEntities->objectAtIndex(i));
    if (sub->model() != entity->model()) {
      OVDatabaseContext* owner = ks::asClass<OVDatabaseContext>(self->_databaseContext->getClass())
                                     ->registeredDatabaseContextForModel_editingContext(sub->model(),
                                                                                       self->_currentEditCtx);
      if (owner != self->_databaseContext)
        ks::raise(KSInvalidArgumentException,
                  "%s: Cannot do a deep fetch on entity '%@' with parent '%@' because they are stored in different "
                  "databases.",
                  sel_getName(_cmd), sub->name(), entity->name());
    }
    self->_buildNodeList_withParent(list, sub);
  }
}

}  // namespace

KS_REGISTER_CATEGORY(OVDatabaseChannel, Selecting,
                     {
                         ks::method<selectObjects>("selectObjectsWithFetchSpecification:editingContext:"),
                         ks::method<selectInternal>("_selectWithFetchSpecification:editingContext:"),
                         ks::method<buildNodeList>("_buildNodeList:withParent:"),
                     });
