// OVEditingContext, the object store that holds a graph of persistent
// objects in memory for one user or task: it registers each object under its
// global ID, hears every change through the observer center, processes the
// recent changes once per event (delete rules, undo, notifications), saves
// into its parent store, and is used between lock and unlock once the
// process is multithreaded.
//
//   OVEditingContext* ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(store);
//   ec->insertObject(record);     // registered under a new temporary global ID
//   ec->processRecentChanges();   // or wait for the end of the event
//   ec->saveChanges();
#pragma once

#include <cstdint>

#include "keelson/collections/KSHashTable.h"
#include "ovcontrol/OVObjectStore.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSAutoreleasePool;
struct KSCoder;
struct KSDictionary;
struct KSException;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableSet;
struct KSNotification;
struct KSNumber;
struct KSRecursiveLock;
struct KSString;
struct KSUndoManager;
struct OVDatabaseContext;
struct OVEntity;
struct OVGlobalID;
struct OVModelGroup;
struct _OVThreadSafeQueue;

// One registered object. Both registries hold the same record; the context
// owns it (allocated in its zone) and frees it when it forgets the object.
struct _OVObjectRecord {
  OVGlobalID* globalID;                // owned (a copy): key of the by-GID registry
  id object;                           // key of the by-object registry (identity)
  KSDictionary* committedSnapshot;     // owned or nil: state as last fetched or saved
  KSDictionary* currentEventSnapshot;  // owned or nil: state before the event's first change
  uint32_t flags;                      // bit 0: the parent counts the object as held; bits 1-31: child count
  uint32_t insertion;                  // the serial of the object's insertion, which orders insertedObjects; 0 if none
};
KS_ENCODE_STRUCT(_OVObjectRecord, "{_OVObjectRecord=@@@@II}");
// Method signatures name Keelson's hash tables (the object sets).
KS_ENCODE_STRUCT(KSHashTable, "{KSHashTable=^v{KSHashTableCallBacks=^?^?^?^?^?}}");

extern "C" {
// The editing context's change notification: the objects under the
// inserted, updated, deleted (and, for store merges, invalidated) keys.
extern KSString* const OVObjectsChangedInEditingContextNotification;
// Posted after a save, with the inserted, deleted and updated objects.
extern KSString* const OVEditingContextDidSaveChangesNotification;
}

struct OVEditingContext : OVObjectStore {
  template <class Self>
  struct Meta : OVObjectStore::Meta<Self> {
    // The class-wide setting (unset, YES, NO): YES only when set to YES.
    void setInstancesRetainRegisteredObjects(BOOL on) {
      ks::send<void>(this, ks::sel<"setInstancesRetainRegisteredObjects:">(), on);
    }
    BOOL instancesRetainRegisteredObjects() {
      return ks::send<BOOL>(this, ks::sel<"instancesRetainRegisteredObjects">());
    }
    void fixed73872() { ks::send<void>(this, ks::sel<"fixed73872">()); }
    void setDefaultParentObjectStore(OVObjectStore* store) {
      ks::send<void>(this, ks::sel<"setDefaultParentObjectStore:">(), store);
    }
    OVObjectStore* defaultParentObjectStore() {
      return ks::send<OVObjectStore*>(this, ks::sel<"defaultParentObjectStore">());
    }
    // The dealloc-notification entry: the freed object's context forgets it.
    void objectDeallocated(id object) { ks::send<void>(this, ks::sel<"objectDeallocated:">(), object); }
    // Obsolete; logs a note once.
    void _setFreesObjectRecords(BOOL on) { ks::send<void>(this, ks::sel<"_setFreesObjectRecords:">(), on); }
    // When on, the per-event undo action names the context, so the undo
    // manager keeps a changed context alive.
    void _setLeaksContextUponChange(BOOL on) {
      ks::send<void>(this, ks::sel<"_setLeaksContextUponChange:">(), on);
    }
    // The class-wide archiving setting, off by default: when on, unfired
    // faults of the database layer archive as their handlers.
    void setUsesContextRelativeEncoding(BOOL on) {
      ks::send<void>(this, ks::sel<"setUsesContextRelativeEncoding:">(), on);
    }
    BOOL usesContextRelativeEncoding() { return ks::send<BOOL>(this, ks::sel<"usesContextRelativeEncoding">()); }
    // From the category OVRendezvous: the context that archives read into in
    // place of a new one (retained; the previous one is autoreleased).
    void setSubstitutionEditingContext(OVEditingContext* context) {
      ks::send<void>(this, ks::sel<"setSubstitutionEditingContext:">(), context);
    }
    OVEditingContext* substitutionEditingContext() {
      return ks::send<OVEditingContext*>(this, ks::sel<"substitutionEditingContext">());
    }
    // From the category OVStateArchiving: an object archived relative to its
    // context. Persistent classes call these from their own coding methods;
    // initObject:withCoder: answers the object to use in place of the
    // allocated one, owned by the caller.
    void encodeObject_withCoder(id object, KSCoder* coder) {
      ks::send<void>(this, ks::sel<"encodeObject:withCoder:">(), object, coder);
    }
    id initObject_withCoder(id object, KSCoder* coder) {
      return ks::send<id>(this, ks::sel<"initObject:withCoder:">(), object, coder);
    }
    id _prior299InitObject_withCoder(id object, KSCoder* coder) {
      return ks::send<id>(this, ks::sel<"_prior299InitObject:withCoder:">(), object, coder);
    }
    // The object's keys and values, alternating (nil as the null object),
    // owned by the caller; nil for an object without keys.
    KSArray* _valuesForObject(id object) { return ks::send<KSArray*>(this, ks::sel<"_valuesForObject:">(), object); }
    void _applyValues_toObject(KSArray* values, id object) {
      ks::send<void>(this, ks::sel<"_applyValues:toObject:">(), values, object);
    }
  };
  KS_CLASS_FACE(OVEditingContext)

  // Bits of _flags.
  enum : uint32_t {
    kRegisteredForCallback = 1u << 0,
    kPropagatesDeletesAtEndOfEvent = 1u << 1,
    kIgnoreChangeNotification = 1u << 2,
    kExhaustiveValidation = 1u << 3,
    kAutoLocking = 1u << 4,
    kProcessingChanges = 1u << 5,
    kSkipInvalidateOnDealloc = 1u << 6,
    kUseCommittedSnapshot = 1u << 7,
    kRegisteredUndoTransactionID = 1u << 8,
    kRetainsAllRegisteredObjects = 1u << 9,
    kLockUsingParent = 1u << 10,
    kListsInsertsOnce = 1u << 11,  // while the parent store saves: see _insertedList
    kOwnsDelegate = 1u << 12,      // _delegate was read from an archive or crossed from Java, and is retained
    kOwnsMessageHandler = 1u << 13,  // _messageHandler crossed from Java and is retained
  };
  // Bit 0 of a record's flags; the child count sits above it.
  static constexpr uint32_t kRecordHeldByParent = 1u;
  static constexpr uint32_t kRecordChildUnit = 2u;

  OVObjectStore* _objectStore;      // retained: the parent store
  KSUndoManager* _undoManager;      // retained
  KSHashTable* _unprocessedChanges;  // the six object sets: identity, retaining
  KSHashTable* _unprocessedDeletes;
  KSHashTable* _unprocessedInserts;
  KSHashTable* _insertedObjects;
  KSHashTable* _deletedObjects;
  KSHashTable* _changedObjects;  // inserted objects that changed are members too
  KSHashTable* _infoById;        // records by object identity (retaining when the flag says so)
  KSHashTable* _infoByGID;       // the same records by global ID
  id _delegate;                  // not retained, unless kOwnsDelegate
  KSMutableArray* _editors;      // non-retaining value wrappers
  id _messageHandler;            // not retained, unless kOwnsMessageHandler
  uint16_t _undoTransactionID;   // the save-to-save transaction, wrapping
  uint32_t _flags;
  KSRecursiveLock* _lock;        // retained; made when the process becomes multithreaded
  int32_t _lockCount;
  _OVThreadSafeQueue* _notificationQueue;  // retained; store notifications for the lock holder
  KSAutoreleasePool* _lockPool;            // opened by the outermost lock
  KSArray* _insertedList;  // retained: insertedObjects' answer while kListsInsertsOnce, until the sets change
  uint32_t _insertions;    // the last insertion serial given; 1 again for an insertion into empty insert sets
  // The record recordObject:globalID: entered last, while it stays in the
  // registry (or null): the initialisation that follows a fetched object's
  // registration looks up that very global ID, and finds it without a probe.
  _OVObjectRecord* _lastRecorded;
  // The record a look-up by global ID found last in the registry, and the
  // global ID object it was asked with (retained), while the record stays
  // in the registry (or null): the rows of a fetch ask for a to-one
  // destination in runs (a department's employees), each with the one
  // global ID object the run's key gave.
  _OVObjectRecord* _lastFound;
  OVGlobalID* _lastFoundBy;

  // ---- Creation and configuration.
  OVEditingContext* initWithParentObjectStore(OVObjectStore* store) {
    return ks::send<OVEditingContext*>(this, ks::sel<"initWithParentObjectStore:">(), store);
  }
  OVObjectStore* parentObjectStore() { return ks::send<OVObjectStore*>(this, ks::sel<"parentObjectStore">()); }
  OVObjectStore* rootObjectStore() { return ks::send<OVObjectStore*>(this, ks::sel<"rootObjectStore">()); }
  KSString* parentPath() { return ks::send<KSString*>(this, ks::sel<"parentPath">()); }
  BOOL propagatesDeletesAtEndOfEvent() { return ks::send<BOOL>(this, ks::sel<"propagatesDeletesAtEndOfEvent">()); }
  void setPropagatesDeletesAtEndOfEvent(BOOL on) {
    ks::send<void>(this, ks::sel<"setPropagatesDeletesAtEndOfEvent:">(), on);
  }
  BOOL stopsValidationAfterFirstError() {
    return ks::send<BOOL>(this, ks::sel<"stopsValidationAfterFirstError">());
  }
  void setStopsValidationAfterFirstError(BOOL on) {
    ks::send<void>(this, ks::sel<"setStopsValidationAfterFirstError:">(), on);
  }
  BOOL locksObjectsBeforeFirstModification() {
    return ks::send<BOOL>(this, ks::sel<"locksObjectsBeforeFirstModification">());
  }
  void setLocksObjectsBeforeFirstModification(BOOL on) {
    ks::send<void>(this, ks::sel<"setLocksObjectsBeforeFirstModification:">(), on);
  }
  BOOL invalidatesObjectsWhenFreed() { return ks::send<BOOL>(this, ks::sel<"invalidatesObjectsWhenFreed">()); }
  void setInvalidatesObjectsWhenFreed(BOOL on) {
    ks::send<void>(this, ks::sel<"setInvalidatesObjectsWhenFreed:">(), on);
  }

  // ---- The registry.
  // A nil global ID raises KSInternalInconsistencyException.
  void recordObject_globalID(id object, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"recordObject:globalID:">(), object, gid);
  }
  void forgetObject(id object) { ks::send<void>(this, ks::sel<"forgetObject:">(), object); }
  id objectForGlobalID(OVGlobalID* gid) { return ks::send<id>(this, ks::sel<"objectForGlobalID:">(), gid); }
  OVGlobalID* globalIDForObject(id object) {
    return ks::send<OVGlobalID*>(this, ks::sel<"globalIDForObject:">(), object);
  }
  _OVObjectRecord* recordForObject(id object) {
    return ks::send<_OVObjectRecord*>(this, ks::sel<"recordForObject:">(), object);
  }
  _OVObjectRecord* recordForGID(OVGlobalID* gid) {
    return ks::send<_OVObjectRecord*>(this, ks::sel<"recordForGID:">(), gid);
  }
  KSArray* registeredObjects() { return ks::send<KSArray*>(this, ks::sel<"registeredObjects">()); }
  KSDictionary* committedSnapshotForObject(id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"committedSnapshotForObject:">(), object);
  }
  KSDictionary* currentEventSnapshotForObject(id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"currentEventSnapshotForObject:">(), object);
  }
  void clearOriginalSnapshotForObject(id object) {
    ks::send<void>(this, ks::sel<"clearOriginalSnapshotForObject:">(), object);
  }

  // ---- Changes.
  void insertObject(id object) { ks::send<void>(this, ks::sel<"insertObject:">(), object); }
  void insertObject_withGlobalID(id object, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"insertObject:withGlobalID:">(), object, gid);
  }
  // Inserts without awakeFromInsertionInEditingContext: (undo's re-insert).
  void _insertObject_withGlobalID(id object, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"_insertObject:withGlobalID:">(), object, gid);
  }
  void deleteObject(id object) { ks::send<void>(this, ks::sel<"deleteObject:">(), object); }
  // The observer center's notice that object is about to change.
  void objectWillChange(id object) { ks::send<void>(this, ks::sel<"objectWillChange:">(), object); }
  KSArray* insertedObjects() { return ks::send<KSArray*>(this, ks::sel<"insertedObjects">()); }
  KSArray* deletedObjects() { return ks::send<KSArray*>(this, ks::sel<"deletedObjects">()); }
  KSArray* updatedObjects() { return ks::send<KSArray*>(this, ks::sel<"updatedObjects">()); }
  BOOL hasChanges() { return ks::send<BOOL>(this, ks::sel<"hasChanges">()); }
  void processRecentChanges() { ks::send<void>(this, ks::sel<"processRecentChanges">()); }
  // NO when an error of delete processing was handled (the event undone).
  BOOL _processRecentChanges() { return ks::send<BOOL>(this, ks::sel<"_processRecentChanges">()); }
  void _enqueueEndOfEventNotification() { ks::send<void>(this, ks::sel<"_enqueueEndOfEventNotification">()); }
  void _processEndOfEventNotification(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_processEndOfEventNotification:">(), notification);
  }
  void noop(id ignored) { ks::send<void>(this, ks::sel<"noop:">(), ignored); }

  // ---- Saving, delete rules and validation.
  void saveChanges() { ks::send<void>(this, ks::sel<"saveChanges">()); }
  // Target-action form: an exception goes to handleError:.
  void saveChanges(id sender) { ks::send<void>(this, ks::sel<"saveChanges:">(), sender); }
  void validateChangesForSave() { ks::send<void>(this, ks::sel<"validateChangesForSave">()); }
  BOOL validateTable_withSelector_exceptionArray_continueAfterFailure(KSHashTable* table, SEL selector,
                                                                      KSMutableArray** exceptions, BOOL goOn) {
    return ks::send<BOOL>(this, ks::sel<"validateTable:withSelector:exceptionArray:continueAfterFailure:">(), table,
                          selector, exceptions, goOn);
  }
  void validateDeletesUsingTable(KSHashTable* table) {
    ks::send<void>(this, ks::sel<"validateDeletesUsingTable:">(), table);
  }
  void propagateDeletesUsingTable(KSHashTable* table) {
    ks::send<void>(this, ks::sel<"propagateDeletesUsingTable:">(), table);
  }
  void _processOwnedObjectsUsingChangeTable_deleteTable(KSHashTable* changes, KSHashTable* deletes) {
    ks::send<void>(this, ks::sel<"_processOwnedObjectsUsingChangeTable:deleteTable:">(), changes, deletes);
  }
  void _processDeletedObjects() { ks::send<void>(this, ks::sel<"_processDeletedObjects">()); }
  void didSaveChanges() { ks::send<void>(this, ks::sel<"didSaveChanges">()); }
  // NO after the delegate or message handler took the exception; else raises it.
  BOOL handleError(KSException* exception) { return ks::send<BOOL>(this, ks::sel<"handleError:">(), exception); }
  BOOL handleErrors(KSArray* exceptions) { return ks::send<BOOL>(this, ks::sel<"handleErrors:">(), exceptions); }

  // ---- Fetching, faults and nested contexts (the store operations are
  // OVObjectStore's faces).
  KSArray* objectsWithFetchSpecification(id fetchSpecification) {
    return ks::send<KSArray*>(this, ks::sel<"objectsWithFetchSpecification:">(), fetchSpecification);
  }
  id faultForRawRow_entityNamed(KSDictionary* row, KSString* entityName) {
    return ks::send<id>(this, ks::sel<"faultForRawRow:entityNamed:">(), row, entityName);
  }
  void lockObject(id object) { ks::send<void>(this, ks::sel<"lockObject:">(), object); }

  // ---- Undo.
  KSUndoManager* undoManager() { return ks::send<KSUndoManager*>(this, ks::sel<"undoManager">()); }
  void setUndoManager(KSUndoManager* manager) { ks::send<void>(this, ks::sel<"setUndoManager:">(), manager); }
  void _observeUndoManagerNotifications() {
    ks::send<void>(this, ks::sel<"_observeUndoManagerNotifications">());
  }
  void _undoManagerCheckpoint(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_undoManagerCheckpoint:">(), notification);
  }
  void registerUndoForModifiedObject(id object) {
    ks::send<void>(this, ks::sel<"registerUndoForModifiedObject:">(), object);
  }
  void _undoUpdate(KSDictionary* payload) { ks::send<void>(this, ks::sel<"_undoUpdate:">(), payload); }
  void _registerClearStateWithUndoManager() {
    ks::send<void>(this, ks::sel<"_registerClearStateWithUndoManager">());
  }
  void _clearChangedThisTransaction(KSNumber* transaction) {
    ks::send<void>(this, ks::sel<"_clearChangedThisTransaction:">(), transaction);
  }
  void incrementUndoTransactionID() { ks::send<void>(this, ks::sel<"incrementUndoTransactionID">()); }
  void undo(id sender) { ks::send<void>(this, ks::sel<"undo:">(), sender); }
  void redo(id sender) { ks::send<void>(this, ks::sel<"redo:">(), sender); }

  // ---- Locking and threads.
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  BOOL tryLock() { return ks::send<BOOL>(this, ks::sel<"tryLock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  void _ovNowMultiThreaded(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_ovNowMultiThreaded:">(), notification);
  }
  // Runs selector with the notification's user info now, or queues it for
  // the thread that holds the lock.
  void _sendOrEnqueueNotification_selector(KSNotification* notification, SEL selector) {
    ks::send<void>(this, ks::sel<"_sendOrEnqueueNotification:selector:">(), notification, selector);
  }
  void _processNotificationQueue() { ks::send<void>(this, ks::sel<"_processNotificationQueue">()); }
  // From the category OVMultiThreadedAsserts: logs (never raises) when the
  // caller does not hold the lock.
  void _assertSafeMultiThreadedAccess(SEL selector) {
    ks::send<void>(this, ks::sel<"_assertSafeMultiThreadedAccess:">(), selector);
  }

  // ---- Archiving (OVEditingContext+Archiving.cpp), beside the coder forms
  // every object answers. The entry reader answers the object the receiver
  // holds for one archived (object, global ID) pair, not owned by the caller.
  id _decodeAndRecordObjectWithCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"_decodeAndRecordObjectWithCoder:">(), coder);
  }
  id _initPrior298WithCoder(KSCoder* coder) { return ks::send<id>(this, ks::sel<"_initPrior298WithCoder:">(), coder); }
  id _initPrior299WithCoder(KSCoder* coder) { return ks::send<id>(this, ks::sel<"_initPrior299WithCoder:">(), coder); }

  // ---- Delegate, editors and message handler (none retained).
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id messageHandler() { return ks::send<id>(this, ks::sel<"messageHandler">()); }
  void setMessageHandler(id handler) { ks::send<void>(this, ks::sel<"setMessageHandler:">(), handler); }
  void addEditor(id editor) { ks::send<void>(this, ks::sel<"addEditor:">(), editor); }
  // An editor the context retains until it is removed (a proxy nothing else holds).
  void _addRetainedEditor(id editor) { ks::send<void>(this, ks::sel<"_addRetainedEditor:">(), editor); }
  void removeEditor(id editor) { ks::send<void>(this, ks::sel<"removeEditor:">(), editor); }
  KSArray* editors() { return ks::send<KSArray*>(this, ks::sel<"editors">()); }
  // From the category PZClassInspector.
  KSString* classInspectorClassName() { return ks::send<KSString*>(this, ks::sel<"classInspectorClassName">()); }

  // ---- Refaulting, invalidation, revert, reset and merging.
  void refaultObjects() { ks::send<void>(this, ks::sel<"refaultObjects">()); }
  void revert() { ks::send<void>(this, ks::sel<"revert">()); }
  void reset() { ks::send<void>(this, ks::sel<"reset">()); }
  // Target-action forms; the sender is ignored.
  void refault(id sender) { ks::send<void>(this, ks::sel<"refault:">(), sender); }
  void refetch(id sender) { ks::send<void>(this, ks::sel<"refetch:">(), sender); }
  void revert(id sender) { ks::send<void>(this, ks::sel<"revert:">(), sender); }
  void _resetAllChanges() { ks::send<void>(this, ks::sel<"_resetAllChanges">()); }
  void _resetAllChanges(id ignored) { ks::send<void>(this, ks::sel<"_resetAllChanges:">(), ignored); }
  void _objectsChangedInStore(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_objectsChangedInStore:">(), notification);
  }
  void _invalidatedAllObjectsInStore(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_invalidatedAllObjectsInStore:">(), notification);
  }
  void _globalIDChanged(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_globalIDChanged:">(), notification);
  }
  void _processObjectStoreChanges(KSDictionary* info) {
    ks::send<void>(this, ks::sel<"_processObjectStoreChanges:">(), info);
  }
  void _processGlobalIDChanges(KSDictionary* changes) {
    ks::send<void>(this, ks::sel<"_processGlobalIDChanges:">(), changes);
  }
  KSDictionary* _objectBasedChangeInfoForGIDInfo(KSDictionary* info) {
    return ks::send<KSDictionary*>(this, ks::sel<"_objectBasedChangeInfoForGIDInfo:">(), info);
  }
  // Owned by the caller; nil when there is no change.
  KSArray* _newUncommittedChangesForObject_fromSnapshot(id object, KSDictionary* snapshot) {
    return ks::send<KSArray*>(this, ks::sel<"_newUncommittedChangesForObject:fromSnapshot:">(), object, snapshot);
  }
  KSArray* _newUncommittedChangesForObject(id object) {
    return ks::send<KSArray*>(this, ks::sel<"_newUncommittedChangesForObject:">(), object);
  }
  KSMutableSet* _copyMutableSetFromToManyArray(KSArray* array) {
    return ks::send<KSMutableSet*>(this, ks::sel<"_copyMutableSetFromToManyArray:">(), array);
  }
  void _mergeObject_withChanges(id object, KSArray* changes) {
    ks::send<void>(this, ks::sel<"_mergeObject:withChanges:">(), object, changes);
  }
  void _invalidateObject_withGlobalID(id object, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"_invalidateObject:withGlobalID:">(), object, gid);
  }
  void _invalidateObjectWithGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"_invalidateObjectWithGlobalID:">(), gid);
  }
  void _invalidateObjectsWithGlobalIDs(KSArray* gids) {
    ks::send<void>(this, ks::sel<"_invalidateObjectsWithGlobalIDs:">(), gids);
  }
  void _forgetObjectWithGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"_forgetObjectWithGlobalID:">(), gid);
  }
  // Owned by the caller: pairs of object and change list.
  KSMutableArray* _newChangesFromInvalidatingObjectsWithGlobalIDs(KSArray* gids) {
    return ks::send<KSMutableArray*>(this, ks::sel<"_newChangesFromInvalidatingObjectsWithGlobalIDs:">(), gids);
  }

  // ---- From the category OVUtilities (ovaccess,
  // OVEditingContext+OVUtilities.cpp). Not found raises
  // KSObjectNotAvailableException, more than one OVMoreThanOneException.
  OVModelGroup* modelGroup() { return ks::send<OVModelGroup*>(this, ks::sel<"modelGroup">()); }
  OVEntity* entityNamed(KSString* name) { return ks::send<OVEntity*>(this, ks::sel<"entityNamed:">(), name); }
  // Matches a dotted (Java) class name with "/" for "." too.
  OVEntity* entityForClass(Class cls) { return ks::send<OVEntity*>(this, ks::sel<"entityForClass:">(), cls); }
  OVEntity* entityForObject(id object) { return ks::send<OVEntity*>(this, ks::sel<"entityForObject:">(), object); }
  KSArray* objectsForEntityNamed(KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"objectsForEntityNamed:">(), name);
  }
  KSArray* objectsOfClass(Class cls) { return ks::send<KSArray*>(this, ks::sel<"objectsOfClass:">(), cls); }
  // The format and its arguments as OVQualifier's qualifierWithQualifierFormat: takes them.
  template <class... T>
  KSArray* objectsForEntityNamed_qualifierFormat(KSString* name, KSString* format, T... args) {
    return ks::send<KSArray*>(this, ks::sel<"objectsForEntityNamed:qualifierFormat:">(), name, format,
                              ks::ArgPack<T...>(args...).list());
  }
  KSArray* objectsMatchingValues_entityNamed(KSDictionary* values, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"objectsMatchingValues:entityNamed:">(), values, name);
  }
  KSArray* objectsMatchingValue_forKey_entityNamed(id value, KSString* key, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"objectsMatchingValue:forKey:entityNamed:">(), value, key, name);
  }
  KSArray* objectsWithFetchSpecificationNamed_entityNamed_bindings(KSString* fetch, KSString* name,
                                                                   KSDictionary* bindings) {
    return ks::send<KSArray*>(this, ks::sel<"objectsWithFetchSpecificationNamed:entityNamed:bindings:">(), fetch, name,
                              bindings);
  }
  id objectWithFetchSpecificationNamed_entityNamed_bindings(KSString* fetch, KSString* name, KSDictionary* bindings) {
    return ks::send<id>(this, ks::sel<"objectWithFetchSpecificationNamed:entityNamed:bindings:">(), fetch, name,
                        bindings);
  }
  template <class... T>
  id objectForEntityNamed_qualifierFormat(KSString* name, KSString* format, T... args) {
    return ks::send<id>(this, ks::sel<"objectForEntityNamed:qualifierFormat:">(), name, format,
                        ks::ArgPack<T...>(args...).list());
  }
  id objectMatchingValue_forKey_entityNamed(id value, KSString* key, KSString* name) {
    return ks::send<id>(this, ks::sel<"objectMatchingValue:forKey:entityNamed:">(), value, key, name);
  }
  id objectMatchingValues_entityNamed(KSDictionary* values, KSString* name) {
    return ks::send<id>(this, ks::sel<"objectMatchingValues:entityNamed:">(), values, name);
  }
  // The registered object, else a fault; nothing is fetched.
  id objectWithPrimaryKey_entityNamed(KSDictionary* key, KSString* name) {
    return ks::send<id>(this, ks::sel<"objectWithPrimaryKey:entityNamed:">(), key, name);
  }
  // Raises KSInvalidArgumentException for a compound key.
  id objectWithPrimaryKeyValue_entityNamed(id value, KSString* name) {
    return ks::send<id>(this, ks::sel<"objectWithPrimaryKeyValue:entityNamed:">(), value, name);
  }
  template <class... T>
  KSArray* rawRowsForEntityNamed_qualifierFormat(KSString* name, KSString* format, T... args) {
    return ks::send<KSArray*>(this, ks::sel<"rawRowsForEntityNamed:qualifierFormat:">(), name, format,
                              ks::ArgPack<T...>(args...).list());
  }
  KSArray* rawRowsMatchingValues_entityNamed(KSDictionary* values, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"rawRowsMatchingValues:entityNamed:">(), values, name);
  }
  KSArray* rawRowsMatchingValue_forKey_entityNamed(id value, KSString* key, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"rawRowsMatchingValue:forKey:entityNamed:">(), value, key, name);
  }
  // The SQL runs as written: never build it from request data.
  KSArray* rawRowsWithSQL_modelNamed(KSString* sql, KSString* model) {
    return ks::send<KSArray*>(this, ks::sel<"rawRowsWithSQL:modelNamed:">(), sql, model);
  }
  KSArray* rawRowsWithStoredProcedureNamed_arguments(KSString* name, KSDictionary* arguments) {
    return ks::send<KSArray*>(this, ks::sel<"rawRowsWithStoredProcedureNamed:arguments:">(), name, arguments);
  }
  KSDictionary* executeStoredProcedureNamed_arguments(KSString* name, KSDictionary* arguments) {
    return ks::send<KSDictionary*>(this, ks::sel<"executeStoredProcedureNamed:arguments:">(), name, arguments);
  }
  id objectFromRawRow_entityNamed(KSDictionary* row, KSString* name) {
    return ks::send<id>(this, ks::sel<"objectFromRawRow:entityNamed:">(), row, name);
  }
  OVDatabaseContext* databaseContextForModelNamed(KSString* name) {
    return ks::send<OVDatabaseContext*>(this, ks::sel<"databaseContextForModelNamed:">(), name);
  }
  void connectWithModelNamed_connectionDictionaryOverrides(KSString* name, KSDictionary* overrides) {
    ks::send<void>(this, ks::sel<"connectWithModelNamed:connectionDictionaryOverrides:">(), name, overrides);
  }
  // nil for an object not yet saved.
  KSDictionary* primaryKeyForObject(id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"primaryKeyForObject:">(), object);
  }
  // From the source's snapshot; the destination is never fetched.
  KSMutableDictionary* destinationKeyForSourceObject_relationshipNamed(id object, KSString* name) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"destinationKeyForSourceObject:relationshipNamed:">(), object,
                                          name);
  }
  id localInstanceOfObject(id object) { return ks::send<id>(this, ks::sel<"localInstanceOfObject:">(), object); }
  KSArray* localInstancesOfObjects(KSArray* objects) {
    return ks::send<KSArray*>(this, ks::sel<"localInstancesOfObjects:">(), objects);
  }
};

namespace ov {
// The record of the object ec registers under the key global ID of entity
// with the count key values, found without that global ID made (a fetch
// meeting the rows it fetched before); hash is what keyGlobalIDHash
// (OVKeyGlobalID.h) answers for them. Null when there is none. *answered
// is false when the registry cannot tell without a global ID object (ec's
// class looks objects up with an objectForGlobalID: of its own, or an ID of
// another class stood where the key ID would be found): the caller then
// asks objectForGlobalID: with one.
_OVObjectRecord* recordForKeyValues(OVEditingContext* ec, KSString* entity, const id* keys, uint32_t count,
                                    uint32_t hash, bool* answered);
}  // namespace ov

extern "C" {
// "OVMoreThanOneException" (defined by ovaccess).
extern KSString* const OVMoreThanOneException;
}
