// OVDatabaseContext's settings, set-up, creation and teardown, accessors,
// delegate, update strategy, lock and the transaction messages it passes to
// its adaptor context. The delegate bits always match what the delegate
// answered when it was set; the strategy is 1 only if it was chosen while the
// database held no snapshot.
#include "ovaccess/database/access/OVDatabaseContext.h"

#include <atomic>

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContextLayers.h"
#include "ovaccess/database/access/_OVDatabaseKeyRuns.h"
#include "ovaccess/database/access/_OVDatabaseSaveFacts.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVAdaptorContext.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVEditingContext.h"  // the encoding of KSHashTable
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(OVDatabaseChannelNeededNotification);
KS_DEFINE_CONSTANT_STRING(OVDatabaseContextKey);
KS_DEFINE_CONSTANT_STRING(OVDatabaseOperationsKey);
KS_DEFINE_CONSTANT_STRING(OVFailedDatabaseOperationKey);
}

namespace {

using ks::sel;
using M = OVDatabaseContext;

std::atomic<BOOL> useToManyCaching{YES};
std::atomic<BOOL> debugEnabled{NO};
std::atomic<BOOL> suppressRedundantChangeNotification{YES};
std::atomic<Class> classToRegister{nullptr};
std::atomic<OVNull*> sharedNull{nullptr};

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

// ---- Class side: settings and set-up.

void initialize(Class self, SEL) {
  if (self != M::class_()) return;
  _OVInitGlobalRetainLock();
  sharedNull = OVNull::class_()->null();
  ks::asClass<M>(self)->setVersion(1);
  classToRegister = self;
  center()->addObserver_selector_name_object(ks::classAsObject(self), sel<"cooperatingObjectStoreNeeded:">(),
                                             OVCooperatingObjectStoreNeeded, nil);
}

void setUseToManyCaching(Class, SEL, BOOL on) { useToManyCaching = on; }
void setDebugEnabled(Class, SEL, BOOL on) { debugEnabled = on; }
void setSuppressRedundant(Class, SEL, BOOL on) { suppressRedundantChangeNotification = on; }
void setContextClassToRegister(Class, SEL, Class cls) { classToRegister = cls; }
Class contextClassToRegister(Class, SEL) { return classToRegister; }
void setUseFastBatchAlgorithm(Class, SEL, BOOL) {}
void fixed73025(Class, SEL) {}

// ---- Creation and teardown.

M* initWithDatabase(M* self, SEL _cmd, OVDatabase* database) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  OVAdaptor* adaptor = database->adaptor();
  OVAdaptorContext* adaptorContext = adaptor->createAdaptorContext();
  if (!adaptorContext) {
    KSString* reason = ks::format("%@: %@ 0x%x is unable to obtain new context from %@ 0x%x", KSStringFromSelector(_cmd),
                                  KSStringFromClass(database->isa), database, KSStringFromClass(adaptor->isa), adaptor);
    KSRelease(self);
    ks::raise(KSInternalInconsistencyException, "%@", reason);
  }
  self->_adaptorContext = adaptorContext->retain();
  self->_database = database->retain();
  database->registerContext(self);
  self->_updateStrategy = 0;
  KSZone* zone = self->zone();
  self->_uniqueStack = KSMutableArray::class_()->allocWithZone(zone)->init();
  if (useToManyCaching) self->_uniqueArrayStack = KSMutableArray::class_()->allocWithZone(zone)->init();
  self->_deleteStack = KSMutableArray::class_()->allocWithZone(zone)->init();
  self->_registeredChannels = KSMutableArray::class_()->allocWithZone(zone)->init();
  self->_currentGeneration = 1;
  self->_batchFaultBuffer = KSMutableDictionary::class_()->allocWithZone(zone)->init();
  self->_batchToManyFaultBuffer = KSMutableDictionary::class_()->allocWithZone(zone)->init();
  KSNotificationCenter* notifications = center();
  notifications->addObserver_selector_name_object(self, sel<"_snapshotsChangedInDatabase:">(),
                                                  OVObjectsChangedInStoreNotification, database);
  notifications->addObserver_selector_name_object(self, sel<"_objectsChanged:">(), OVObjectsChangedInStoreNotification,
                                                  self);
  self->registerForAdaptorContextNotifications(adaptorContext);
  return self;
}

void registerForAdaptorContextNotifications(M* self, SEL, OVAdaptorContext* adaptorContext) {
  KSNotificationCenter* notifications = center();
  notifications->addObserver_selector_name_object(self, sel<"_beginTransaction">(),
                                                  OVAdaptorContextBeginTransactionNotification, adaptorContext);
  notifications->addObserver_selector_name_object(self, sel<"_commitTransaction">(),
                                                  OVAdaptorContextCommitTransactionNotification, adaptorContext);
  notifications->addObserver_selector_name_object(self, sel<"_rollbackTransaction">(),
                                                  OVAdaptorContextRollbackTransactionNotification, adaptorContext);
}

void dealloc(M* self, SEL _cmd) {
  center()->removeObserver(self);
  self->_database->unregisterContext(self);
  KSRelease(self->_database);
  KSRelease(self->_modifiedObjects);
  KSRelease(self->_adaptorContext);
  KSRelease(self->_uniqueStack);
  KSRelease(self->_uniqueArrayStack);
  if (KSMutableArray* sets = self->_deleteStack) {
    for (uint32_t i = 0, n = sets->count(); i < n; i++)
      KSFreeHashTable(ovdbc::deleteSetOf(ks::as<KSValue>(sets->objectAtIndex(i))));
    KSRelease(sets);
  }
  KSRelease(self->_registeredChannels);
  KSRelease(self->_batchFaultBuffer);
  KSRelease(self->_batchToManyFaultBuffer);
  KSRelease(self->_lastEntity);
  delete static_cast<ovkeys::ToOneRuns*>(self->_toOneRuns);
  ovdbc::freeSpareLayer(self);
  if (self->_lockedObjects) KSFreeHashTable(self->_lockedObjects);
  if (self->_nonPrimaryKeyGenerators) KSFreeHashTable(static_cast<KSHashTable*>(self->_nonPrimaryKeyGenerators));
  ovdbc::freeOperationTable(self);
  ovdbc::dropSaveFacts(self);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

// ---- Accessors and the delegate.

OVDatabase* database(M* self, SEL) { return self->_database; }
OVAdaptorContext* adaptorContext(M* self, SEL) { return self->_adaptorContext; }
OVObjectStoreCoordinator* coordinator(M* self, SEL) { return self->_coordinator; }
id delegate(M* self, SEL) { return self->_delegate; }
KSArray* registeredChannels(M* self, SEL) { return self->_registeredChannels; }
OVUpdateStrategy updateStrategy(M* self, SEL) { return self->_updateStrategy; }

// The first eleven delegate operations, in the order of the bits.
constexpr const char* kCachedDelegateSelectors[] = {
    "databaseContext:willRunLoginPanelToOpenDatabaseChannel:",
    "databaseContext:newPrimaryKeyForObject:entity:",
    "databaseContext:willPerformAdaptorOperations:adaptorChannel:",
    "databaseContext:shouldInvalidateObjectWithGlobalID:snapshot:",
    "databaseContext:willOrderAdaptorOperationsFromDatabaseOperations:",
    "databaseContext:shouldLockObjectWithGlobalID:snapshot:",
    "databaseContext:shouldRaiseExceptionForLockFailure:",
    "databaseContext:shouldFetchObjectsWithFetchSpecification:editingContext:",
    "databaseContext:didFetchObjects:fetchSpecification:editingContext:",
    "databaseContext:shouldFetchObjectFault:",
    "databaseContext:shouldFetchArrayFault:",
};

void setDelegate(M* self, SEL _cmd, id delegate) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->_delegate = delegate;
  uint32_t answers = 0;
  if (delegate) {
    uint32_t bit = 1;
    for (const char* name : kCachedDelegateSelectors) {
      if (ks::rootFace(delegate)->respondsToSelector(sel_registerName(name))) answers |= bit;
      bit <<= 1;
    }
  }
  self->_delegateRespondsTo = answers;
  KSArray* channels = self->_registeredChannels;
  for (uint32_t i = channels->count(); i-- > 0;) ks::as<OVDatabaseChannel>(channels->objectAtIndex(i))->setDelegate(delegate);
}

// ---- Update strategy and the lock.

void setUpdateStrategy(M* self, SEL _cmd, OVUpdateStrategy strategy) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (strategy == M::kPessimisticLocking && self->_database->snapshots()->count() != 0)
    ks::raise(KSInvalidArgumentException,
              "%@ -- %@ 0x%x: Unable to change update strategy to 'Pessimistic' once objects have been fetched. Invoke "
              "-invalidateAllObjects before calling this method or set strategy before fetching.",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self);
  self->_updateStrategy = strategy;
}

void lock(M*, SEL) {
  if (id globalLock = _OVGlobalObjectStoreLock) ks::send<void>(globalLock, sel<"lock">());
}

void unlock(M*, SEL) {
  if (id globalLock = _OVGlobalObjectStoreLock) ks::send<void>(globalLock, sel<"unlock">());
}

// A recursive lock lets its holder in again, so only another thread's hold
// makes tryLock fail.
void assertSafeMultiThreadedAccess(M* self, SEL, SEL selector) {
  id globalLock = _OVGlobalObjectStoreLock;
  if (!globalLock) return;
  if (!ks::send<BOOL>(globalLock, sel<"tryLock">()))
    _OVBadMultiThreadedAccess(self, selector, ks::format("Access when other thread holds lock"));
  else
    ks::send<void>(globalLock, sel<"unlock">());
}

// ---- Passed to the adaptor context.

BOOL hasBusyChannels(M* self, SEL) { return self->_adaptorContext->hasBusyChannels(); }
uint32_t transactionNestingLevel(M* self, SEL) { return self->_adaptorContext->transactionNestingLevel(); }
BOOL canNestTransactions(M* self, SEL) { return self->_adaptorContext->canNestTransactions(); }
void transactionDidBegin(M* self, SEL) { self->_adaptorContext->transactionDidBegin(); }
void transactionDidCommit(M* self, SEL) { self->_adaptorContext->transactionDidCommit(); }
void transactionDidRollback(M* self, SEL) { self->_adaptorContext->transactionDidRollback(); }

void beginTransaction(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  self->_adaptorContext->beginTransaction();
}

void commitTransaction(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (self->_adaptorContext->transactionNestingLevel() != 0) self->_adaptorContext->commitTransaction();
}

void rollbackTransaction(M* self, SEL _cmd) {
  _OVDatabaseContextCheckAccess(self, _cmd);
  if (self->_adaptorContext->transactionNestingLevel() != 0) self->_adaptorContext->rollbackTransaction();
}

}  // namespace

extern "C" {
BOOL _OVDatabaseContextUsesToManyCaching(void) { return useToManyCaching; }
BOOL _OVDatabaseContextDebugEnabled(void) { return debugEnabled; }
BOOL _OVDatabaseContextSuppressesRedundantChangeNotification(void) { return suppressRedundantChangeNotification; }
}

KS_CLASS_DEFINITION(OVDatabaseContext, OVCooperatingObjectStore);
KS_REGISTER_CLASS(OVDatabaseContext,
                  {
                      ks::method<initWithDatabase>("initWithDatabase:"),
                      ks::method<registerForAdaptorContextNotifications>("registerForAdaptorContextNotifications:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<database>("database"),
                      ks::method<adaptorContext>("adaptorContext"),
                      ks::method<coordinator>("coordinator"),
                      ks::method<delegate>("delegate"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<registeredChannels>("registeredChannels"),
                      ks::method<updateStrategy>("updateStrategy"),
                      ks::method<setUpdateStrategy>("setUpdateStrategy:"),
                      ks::method<lock>("lock"),
                      ks::method<unlock>("unlock"),
                      ks::method<assertSafeMultiThreadedAccess>("_assertSafeMultiThreadedAccess:"),
                      ks::method<hasBusyChannels>("hasBusyChannels"),
                      ks::method<transactionNestingLevel>("transactionNestingLevel"),
                      ks::method<canNestTransactions>("canNestTransactions"),
                      ks::method<transactionDidBegin>("transactionDidBegin"),
                      ks::method<transactionDidCommit>("transactionDidCommit"),
                      ks::method<transactionDidRollback>("transactionDidRollback"),
                      ks::method<beginTransaction>("beginTransaction"),
                      ks::method<commitTransaction>("commitTransaction"),
                      ks::method<rollbackTransaction>("rollbackTransaction"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<setUseToManyCaching>("_setUseToManyCaching:"),
                      ks::method<setDebugEnabled>("_setDebugEnabled:"),
                      ks::method<setSuppressRedundant>("_setSuppressRedundantOVDatabaseChangeNotification:"),
                      ks::method<setContextClassToRegister>("setContextClassToRegister:"),
                      ks::method<contextClassToRegister>("contextClassToRegister"),
                      ks::method<setUseFastBatchAlgorithm>("_setUseFastBatchAlgorithm:"),
                      ks::method<fixed73025>("_fixed73025"),
                  },
                  {
                      ks::ivar<&M::_database>("_database"),
                      ks::ivar<&M::_adaptorContext>("_adaptorContext"),
                      ks::ivar<&M::_updateStrategy>("_updateStrategy"),
                      ks::ivar<&M::_uniqueStack>("_uniqueStack"),
                      ks::ivar<&M::_deleteStack>("_deleteStack"),
                      ks::ivar<&M::_modifiedObjects>("_modifiedObjects"),
                      ks::ivar<&M::_registeredChannels>("_registeredChannels"),
                      ks::ivar<&M::_dbOperationsByGlobalID>("_dbOperationsByGlobalID"),
                      ks::ivar<&M::_dbOperationsInOrder>("_dbOperationsInOrder"),
                      ks::ivar<&M::_coordinator>("_coordinator"),
                      ks::ivar<&M::_editingContext>("_editingContext"),
                      ks::ivar<&M::_lockedObjects>("_lockedObjects"),
                      ks::ivar<&M::_currentGeneration>("_currentGeneration"),
                      ks::ivar<&M::_concurrentFetches>("_concurrentFetches"),
                      ks::ivar<&M::_batchFaultBuffer>("_batchFaultBuffer"),
                      ks::ivar<&M::_batchToManyFaultBuffer>("_batchToManyFaultBuffer"),
                      ks::ivar<&M::_saveFacts>("_saveFacts"),
                      ks::ivar<&M::_reserved2>("_reserved2"),
                      ks::ivar<&M::_lastEntity>("_lastEntity"),
                      ks::ivar<&M::_currentGlobalID>("_currentGlobalID"),
                      ks::ivar<&M::_currentSnapshot>("_currentSnapshot"),
                      ks::ivar<&M::_currentBatch>("_currentBatch"),
                      ks::ivar<&M::_uniqueArrayStack>("_uniqueArrayStack"),
                      ks::ivar<&M::_nonPrimaryKeyGenerators>("_nonPrimaryKeyGenerators"),
                      ks::ivar<&M::_flags>("_flags"),
                      ks::ivar<&M::_delegate>("_delegate"),
                      ks::ivar<&M::_delegateRespondsTo>("_delegateRespondsTo"),
                      ks::ivar<&M::_toOneRuns>("_toOneRuns"),
                  });
