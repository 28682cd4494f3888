// OVDatabaseContext, the cooperating object store of one database: found or
// made for a model under the global object-store lock, it works through one
// adaptor context and its database channels, keeps one layer of snapshots per
// open adaptor transaction above the database's shared table, locks rows and
// re-posts every change of the shared snapshots as its own. The layers exist
// exactly while the adaptor context has transactions open; the channel list
// holds each channel once, and every channel's delegate is the context's.
//
//   OVDatabaseContext* dbc =
//       OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec);
//   OVDatabaseChannel* channel = dbc->availableChannel();  // open, or nil when all are busy
#pragma once

#include <cstdint>

#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVGlobalLocks.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSHashTable;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableSet;
struct KSNotification;
struct KSString;
struct OVAdaptorContext;
struct OVAttribute;
struct OVDatabase;
struct OVDatabaseChannel;
struct OVDatabaseOperation;
struct OVEditingContext;
struct OVEntity;
struct OVFetchSpecification;
struct OVGlobalID;
struct OVModel;
struct OVObjectStoreCoordinator;
struct OVQualifier;
struct OVRelationship;

// 0 at creation; 1 locks every fetched row (pessimistic locking). The
// database layer distinguishes no other value.
using OVUpdateStrategy = uint32_t;

extern "C" {
// "OVDatabaseChannelNeededNotification": posted with the context as object
// when every registered channel is busy; an observer may register one.
extern KSString* const OVDatabaseChannelNeededNotification;

// The process-wide settings as the transaction, snapshot and invalidation
// code reads them (their setters are the class-side _set... messages).
BOOL _OVDatabaseContextUsesToManyCaching(void);
BOOL _OVDatabaseContextDebugEnabled(void);
BOOL _OVDatabaseContextSuppressesRedundantChangeNotification(void);

// Keys a failed save adds to the user info of the exception leaving
// performChanges; each value equals its name.
extern KSString* const OVDatabaseContextKey;
extern KSString* const OVDatabaseOperationsKey;
extern KSString* const OVFailedDatabaseOperationKey;
}

// Whether cls answers what a to-many fault's firing sends its database
// context (_fireArrayFault:, objectsForSourceGlobalID:relationshipName:
// editingContext: and _registerSnapshot:forSourceGlobalID:relationshipName:
// editingContext:) with the library's own implementations.
bool _OVDatabaseContextFiresArrayFaultsAsOwn(Class cls);

struct OVDatabaseContext : OVCooperatingObjectStore {
  template <class Self>
  struct Meta : OVCooperatingObjectStore::Meta<Self> {
    // ---- Finding or making a context (under the global object-store lock).
    // Every database context of the coordinator is asked; the last whose
    // database accepts the model wins, else a new database and context are
    // added to the coordinator.
    OVDatabaseContext* registeredDatabaseContextForModel_coordinator(OVModel* model,
                                                                     OVObjectStoreCoordinator* coordinator) {
      return ks::send<OVDatabaseContext*>(this, ks::sel<"registeredDatabaseContextForModel:coordinator:">(), model,
                                          coordinator);
    }
    OVDatabaseContext* registeredDatabaseContextForModel_editingContext(OVModel* model, OVEditingContext* ec) {
      return ks::send<OVDatabaseContext*>(this, ks::sel<"registeredDatabaseContextForModel:editingContext:">(), model,
                                          ec);
    }
    // The observer of OVCooperatingObjectStoreNeeded (the coordinator as object).
    void cooperatingObjectStoreNeeded(KSNotification* notification) {
      ks::send<void>(this, ks::sel<"cooperatingObjectStoreNeeded:">(), notification);
    }
    // The context of model in ec's coordinator, connected with the model's
    // connection dictionary overridden by overrides (nil: none).
    OVDatabaseContext* forceConnectionWithModel_connectionDictionaryOverrides_editingContext(OVModel* model,
                                                                                             KSDictionary* overrides,
                                                                                             OVEditingContext* ec) {
      return ks::send<OVDatabaseContext*>(
          this, ks::sel<"forceConnectionWithModel:connectionDictionaryOverrides:editingContext:">(), model, overrides,
          ec);
    }

    // ---- Process-wide settings.
    void _setUseToManyCaching(BOOL on) { ks::send<void>(this, ks::sel<"_setUseToManyCaching:">(), on); }
    void _setDebugEnabled(BOOL on) { ks::send<void>(this, ks::sel<"_setDebugEnabled:">(), on); }
    void _setSuppressRedundantOVDatabaseChangeNotification(BOOL on) {
      ks::send<void>(this, ks::sel<"_setSuppressRedundantOVDatabaseChangeNotification:">(), on);
    }
    // The class instantiated for new models; nil: none is made.
    void setContextClassToRegister(Class cls) { ks::send<void>(this, ks::sel<"setContextClassToRegister:">(), cls); }
    Class contextClassToRegister() { return ks::send<Class>(this, ks::sel<"contextClassToRegister">()); }
    // Kept for callers; they do nothing.
    void _setUseFastBatchAlgorithm(BOOL on) { ks::send<void>(this, ks::sel<"_setUseFastBatchAlgorithm:">(), on); }
    void _fixed73025() { ks::send<void>(this, ks::sel<"_fixed73025">()); }
  };
  KS_CLASS_FACE(OVDatabaseContext)

  // Bits of _flags.
  enum : uint32_t {
    kPreparingForSave = 1u << 0,
    kBeganTransaction = 1u << 1,
    kIgnoreEntityCaching = 1u << 2,
  };
  // Bits of _delegateRespondsTo, in the order the delegate table lists them;
  // the twelfth, databaseContext:failedToFetchObject:globalID:, is asked each time.
  enum : uint32_t {
    kDelegateWillRunLoginPanel = 1u << 0,
    kDelegateNewPrimaryKey = 1u << 1,
    kDelegateWillPerformAdaptorOperations = 1u << 2,
    kDelegateShouldInvalidateObject = 1u << 3,
    kDelegateWillOrderAdaptorOperations = 1u << 4,
    kDelegateShouldLockObject = 1u << 5,
    kDelegateShouldRaiseExceptionForLockFailure = 1u << 6,
    kDelegateShouldFetchObjects = 1u << 7,
    kDelegateDidFetchObjects = 1u << 8,
    kDelegateShouldFetchObjectFault = 1u << 9,
    kDelegateShouldFetchArrayFault = 1u << 10,
  };
  static constexpr OVUpdateStrategy kPessimisticLocking = 1;

  OVDatabase* _database;                // retained
  OVAdaptorContext* _adaptorContext;    // retained: made from the database's adaptor
  OVUpdateStrategy _updateStrategy;
  KSMutableArray* _uniqueStack;         // owned: per open transaction a global ID -> snapshot dictionary, innermost last
  KSMutableArray* _deleteStack;         // owned: per layer a KSValue pointing at a KSHashTable of forgotten global IDs
  KSMutableArray* _modifiedObjects;     // owned: from the first begin to the outermost end
  KSMutableArray* _registeredChannels;  // owned: OVDatabaseChannel, retained, each once
  void* _dbOperationsByGlobalID;        // a KSMapTable while a save is in progress, else null
  void* _dbOperationsInOrder;           // the table's operations in the order recorded (see ovdbc::operationsInOrder), made and freed with it
  OVObjectStoreCoordinator* _coordinator;  // the coordinator of the save in progress
  OVEditingContext* _editingContext;       // the editing context being saved
  KSHashTable* _lockedObjects;          // owned: global IDs of locked rows, made on the first lock
  uint32_t _currentGeneration;          // fault generation, 1 at creation
  uint32_t _concurrentFetches;          // 0; read by nothing
  KSMutableDictionary* _batchFaultBuffer;        // owned: entity name -> pending to-one fault handlers
  KSMutableDictionary* _batchToManyFaultBuffer;  // owned: entity name -> pending array fault handlers
  void* _saveFacts;                     // ovdbc::SaveFacts (_OVDatabaseSaveFacts.h) while a save is in progress, else null
  id _reserved2;
  OVEntity* _lastEntity;                // retained
  OVGlobalID* _currentGlobalID;         // the row being turned into an object, else nil
  KSDictionary* _currentSnapshot;       // that row's snapshot
  id _currentBatch;                     // the batch a to-many fault takes instead of fetching, else nil
  KSMutableArray* _uniqueArrayStack;    // owned: to-many layers; nil when to-many caching was off at creation
  void* _nonPrimaryKeyGenerators;       // a KSHashTable of the save road, freed at deallocation
  uint32_t _flags;
  id _delegate;                         // not retained
  uint32_t _delegateRespondsTo;
  // The last to-one global IDs initializeObject:row:entity:editingContext:
  // made, by relationship, with the foreign keys they were made from
  // (ovkeys::ToOneRuns, _OVDatabaseKeyRuns.h; made on first use, emptied
  // when an object fetch starts, freed with the context): rows come in runs
  // of one foreign key, and a row whose key slots hold that key's values
  // takes its global ID.
  void* _toOneRuns;
  // The layer the last transaction's end left empty and nobody else held
  // (ovdbc::SpareLayer, OVDatabaseContextLayers.h), taken by the next
  // begin instead of making one; null when none; freed with the context.
  void* _spareLayer;

  // ---- Creation and accessors.
  OVDatabaseContext* initWithDatabase(OVDatabase* database) {
    return ks::send<OVDatabaseContext*>(this, ks::sel<"initWithDatabase:">(), database);
  }
  OVDatabase* database() { return ks::send<OVDatabase*>(this, ks::sel<"database">()); }
  OVAdaptorContext* adaptorContext() { return ks::send<OVAdaptorContext*>(this, ks::sel<"adaptorContext">()); }
  OVObjectStoreCoordinator* coordinator() {
    return ks::send<OVObjectStoreCoordinator*>(this, ks::sel<"coordinator">());
  }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // Caches which of the eleven operations the delegate answers and hands it
  // to every registered channel.
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  KSArray* registeredChannels() { return ks::send<KSArray*>(this, ks::sel<"registeredChannels">()); }
  OVUpdateStrategy updateStrategy() { return ks::send<OVUpdateStrategy>(this, ks::sel<"updateStrategy">()); }
  // 1 raises while the database holds any snapshot, leaving the strategy as it was.
  void setUpdateStrategy(OVUpdateStrategy strategy) {
    ks::send<void>(this, ks::sel<"setUpdateStrategy:">(), strategy);
  }
  // Observes the three transaction notifications of adaptorContext alone.
  void registerForAdaptorContextNotifications(OVAdaptorContext* adaptorContext) {
    ks::send<void>(this, ks::sel<"registerForAdaptorContextNotifications:">(), adaptorContext);
  }

  // ---- Passed to the adaptor context.
  BOOL hasBusyChannels() { return ks::send<BOOL>(this, ks::sel<"hasBusyChannels">()); }
  uint32_t transactionNestingLevel() { return ks::send<uint32_t>(this, ks::sel<"transactionNestingLevel">()); }
  BOOL canNestTransactions() { return ks::send<BOOL>(this, ks::sel<"canNestTransactions">()); }
  void transactionDidBegin() { ks::send<void>(this, ks::sel<"transactionDidBegin">()); }
  void transactionDidCommit() { ks::send<void>(this, ks::sel<"transactionDidCommit">()); }
  void transactionDidRollback() { ks::send<void>(this, ks::sel<"transactionDidRollback">()); }
  void beginTransaction() { ks::send<void>(this, ks::sel<"beginTransaction">()); }
  // Both do nothing while the adaptor context has no transaction open.
  void commitTransaction() { ks::send<void>(this, ks::sel<"commitTransaction">()); }
  void rollbackTransaction() { ks::send<void>(this, ks::sel<"rollbackTransaction">()); }

  // ---- The global object-store lock (no lock of the context's own).
  void lock() { ks::send<void>(this, ks::sel<"lock">()); }
  void unlock() { ks::send<void>(this, ks::sel<"unlock">()); }
  // Reports "Access when other thread holds lock" when another thread holds
  // the global object-store lock; sent only while _OVDebugLocking is set.
  void _assertSafeMultiThreadedAccess(SEL sel) {
    ks::send<void>(this, ks::sel<"_assertSafeMultiThreadedAccess:">(), sel);
  }

  // ---- Channels.
  void registerChannel(OVDatabaseChannel* channel) { ks::send<void>(this, ks::sel<"registerChannel:">(), channel); }
  void unregisterChannel(OVDatabaseChannel* channel) {
    ks::send<void>(this, ks::sel<"unregisterChannel:">(), channel);
  }
  // The last registered channel without a fetch in progress, or nil.
  OVDatabaseChannel* _availableChannelFromRegisteredChannels() {
    return ks::send<OVDatabaseChannel*>(this, ks::sel<"_availableChannelFromRegisteredChannels">());
  }
  // As above, asking observers for one when all are busy and making the
  // first one when there is none; nil when all are busy.
  OVDatabaseChannel* _availableChannel() {
    return ks::send<OVDatabaseChannel*>(this, ks::sel<"_availableChannel">());
  }
  // _availableChannel, opened.
  OVDatabaseChannel* availableChannel() { return ks::send<OVDatabaseChannel*>(this, ks::sel<"availableChannel">()); }
  // An available channel opened (through the login panel when needed); raises otherwise.
  OVDatabaseChannel* _obtainOpenChannel() {
    return ks::send<OVDatabaseChannel*>(this, ks::sel<"_obtainOpenChannel">());
  }
  BOOL _openChannelWithLoginPanel(OVDatabaseChannel* channel) {
    return ks::send<BOOL>(this, ks::sel<"_openChannelWithLoginPanel:">(), channel);
  }
  // Closes every adaptor channel and drops every database channel, ignoring failures.
  void _forceDisconnect() { ks::send<void>(this, ks::sel<"_forceDisconnect">()); }

  // ---- Transaction layers, run on the adaptor context's notifications.
  void _beginTransaction() { ks::send<void>(this, ks::sel<"_beginTransaction">()); }
  void _commitTransaction() { ks::send<void>(this, ks::sel<"_commitTransaction">()); }
  void _rollbackTransaction() { ks::send<void>(this, ks::sel<"_rollbackTransaction">()); }

  // ---- Snapshots as the fetch and save roads see them.
  void recordSnapshot_forGlobalID(KSDictionary* snapshot, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"recordSnapshot:forGlobalID:">(), snapshot, gid);
  }
  void recordSnapshots(KSDictionary* snapshots) { ks::send<void>(this, ks::sel<"recordSnapshots:">(), snapshots); }
  void recordSnapshot_forSourceGlobalID_relationshipName(KSArray* gids, OVGlobalID* gid, KSString* name) {
    ks::send<void>(this, ks::sel<"recordSnapshot:forSourceGlobalID:relationshipName:">(), gids, gid, name);
  }
  void recordToManySnapshots(KSDictionary* snapshots) {
    ks::send<void>(this, ks::sel<"recordToManySnapshots:">(), snapshots);
  }
  void forgetSnapshotForGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"forgetSnapshotForGlobalID:">(), gid);
  }
  void forgetSnapshotsForGlobalIDs(KSArray* gids) {
    ks::send<void>(this, ks::sel<"forgetSnapshotsForGlobalIDs:">(), gids);
  }
  KSDictionary* localSnapshotForGlobalID(OVGlobalID* gid) {
    return ks::send<KSDictionary*>(this, ks::sel<"localSnapshotForGlobalID:">(), gid);
  }
  KSArray* localSnapshotForSourceGlobalID_relationshipName(OVGlobalID* gid, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"localSnapshotForSourceGlobalID:relationshipName:">(), gid, name);
  }
  KSDictionary* snapshotForGlobalID(OVGlobalID* gid) {
    return ks::send<KSDictionary*>(this, ks::sel<"snapshotForGlobalID:">(), gid);
  }
  KSArray* snapshotForSourceGlobalID_relationshipName(OVGlobalID* gid, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"snapshotForSourceGlobalID:relationshipName:">(), gid, name);
  }
  // The database's entity of gid's entity name; the last answer is kept.
  OVEntity* entityForGlobalID(OVGlobalID* gid) {
    return ks::send<OVEntity*>(this, ks::sel<"entityForGlobalID:">(), gid);
  }

  // ---- Fetching (OVDatabaseContext+Fetching.cpp). The store-wide
  // objectsWithFetchSpecification:editingContext:,
  // faultForRawRow:entityNamed:editingContext: and
  // initializeObject:withGlobalID:editingContext: come with OVObjectStore's
  // face. Every fetch runs under the global object-store lock.
  // The rows of fetch as dictionaries: keyPaths names the columns (a key path
  // that names no attribute gets one made up for it), empty for the
  // entity's attributes to fetch.
  KSArray* _fetchRawRowKeyPaths_withFetchSpecification_entity_editingContext(KSArray* keyPaths,
                                                                             OVFetchSpecification* fetch,
                                                                             OVEntity* entity, OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"_fetchRawRowKeyPaths:withFetchSpecification:entity:editingContext:">(),
                              keyPaths, fetch, entity, ec);
  }
  // Fills the database's result cache of fetch's entity unless it has one.
  void _populateCacheForFetchSpecification_editingContext(OVFetchSpecification* fetch, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_populateCacheForFetchSpecification:editingContext:">(), fetch, ec);
  }
  // The entity's cached objects, filtered and sorted in memory.
  KSArray* _objectsFromEntityCacheWithFetchSpec_editingContext(OVFetchSpecification* fetch, OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"_objectsFromEntityCacheWithFetchSpec:editingContext:">(), fetch, ec);
  }
  // Sets object's class properties from row and its relationships to faults.
  void initializeObject_row_entity_editingContext(id object, KSDictionary* row, OVEntity* entity,
                                                  OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"initializeObject:row:entity:editingContext:">(), object, row, entity, ec);
  }
  // The objects, in order, whose snapshots satisfy qualifier.
  KSArray* _filterArray_withQualifier_editingContext(KSArray* objects, OVQualifier* qualifier, OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"_filterArray:withQualifier:editingContext:">(), objects, qualifier, ec);
  }

  // ---- Row locks, invalidation and change propagation. The store-wide
  // isObjectLockedWithGlobalID:editingContext:, lockObjectWithGlobalID:editingContext:,
  // invalidateObjectsWithGlobalIDs:, invalidateAllObjects and
  // saveChangesInEditingContext: come with OVObjectStore's face.
  void registerLockedObjectWithGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"registerLockedObjectWithGlobalID:">(), gid);
  }
  BOOL isObjectLockedWithGlobalID(OVGlobalID* gid) {
    return ks::send<BOOL>(this, ks::sel<"isObjectLockedWithGlobalID:">(), gid);
  }
  void forgetLocksForObjectsWithGlobalIDs(KSArray* gids) {
    ks::send<void>(this, ks::sel<"forgetLocksForObjectsWithGlobalIDs:">(), gids);
  }
  // A table of more than 1000 entries is freed, and made again on the next lock.
  void forgetAllLocks() { ks::send<void>(this, ks::sel<"forgetAllLocks">()); }
  void _snapshotsChangedInDatabase(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_snapshotsChangedInDatabase:">(), notification);
  }
  void _objectsChanged(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_objectsChanged:">(), notification);
  }

  // ---- Faults. faultForGlobalID:editingContext:,
  // arrayFaultWithSourceGlobalID:relationshipName:editingContext:,
  // refaultObject:withGlobalID:editingContext:,
  // objectsForSourceGlobalID:relationshipName:editingContext: and
  // editingContext:didForgetObjectWithGlobalID: come with OVObjectStore's face.
  // Makes object a fault of a new OVAccessFaultHandler linked into the
  // pending list of gid's entity (the last argument is not used).
  void _turnToFault_gid_editingContext_isComplete(id object, OVGlobalID* gid, OVEditingContext* ec, BOOL complete) {
    ks::send<void>(this, ks::sel<"_turnToFault:gid:editingContext:isComplete:">(), object, gid, ec, complete);
  }
  // Fires a to-one fault together with a batch of its pending neighbours;
  // a missing row raises KSObjectNotAvailableException unless the delegate
  // takes it on.
  void _fireFault(id fault) { ks::send<void>(this, ks::sel<"_fireFault:">(), fault); }
  void _fireArrayFault(id fault) { ks::send<void>(this, ks::sel<"_fireArrayFault:">(), fault); }
  // Records the global IDs of objects as the source's to-many snapshot in
  // the database (while to-many caching is on).
  void _registerSnapshot_forSourceGlobalID_relationshipName_editingContext(KSArray* objects, OVGlobalID* gid,
                                                                           KSString* name, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_registerSnapshot:forSourceGlobalID:relationshipName:editingContext:">(), objects,
                   gid, name, ec);
  }
  // ---- Prefetching and batch fetching (OVDatabaseContext+Prefetching.cpp).
  // Follows hints (key paths) for sources, the objects fetch fetched; one
  // select per relationship and level, none for a deep fetch of an entity
  // with sub-entities.
  void _performPrefetchForFetchSpecification_editingContext_sourceObjects_prefetchingHintArray(
      OVFetchSpecification* fetch, OVEditingContext* ec, KSArray* sources, KSArray* hints) {
    ks::send<void>(this,
                   ks::sel<"_performPrefetchForFetchSpecification:editingContext:sourceObjects:prefetchingHintArray:">(),
                   fetch, ec, sources, hints);
  }
  // Fetches the destinations of fetch's relationship name for sources (a
  // name the entity lacks is logged and skipped), then the rest of fetch's
  // key paths.
  void _followFetchSpecification_relationshipName_sourceObjects_editingContext(OVFetchSpecification* fetch,
                                                                              KSString* name, KSArray* sources,
                                                                              OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_followFetchSpecification:relationshipName:sourceObjects:editingContext:">(), fetch,
                   name, sources, ec);
  }
  void _followToManyRelationship_withFetchSpecification_sourceObjects_editingContext(OVRelationship* relationship,
                                                                                    OVFetchSpecification* fetch,
                                                                                    KSArray* sources,
                                                                                    OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_followToManyRelationship:withFetchSpecification:sourceObjects:editingContext:">(),
                   relationship, fetch, sources, ec);
  }
  // Raises before any SQL when a source is not of the relationship's entity.
  void batchFetchRelationship_forSourceObjects_editingContext(OVRelationship* relationship, KSArray* sources,
                                                              OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"batchFetchRelationship:forSourceObjects:editingContext:">(), relationship, sources,
                   ec);
  }
  void _batchFetchRelationship_forSourceObjects_editingContext(OVRelationship* relationship, KSArray* sources,
                                                               OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_batchFetchRelationship:forSourceObjects:editingContext:">(), relationship, sources,
                   ec);
  }

  // ==== The save road. The coordinator's phases prepareForSaveWithCoordinator:editingContext:,
  // recordChangesInEditingContext, recordUpdateForObject:changes:, performChanges,
  // commitChanges, rollbackChanges, ownsGlobalID:, ownsObject:, handlesFetchSpecification:
  // and valuesForKeys:object: come with OVCooperatingObjectStore's face.

  // ---- Saving: primary keys (OVDatabaseContext+PrimaryKeys.cpp).
  // Fills _nonPrimaryKeyGenerators with the entities that take their keys
  // by propagation from an entity of ec's changed objects.
  void _buildPrimaryKeyGeneratorListForEditingContext(OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"_buildPrimaryKeyGeneratorListForEditingContext:">(), ec);
  }
  BOOL _shouldGeneratePrimaryKeyForEntityName(KSString* name) {
    return ks::send<BOOL>(this, ks::sel<"_shouldGeneratePrimaryKeyForEntityName:">(), name);
  }
  // The object's key, from its own values, the delegate, the entity's key
  // procedure, unique bytes or the adaptor, added to its operation's new
  // row; nil for an entity that takes its key by propagation.
  KSDictionary* _primaryKeyForObject(id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"_primaryKeyForObject:">(), object);
  }
  void relayPrimaryKey_object_entity(KSDictionary* key, id object, OVEntity* entity) {
    ks::send<void>(this, ks::sel<"relayPrimaryKey:object:entity:">(), key, object, entity);
  }
  void relayPrimaryKey_sourceObject_destObject_relationship(KSDictionary* key, id source, id destination,
                                                           OVRelationship* relationship) {
    ks::send<void>(this, ks::sel<"relayPrimaryKey:sourceObject:destObject:relationship:">(), key, source,
                   destination, relationship);
  }

  // ---- Saving: preparing and recording (OVDatabaseContext+Recording.cpp,
  // OVDatabaseContext+Relaying.cpp).
  void recordInsertForObject(id object) { ks::send<void>(this, ks::sel<"recordInsertForObject:">(), object); }
  void recordDeleteForObject(id object) { ks::send<void>(this, ks::sel<"recordDeleteForObject:">(), object); }
  void recordDatabaseOperation(OVDatabaseOperation* op) {
    ks::send<void>(this, ks::sel<"recordDatabaseOperation:">(), op);
  }
  // Nil outside a save.
  OVDatabaseOperation* databaseOperationForGlobalID(OVGlobalID* gid) {
    return ks::send<OVDatabaseOperation*>(this, ks::sel<"databaseOperationForGlobalID:">(), gid);
  }
  // Made on first request; nil for an object of no entity of this context.
  OVDatabaseOperation* databaseOperationForObject(id object) {
    return ks::send<OVDatabaseOperation*>(this, ks::sel<"databaseOperationForObject:">(), object);
  }
  KSMutableDictionary* relayAttributesInRelationship_sourceObject_destinationObject(OVRelationship* relationship,
                                                                                   id source, id destination) {
    return ks::send<KSMutableDictionary*>(
        this, ks::sel<"relayAttributesInRelationship:sourceObject:destinationObject:">(), relationship, source,
        destination);
  }
  void nullifyAttributesInRelationship_sourceObject_destinationObject(OVRelationship* relationship, id source,
                                                                     id destination) {
    ks::send<void>(this, ks::sel<"nullifyAttributesInRelationship:sourceObject:destinationObject:">(), relationship,
                   source, destination);
  }
  void relayAttributesInRelationship_sourceObject_destinationObjects(OVRelationship* relationship, id source,
                                                                    KSArray* destinations) {
    ks::send<void>(this, ks::sel<"relayAttributesInRelationship:sourceObject:destinationObjects:">(), relationship,
                   source, destinations);
  }
  void nullifyAttributesInRelationship_sourceObject_destinationObjects(OVRelationship* relationship, id source,
                                                                      KSArray* destinations) {
    ks::send<void>(this, ks::sel<"nullifyAttributesInRelationship:sourceObject:destinationObjects:">(),
                   relationship, source, destinations);
  }
  KSMutableDictionary* primaryKeyForIntermediateRowFromSourceObject_relationship_destinationObject(
      id source, OVRelationship* relationship, id destination) {
    return ks::send<KSMutableDictionary*>(
        this, ks::sel<"primaryKeyForIntermediateRowFromSourceObject:relationship:destinationObject:">(), source,
        relationship, destination);
  }
  OVDatabaseOperation* databaseOperationForIntermediateRowFromSourceObject_relationship_destinationObject(
      id source, OVRelationship* relationship, id destination) {
    return ks::send<OVDatabaseOperation*>(
        this, ks::sel<"databaseOperationForIntermediateRowFromSourceObject:relationship:destinationObject:">(), source,
        relationship, destination);
  }
  void recordInsertForIntermediateRowFromSourceObject_relationship_destinationObject(id source,
                                                                                    OVRelationship* relationship,
                                                                                    id destination) {
    ks::send<void>(this, ks::sel<"recordInsertForIntermediateRowFromSourceObject:relationship:destinationObject:">(),
                   source, relationship, destination);
  }
  void recordDeleteForIntermediateRowFromSourceObject_relationship_destinationObject(id source,
                                                                                    OVRelationship* relationship,
                                                                                    id destination) {
    ks::send<void>(this, ks::sel<"recordDeleteForIntermediateRowFromSourceObject:relationship:destinationObject:">(),
                   source, relationship, destination);
  }
  BOOL isObjectStoreForObject(id object) { return ks::send<BOOL>(this, ks::sel<"isObjectStoreForObject:">(), object); }
  // Raises unless a save is being prepared.
  void _assertValidStateWithSelector(SEL sel) {
    ks::send<void>(this, ks::sel<"_assertValidStateWithSelector:">(), sel);
  }
  OVGlobalID* _globalIDForObject(id object) {
    return ks::send<OVGlobalID*>(this, ks::sel<"_globalIDForObject:">(), object);
  }
  // Empty for an object being inserted.
  KSDictionary* _currentCommittedSnapshotForObject(id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"_currentCommittedSnapshotForObject:">(), object);
  }

  // ---- Saving: adaptor operations and their order
  // (OVDatabaseContext+AdaptorOperations.cpp, OVDatabaseContext+Ordering.cpp).
  void createAdaptorOperationsForDatabaseOperation(OVDatabaseOperation* op) {
    ks::send<void>(this, ks::sel<"createAdaptorOperationsForDatabaseOperation:">(), op);
  }
  void createAdaptorOperationsForDatabaseOperation_attributes(OVDatabaseOperation* op, KSArray* attributes) {
    ks::send<void>(this, ks::sel<"createAdaptorOperationsForDatabaseOperation:attributes:">(), op, attributes);
  }
  void processSnapshotForDatabaseOperation(OVDatabaseOperation* op) {
    ks::send<void>(this, ks::sel<"processSnapshotForDatabaseOperation:">(), op);
  }
  KSArray* lockingNonQualifiableAttributes(KSArray* attributes) {
    return ks::send<KSArray*>(this, ks::sel<"lockingNonQualifiableAttributes:">(), attributes);
  }
  KSArray* lockingAttributesForAttributes_entity(KSArray* attributes, OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"lockingAttributesForAttributes:entity:">(), attributes, entity);
  }
  KSArray* primaryKeyAttributesForAttributes_entity(KSArray* attributes, OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"primaryKeyAttributesForAttributes:entity:">(), attributes, entity);
  }
  OVQualifier* qualifierForLockingAttributes_primaryKeyAttributes_entity_snapshot(KSArray* locking, KSArray* keys,
                                                                                  OVEntity* entity,
                                                                                  KSDictionary* snapshot) {
    return ks::send<OVQualifier*>(this,
                                  ks::sel<"qualifierForLockingAttributes:primaryKeyAttributes:entity:snapshot:">(),
                                  locking, keys, entity, snapshot);
  }
  KSDictionary* valuesToWriteForAttributes_entity_changedValues(KSArray* attributes, OVEntity* entity,
                                                                KSDictionary* changed) {
    return ks::send<KSDictionary*>(this, ks::sel<"valuesToWriteForAttributes:entity:changedValues:">(), attributes,
                                   entity, changed);
  }
  BOOL isValidQualifierTypeForAttribute(OVAttribute* attribute) {
    return ks::send<BOOL>(this, ks::sel<"isValidQualifierTypeForAttribute:">(), attribute);
  }
  void _verifyNoChangesToReadonlyEntity(OVDatabaseOperation* op) {
    ks::send<void>(this, ks::sel<"_verifyNoChangesToReadonlyEntity:">(), op);
  }
  // Every adaptor operation of the save: locks, inserts, updates, deletes,
  // other procedures, each kind in the entities' dependency order.
  KSMutableArray* orderAdaptorOperations() {
    return ks::send<KSMutableArray*>(this, ks::sel<"orderAdaptorOperations">());
  }
  KSArray* entityNameOrderingArrayForEntities(KSArray* entities) {
    return ks::send<KSArray*>(this, ks::sel<"entityNameOrderingArrayForEntities:">(), entities);
  }
  KSArray* entitiesOnWhichThisEntityDepends(OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"entitiesOnWhichThisEntityDepends:">(), entity);
  }
  void insertEntity_intoOrderingArray_withDependencies_processingSet(OVEntity* entity, KSMutableArray* ordering,
                                                                    KSDictionary* dependencies,
                                                                    KSMutableSet* processing) {
    ks::send<void>(this, ks::sel<"insertEntity:intoOrderingArray:withDependencies:processingSet:">(), entity,
                   ordering, dependencies, processing);
  }

  // ---- Saving: performing, committing, rolling back (OVDatabaseContext+Performing.cpp).
  void _cleanUpAfterSave() { ks::send<void>(this, ks::sel<"_cleanUpAfterSave">()); }
  // "databaseContext", "coordinator", "editingContext", "databaseOperations".
  KSMutableDictionary* _databaseContextState() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_databaseContextState">());
  }
  // A copy of exception (same class, name and reason) whose user info adds
  // the context's state and, when it names a failed adaptor operation, the
  // database operation holding it.
  KSException* _addDatabaseContextStateToException(KSException* exception) {
    return ks::send<KSException*>(this, ks::sel<"_addDatabaseContextStateToException:">(), exception);
  }
};

// The check nearly every instance operation makes first: with lock
// debugging on, an entry while another thread holds the global object-store
// lock is reported.
inline void _OVDatabaseContextCheckAccess(OVDatabaseContext* context, SEL cmd) {
  if (_OVDebugLocking) context->_assertSafeMultiThreadedAccess(cmd);
}

namespace ovdbc {

// The most source objects whose keys one select of batch fetching or of a
// limited fetch's prefetching names; more take several selects.
constexpr uint32_t kMaxKeysPerStatement = 500;

// The operations of the save's table in the order they were recorded, an
// operation that replaced another in its place; not retained (the table
// holds them). Every walk of a save reads them so, and none sees the
// table's hash order. Answers their count, 0 outside a save.
uint32_t operationsInOrder(OVDatabaseContext* self, OVDatabaseOperation* const** operations);
// Frees the save's table of operations and their order; nothing when there is none.
void freeOperationTable(OVDatabaseContext* self);

}  // namespace ovdbc
