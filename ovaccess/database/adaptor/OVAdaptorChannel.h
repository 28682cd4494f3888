// OVAdaptorChannel, the abstract channel of an adaptor context: a concrete
// adaptor supplies the primitives (open, evaluate, select, fetch, the row
// operations by qualifier, stored procedures); the base keeps what is the
// same for every database: the one-row checks, locking a row by comparing
// it with its snapshot, batches of adaptor operations with the delegate's
// hooks, and row dictionaries. A channel is registered with its context for
// its whole life and retains it.
//
//   channel->performAdaptorOperations(operations);  // raises OVGeneralAdaptorException
//   // with OVAdaptorOperationsKey and OVFailedAdaptorOperationKey on a failure
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVAdaptorContext;
struct OVAdaptorOperation;
struct OVEntity;
struct OVFetchSpecification;
struct OVModel;
struct OVQualifier;
struct OVSQLExpression;
struct OVStoredProcedure;
struct _OVMKKDInitializer;

extern "C" {
// The name of every failure of an adaptor operation.
extern KSString* const OVGeneralAdaptorException;
// User-info key of the kind of failure; OVAdaptorOptimisticLockingFailure
// marks a row that was missing or had changed.
extern KSString* const OVAdaptorFailureKey;
extern KSString* const OVAdaptorOptimisticLockingFailure;
// User-info keys of a batch failure: every operation of the batch, and the one that failed.
extern KSString* const OVAdaptorOperationsKey;
extern KSString* const OVFailedAdaptorOperationKey;
}

// A fetch's question about its next row before the row is made: where in
// attributesToFetch the row's key attributes stand, in key order, and
// whether the row of those key values is one the asker holds already. A
// channel that answers fetchRowWithZone:knownRowProbe: by reading the key
// columns first asks known with their values; true sets skipped, and the
// channel makes nothing more of the row. The key values are the
// channel's, to read during the call: one kept past it is retained.
struct OVKnownRowProbe {
  static constexpr uint32_t kMaxKeys = 16;
  uint32_t keyPlaces[kMaxKeys];
  uint32_t keyCount;
  bool (*known)(OVKnownRowProbe* probe, const id* keyValues);
  void* info;  // the asker's, for known
  bool skipped;
};
KS_ENCODE_STRUCT(OVKnownRowProbe, "{OVKnownRowProbe=[16I]I^?^vB}");

struct OVAdaptorChannel : KSObject {
  KS_CLASS_FACE(OVAdaptorChannel)

  // The bits of _delegateRespondsTo, one per optional delegate operation
  // answered when the delegate was set. Concrete channels test them.
  enum : uint32_t {
    kDelegateWillPerformOperations = 1u << 0,                 // adaptorChannel:willPerformOperations:
    kDelegateDidPerformOperations = 1u << 1,                  // adaptorChannel:didPerformOperations:exception:
    kDelegateShouldSelectAttributes = 1u << 2,                // adaptorChannel:shouldSelectAttributes:...
    kDelegateDidSelectAttributes = 1u << 3,                   // adaptorChannel:didSelectAttributes:...
    kDelegateWillFetchRow = 1u << 4,                          // adaptorChannelWillFetchRow:
    kDelegateDidFetchRow = 1u << 5,                           // adaptorChannel:didFetchRow:
    kDelegateDidChangeResultSet = 1u << 6,                    // adaptorChannelDidChangeResultSet:
    kDelegateDidFinishFetching = 1u << 7,                     // adaptorChannelDidFinishFetching:
    kDelegateShouldEvaluateExpression = 1u << 8,              // adaptorChannel:shouldEvaluateExpression:
    kDelegateDidEvaluateExpression = 1u << 9,                 // adaptorChannel:didEvaluateExpression:
    kDelegateShouldExecuteStoredProcedure = 1u << 10,         // adaptorChannel:shouldExecuteStoredProcedure:withValues:
    kDelegateDidExecuteStoredProcedure = 1u << 11,            // adaptorChannel:didExecuteStoredProcedure:withValues:
    kDelegateShouldConstructStoredProcedureReturnValues = 1u << 12,  // adaptorChannelShouldConstruct...
    kDelegateShouldReturnValuesForStoredProcedure = 1u << 13,  // adaptorChannel:shouldReturnValuesForStoredProcedure:
  };

  BOOL _debug;                  // a concrete channel logs its statements when set
  OVAdaptorContext* _context;   // retained
  id _delegate;                 // not retained
  KSArray* _rawAttributesCache;  // retained: the list _rawDictionaryInitializer was made for
  _OVMKKDInitializer* _rawDictionaryInitializer;  // owned: the names of _rawAttributesCache, in order
  // The entity whose fetch list last made a row, with that list and its key
  // set as the entity held them then; retained, so that the entity's fields
  // still holding these very objects means its rows are keyed the same.
  OVEntity* _rowEntity;
  KSArray* _rowFetchList;
  _OVMKKDInitializer* _rowInitializer;
  uint32_t _delegateRespondsTo;  // the kDelegate bits; 14 to 31 zero

  // Registers with the context, which hands over its debug setting and delegate.
  OVAdaptorChannel* initWithAdaptorContext(OVAdaptorContext* context) {
    return ks::send<OVAdaptorChannel*>(this, ks::sel<"initWithAdaptorContext:">(), context);
  }
  // Abstract.
  BOOL isOpen() { return ks::send<BOOL>(this, ks::sel<"isOpen">()); }
  void openChannel() { ks::send<void>(this, ks::sel<"openChannel">()); }
  void closeChannel() { ks::send<void>(this, ks::sel<"closeChannel">()); }
  OVAdaptorContext* adaptorContext() { return ks::send<OVAdaptorContext*>(this, ks::sel<"adaptorContext">()); }
  // Abstract.
  void insertRow_forEntity(KSDictionary* row, OVEntity* entity) {
    ks::send<void>(this, ks::sel<"insertRow:forEntity:">(), row, entity);
  }
  // Exactly one row, or OVGeneralAdaptorException (0 rows: an optimistic locking failure).
  void updateValues_inRowDescribedByQualifier_entity(KSDictionary* values, OVQualifier* qualifier, OVEntity* entity) {
    ks::send<void>(this, ks::sel<"updateValues:inRowDescribedByQualifier:entity:">(), values, qualifier, entity);
  }
  // Abstract: the number of rows changed.
  uint32_t updateValues_inRowsDescribedByQualifier_entity(KSDictionary* values, OVQualifier* qualifier,
                                                          OVEntity* entity) {
    return ks::send<uint32_t>(this, ks::sel<"updateValues:inRowsDescribedByQualifier:entity:">(), values, qualifier,
                              entity);
  }
  // Exactly one row, as for the update.
  void deleteRowDescribedByQualifier_entity(OVQualifier* qualifier, OVEntity* entity) {
    ks::send<void>(this, ks::sel<"deleteRowDescribedByQualifier:entity:">(), qualifier, entity);
  }
  // Abstract: the number of rows deleted.
  uint32_t deleteRowsDescribedByQualifier_entity(OVQualifier* qualifier, OVEntity* entity) {
    return ks::send<uint32_t>(this, ks::sel<"deleteRowsDescribedByQualifier:entity:">(), qualifier, entity);
  }
  // Abstract: begins a fetch.
  void selectAttributes_fetchSpecification_lock_entity(KSArray* attributes, OVFetchSpecification* fetch, BOOL lock,
                                                       OVEntity* entity) {
    ks::send<void>(this, ks::sel<"selectAttributes:fetchSpecification:lock:entity:">(), attributes, fetch, lock,
                   entity);
  }
  // Selects the one row with a lock, in a transaction, and raises unless it
  // holds the snapshot's values for attributes (nil: the primary key).
  void lockRowComparingAttributes_entity_qualifier_snapshot(KSArray* attributes, OVEntity* entity,
                                                            OVQualifier* qualifier, KSDictionary* snapshot) {
    ks::send<void>(this, ks::sel<"lockRowComparingAttributes:entity:qualifier:snapshot:">(), attributes, entity,
                   qualifier, snapshot);
  }
  // Abstract, down to cancelFetch.
  void evaluateExpression(OVSQLExpression* expression) {
    ks::send<void>(this, ks::sel<"evaluateExpression:">(), expression);
  }
  BOOL isFetchInProgress() { return ks::send<BOOL>(this, ks::sel<"isFetchInProgress">()); }
  KSArray* describeResults() { return ks::send<KSArray*>(this, ks::sel<"describeResults">()); }
  // The next row of the fetch, or nil when it is over.
  KSMutableDictionary* fetchRowWithZone(KSZone* zone) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"fetchRowWithZone:">(), zone);
  }
  // The next row as fetchRowWithZone: answers it, or nil with
  // probe->skipped set where the probe knew the row by its key values (the
  // fetch goes on; a nil with skipped clear ends it as before). The base
  // reads every row whole, never asking the probe.
  KSMutableDictionary* fetchRowWithZone_knownRowProbe(KSZone* zone, OVKnownRowProbe* probe) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"fetchRowWithZone:knownRowProbe:">(), zone, probe);
  }
  void setAttributesToFetch(KSArray* attributes) {
    ks::send<void>(this, ks::sel<"setAttributesToFetch:">(), attributes);
  }
  KSArray* attributesToFetch() { return ks::send<KSArray*>(this, ks::sel<"attributesToFetch">()); }
  void cancelFetch() { ks::send<void>(this, ks::sel<"cancelFetch">()); }
  // Nil in the base, down to describeModelWithTableNames.
  KSDictionary* primaryKeyForNewRowWithEntity(OVEntity* entity) {
    return ks::send<KSDictionary*>(this, ks::sel<"primaryKeyForNewRowWithEntity:">(), entity);
  }
  KSArray* describeStoredProcedureNames() { return ks::send<KSArray*>(this, ks::sel<"describeStoredProcedureNames">()); }
  void addStoredProceduresNamed_toModel(KSArray* names, OVModel* model) {
    ks::send<void>(this, ks::sel<"addStoredProceduresNamed:toModel:">(), names, model);
  }
  KSArray* describeTableNames() { return ks::send<KSArray*>(this, ks::sel<"describeTableNames">()); }
  void describeStoredProceduresForModel(OVModel* model) {
    ks::send<void>(this, ks::sel<"describeStoredProceduresForModel:">(), model);
  }
  OVModel* describeModelWithTableNames(KSArray* names) {
    return ks::send<OVModel*>(this, ks::sel<"describeModelWithTableNames:">(), names);
  }
  void setDebugEnabled(BOOL on) { ks::send<void>(this, ks::sel<"setDebugEnabled:">(), on); }
  BOOL isDebugEnabled() { return ks::send<BOOL>(this, ks::sel<"isDebugEnabled">()); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  // The key set of raw rows: made for the names of attributes, kept while
  // the very same array comes again.
  void _setRawDictionaryInitializerForAttributes(KSArray* attributes) {
    ks::send<void>(this, ks::sel<"_setRawDictionaryInitializerForAttributes:">(), attributes);
  }
  // An autoreleased row of values[i] under the name of attributes[i], nil
  // slots left out; the entity's fetch list and the raw list (by identity)
  // take the known-key roads.
  KSMutableDictionary* dictionaryWithObjects_forAttributes_zone(const id* values, KSArray* attributes, KSZone* zone) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"dictionaryWithObjects:forAttributes:zone:">(), values,
                                          attributes, zone);
  }

  // From the category OVStoredProcedures: abstract.
  void executeStoredProcedure_withValues(OVStoredProcedure* procedure, KSDictionary* values) {
    ks::send<void>(this, ks::sel<"executeStoredProcedure:withValues:">(), procedure, values);
  }
  KSDictionary* returnValuesForLastStoredProcedureInvocation() {
    return ks::send<KSDictionary*>(this, ks::sel<"returnValuesForLastStoredProcedureInvocation">());
  }

  // From the category OVBatchProcessing: one operation (beginning a
  // transaction when none is open), and a batch that stops at the first
  // adaptor failure.
  void performAdaptorOperation(OVAdaptorOperation* operation) {
    ks::send<void>(this, ks::sel<"performAdaptorOperation:">(), operation);
  }
  void performAdaptorOperations(KSArray* operations) {
    ks::send<void>(this, ks::sel<"performAdaptorOperations:">(), operations);
  }

  // From the category OVPrivateToClass: raises OVGeneralAdaptorException
  // marked as an optimistic locking failure.
  void _raiseOptimisticLockingExceptionWithReason(KSString* reason) {
    ks::send<void>(this, ks::sel<"_raiseOptimisticLockingExceptionWithReason:">(), reason);
  }
};
