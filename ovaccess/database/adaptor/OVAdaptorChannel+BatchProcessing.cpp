// The category OVBatchProcessing of OVAdaptorChannel: performing one adaptor
// operation by its operator, and a batch that stops at the first adaptor
// failure. Each operation of a batch runs in its own autorelease pool, so a
// long save keeps memory flat; an exception named otherwise than
// OVGeneralAdaptorException leaves the batch untouched.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovaccess/database/adaptor/OVAdaptorOperation.h"
#include "ovcontrol/_OVPrefetch.h"

namespace {

using ks::sel;

void performAdaptorOperation(OVAdaptorChannel* self, SEL, OVAdaptorOperation* operation) {
  OVAdaptorContext* context = self->_context;
  if (context->transactionNestingLevel() == 0) context->beginTransaction();
  OVEntity* entity = operation->entity();
  switch (operation->adaptorOperator()) {
    case OVAdaptorLockOperator:
      self->lockRowComparingAttributes_entity_qualifier_snapshot(operation->attributes(), entity,
                                                                 operation->qualifier(), operation->changedValues());
      break;
    case OVAdaptorInsertOperator:
      self->insertRow_forEntity(operation->changedValues(), entity);
      break;
    case OVAdaptorUpdateOperator:
      self->updateValues_inRowDescribedByQualifier_entity(operation->changedValues(), operation->qualifier(), entity);
      break;
    case OVAdaptorDeleteOperator:
      self->deleteRowDescribedByQualifier_entity(operation->qualifier(), entity);
      break;
    case OVAdaptorStoredProcedureOperator:
      self->executeStoredProcedure_withValues(operation->storedProcedure(), operation->changedValues());
      // Reading the return values finishes the call's results; they are not needed.
      self->returnValuesForLastStoredProcedureInvocation();
      break;
    default:
      break;
  }
}

// The exception to raise for a failure caught on failed: one of the caught
// exception's class, name and reason, whose user info adds the batch and
// the failed operation.
KSException* batchFailure(KSException* caught, KSArray* operations, OVAdaptorOperation* failed) {
  KSDictionary* caughtInfo = ks::as<KSDictionary>(caught->userInfo());
  KSMutableDictionary* info =
      caughtInfo ? caughtInfo->mutableCopy() : KSMutableDictionary::class_()->alloc()->initWithCapacity(2);
  info->setObject_forKey(operations, OVAdaptorOperationsKey);
  info->setObject_forKey(failed, OVFailedAdaptorOperationKey);
  KSException* failure = ks::asClass<KSException>(caught->getClass())
                             ->alloc()
                             ->initWithName_reason_userInfo(caught->name(), caught->reason(), info);
  KSRelease(info);
  return failure->autorelease();
}

// The row an adaptor operation writes, for loading ahead; null for
// anything else.
KSDictionary* changedValuesOf(id item) {
  OVAdaptorOperation* operation = ks::asIfInstance<OVAdaptorOperation>(item);
  return operation ? operation->_changedValues : nullptr;
}

void performAdaptorOperations(OVAdaptorChannel* self, SEL, KSArray* operations) {
  id delegate = self->_delegate;
  if (self->_delegateRespondsTo & OVAdaptorChannel::kDelegateWillPerformOperations)
    operations = ks::send<KSArray*>(delegate, sel<"adaptorChannel:willPerformOperations:">(), self, operations);
  KSException* caught = nil;
  OVAdaptorOperation* failed = nil;
  for (uint32_t i = 0, n = operations->count(); i < n && !caught; i++) {
    OVAdaptorOperation* operation = ks::as<OVAdaptorOperation>(operations->objectAtIndex(i));
    ov::prefetchAhead(operations, i, changedValuesOf);
    ks::AutoreleasePool pool;
    KS_DURING
      self->performAdaptorOperation(operation);
    KS_HANDLER
      // The very name object: a copy of the name would not be this adaptor's failure.
      if (localException->name() != OVGeneralAdaptorException) localException->raise();
      operation->setException(localException);
      caught = KSRetain(localException);
      failed = operation;
    KS_ENDHANDLER
  }
  KSException* failure = caught ? batchFailure(caught, operations, failed) : nil;
  KSRelease(caught);
  if (self->_delegateRespondsTo & OVAdaptorChannel::kDelegateDidPerformOperations)
    failure = ks::send<KSException*>(delegate, sel<"adaptorChannel:didPerformOperations:exception:">(), self,
                                     operations, failure);
  if (failure) failure->raise();
}

}  // namespace

KS_REGISTER_CATEGORY(OVAdaptorChannel, OVBatchProcessing,
                     {
                         ks::method<performAdaptorOperation>("performAdaptorOperation:"),
                         ks::method<performAdaptorOperations>("performAdaptorOperations:"),
                     });
