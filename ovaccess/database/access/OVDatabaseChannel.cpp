// OVDatabaseChannel's creation, accessors, delegate, current entity and
// editing context, and the opening, closing and cancelling it passes to its
// adaptor channel. The property cache is nil whenever the current entity
// changed since it was filled; the delegate bits match the delegate set last.
#include "ovaccess/database/access/OVDatabaseChannel.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

namespace {

using ks::sel;
using M = OVDatabaseChannel;

void initialize(Class self, SEL) {
  if (self == M::class_()) ks::asClass<M>(self)->setVersion(1);
}

M* initWithDatabaseContext(M* self, SEL _cmd, OVDatabaseContext* context) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  OVAdaptorContext* adaptorContext = context->adaptorContext();
  OVAdaptorChannel* adaptorChannel = adaptorContext->createAdaptorChannel();
  if (!adaptorChannel) {
    KSString* reason = ks::format("%@: %@ 0x%x is unable to obtain new channel from %@ 0x%x", KSStringFromSelector(_cmd),
                                  KSStringFromClass(context->isa), context, KSStringFromClass(adaptorContext->isa),
                                  adaptorContext);
    KSRelease(self);
    ks::raise(KSInternalInconsistencyException, "%@", reason);
  }
  self->_adaptorChannel = adaptorChannel->retain();
  self->_databaseContext = context;
  return self;
}

void dealloc(M* self, SEL _cmd) {
  self->cancelFetch();
  KSRelease(self->_adaptorChannel);
  KSRelease(self->_currentEntity);
  KSRelease(self->_fetchProperties);
  KSRelease(self->_fetchSpecifications);
  KSRelease(self->_keyName);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

OVDatabaseContext* databaseContext(M* self, SEL) { return self->_databaseContext; }
OVAdaptorChannel* adaptorChannel(M* self, SEL) { return self->_adaptorChannel; }
id delegate(M* self, SEL) { return self->_delegate; }
BOOL isLocking(M* self, SEL) { return self->_isLocking; }
void setIsLocking(M* self, SEL, BOOL on) { self->_isLocking = on; }
BOOL isRefreshingObjects(M* self, SEL) { return self->_isRefreshingObjects; }
void setIsRefreshingObjects(M* self, SEL, BOOL on) { self->_isRefreshingObjects = on; }
OVEditingContext* currentEditingContext(M* self, SEL) { return self->_currentEditCtx; }
BOOL isFetchInProgress(M* self, SEL) { return self->_adaptorChannel->isFetchInProgress(); }

// In the order of the bits.
constexpr const char* kDelegateSelectors[] = {
    "databaseContext:shouldSelectObjectsWithFetchSpecification:databaseChannel:",
    "databaseContext:didSelectObjectsWithFetchSpecification:databaseChannel:",
    "databaseContext:shouldUsePessimisticLockWithFetchSpecification:databaseChannel:",
    "databaseContext:shouldUpdateCurrentSnapshot:newSnapshot:globalID:databaseChannel:",
};

void setDelegate(M* self, SEL, id delegate) {
  self->_delegate = delegate;
  uint32_t answers = 0;
  if (delegate) {
    uint32_t bit = 1;
    for (const char* name : kDelegateSelectors) {
      if (ks::rootFace(delegate)->respondsToSelector(sel_registerName(name))) answers |= bit;
      bit <<= 1;
    }
  }
  self->_delegateRespondsTo = answers;
}

void cancelInternalFetch(M* self, SEL) {
  if (self->_adaptorChannel->isFetchInProgress()) self->_adaptorChannel->cancelFetch();
}

void cancelFetch(M* self, SEL) {
  KSRelease(self->_fetchSpecifications);
  self->_fetchSpecifications = nullptr;
  self->_cancelInternalFetch();
}

void openChannel(M* self, SEL) {
  if (!self->_adaptorChannel->isOpen()) self->_adaptorChannel->openChannel();
}

void closeChannel(M* self, SEL) { self->_adaptorChannel->closeChannel(); }

// ---- Current entity and editing context.

void setCurrentEntity(M* self, SEL, OVEntity* entity) {
  if (entity == self->_currentEntity) return;
  KSRelease(self->_fetchProperties);
  self->_fetchProperties = nullptr;
  self->_keyPlacesEntity = nullptr;
  KSRelease(self->_currentEntity);
  self->_currentEntity = entity->retain();
  self->setEntity(entity);
}

// Faults into another model's entities need that model's store in place
// before they fire.
void setEntity(M* self, SEL, OVEntity* entity) {
  KSArray* relationships = entity->relationships();
  Class contextClass = self->_databaseContext->getClass();
  for (uint32_t i = relationships->count(); i-- > 0;) {
    OVEntity* destination = ks::as<OVRelationship>(relationships->objectAtIndex(i))->destinationEntity();
    OVModel* model = destination->model();
    if (model && model != entity->model())
      ks::asClass<OVDatabaseContext>(contextClass)
          ->registeredDatabaseContextForModel_editingContext(model, self->_currentEditCtx);
  }
}

void setCurrentEditingContext(M* self, SEL, OVEditingContext* ec) {
  self->_currentEditCtx = ec;
  OVObjectStore* root = ec->rootObjectStore();
  if (root && ks::rootFace(root)->isKindOfClass(OVObjectStoreCoordinator::class_()))
    ks::as<OVObjectStoreCoordinator>(root)->addCooperatingObjectStore(self->_databaseContext);
}

KSArray* propertiesToFetch(M* self, SEL) {
  if (!self->_currentEntity) return self->_adaptorChannel->describeResults();
  if (!self->_fetchProperties)
    self->_fetchProperties = KSMutableArray::class_()->alloc()->initWithArray(self->_currentEntity->_attributesToFetch_());
  return self->_fetchProperties;
}

}  // namespace

KS_CLASS_DEFINITION(OVDatabaseChannel, KSObject);
KS_REGISTER_CLASS(OVDatabaseChannel,
                  {
                      ks::method<initWithDatabaseContext>("initWithDatabaseContext:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<databaseContext>("databaseContext"),
                      ks::method<adaptorChannel>("adaptorChannel"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<isLocking>("isLocking"),
                      ks::method<setIsLocking>("setIsLocking:"),
                      ks::method<isRefreshingObjects>("isRefreshingObjects"),
                      ks::method<setIsRefreshingObjects>("setIsRefreshingObjects:"),
                      ks::method<currentEditingContext>("currentEditingContext"),
                      ks::method<isFetchInProgress>("isFetchInProgress"),
                      ks::method<cancelFetch>("cancelFetch"),
                      ks::method<cancelInternalFetch>("_cancelInternalFetch"),
                      ks::method<openChannel>("_openChannel"),
                      ks::method<closeChannel>("_closeChannel"),
                      ks::method<setCurrentEntity>("setCurrentEntity:"),
                      ks::method<setEntity>("setEntity:"),
                      ks::method<setCurrentEditingContext>("setCurrentEditingContext:"),
                      ks::method<propertiesToFetch>("_propertiesToFetch"),
                  },
                  {ks::method<initialize>("initialize")},
                  {
                      ks::ivar<&M::_databaseContext>("_databaseContext"),
                      ks::ivar<&M::_delegate>("_delegate"),
                      ks::ivar<&M::_adaptorChannel>("_adaptorChannel"),
                      ks::ivar<&M::_currentEntity>("_currentEntity"),
                      ks::ivar<&M::_currentEditCtx>("_currentEditCtx"),
                      ks::ivar<&M::_fetchProperties>("_fetchProperties"),
                      ks::ivar<&M::_fetchSpecifications>("_fetchSpecifications"),
                      ks::ivar<&M::_isLocking>("_isLocking"),
                      ks::ivar<&M::_isRefreshingObjects>("_isRefreshingObjects"),
                      ks::ivar<&M::_delegateRespondsTo>("_delegateRespondsTo"),
                  });
