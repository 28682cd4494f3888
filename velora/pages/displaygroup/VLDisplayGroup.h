// VLDisplayGroup gives a component a managed list of objects: it takes
// them from a data source, filters and sorts them in memory, shows them in
// batches of a fixed size, keeps a selection (indexes into the displayed
// objects, all batches counted), inserts and deletes through the data
// source with undo in the data source's editing context, follows that
// context's changes, and turns query values a page edits into a qualifier
// for itself or for the data source. An optional delegate is asked before
// and told after each step, each operation only when it answers it.
// Elements bind to it by key-value coding:
//
//   Rows : VLRepetition { list = displayGroup.displayedObjects; item = employee; };
//   Next : VLHyperlink { action = displayGroup.displayNextBatch; };
//   Name : VLTextField { value = displayGroup.queryMatch.name; };
//   Find : VLSubmitButton { action = displayGroup.qualifyDataSource; };
//
// A batch number outside 1 to the batch count (a group read from a typed
// stream, or objects that shrank under the batch shown) reads as batch 1,
// so the displayed objects and their first and last indexes never wrap or
// pass the end.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSNotification;
struct KSUndoManager;
struct OVDataSource;
struct OVEditingContext;
struct OVFlatMutableDictionary;
struct OVMutableDefaultValueDictionary;
struct OVQualifier;

extern "C" {
// "VLDisplayGroupWillFetch", posted with the group as object before each
// fetch from the data source.
extern KSString* const VLDisplayGroupWillFetchNotification;
}

struct VLDisplayGroup : KSObject {
  KS_CLASS_FACE(VLDisplayGroup)

  // Bits of _flags, from bit 0; the 22 above kInitialized are reserved but
  // for the first, which marks a delegate the group keeps.
  enum : uint32_t {
    kSelectsFirstObjectAfterFetch = 1u << 0,
    kDidChangeContents = 1u << 1,
    kDidChangeSelection = 1u << 2,
    kAutoFetch = 1u << 3,  // fetches on load
    kHaveFetched = 1u << 4,
    kValidateImmediately = 1u << 5,
    kQueryMode = 1u << 6,  // kept in the typed stream only: query mode is told by _savedAllObjects
    kOptimisticRefresh = 1u << 7,
    kFetchAll = 1u << 8,  // never set
    kInitialized = 1u << 9,
    kOwnsDelegate = 1u << 10,  // of the reserved bits: the delegate was read from a typed stream and is retained
  };

  OVDataSource* _dataSource;  // retained
  KSMutableArray* _allObjects;
  KSMutableArray* _displayedObjects;  // after filtering and sorting, every batch
  id _delegate;                       // not retained, but for one read from a typed stream
  KSArray* _selection;                // ascending index numbers into _displayedObjects
  KSArray* _sortOrdering;             // OVSortOrdering, or nil
  OVQualifier* _qualifier;            // a copy, or nil
  KSArray* _localKeys;                // an empty array made on first read
  KSMutableArray* _selectedObjects;   // nil until asked for after a change
  id _observerNotificationBeginProxy;  // never set by the web group
  id _observerNotificationEndProxy;    // never set by the web group
  int32_t _updatedObjectIndex;         // -2 none, -1 several or all, else the row
  KSDictionary* _insertedObjectDefaultValues;
  KSMutableArray* _savedAllObjects;  // the objects kept in query mode; nil outside it
  OVFlatMutableDictionary* _queryMatch;
  OVFlatMutableDictionary* _queryMin;
  OVFlatMutableDictionary* _queryMax;
  OVMutableDefaultValueDictionary* _queryOperator;  // the empty string for keys it lacks
  KSString* _defaultStringMatchOperator;
  KSString* _defaultStringMatchFormat;
  KSMutableDictionary* _queryBindings;
  void* _reserved;
  uint32_t _flags;
  uint32_t _numberOfObjectsPerBatch;  // 0: no batching
  uint32_t _batchIndex;               // from 1

  // ---- Life (VLDisplayGroup.cpp)
  VLDisplayGroup* _init() { return ks::send<VLDisplayGroup*>(this, ks::sel<"_init">()); }
  void finishInitialization() { ks::send<void>(this, ks::sel<"finishInitialization">()); }
  void _setUpForNewDataSource() { ks::send<void>(this, ks::sel<"_setUpForNewDataSource">()); }
  void awakeFromNib() { ks::send<void>(this, ks::sel<"awakeFromNib">()); }

  // ---- Settings
  BOOL selectsFirstObjectAfterFetch() { return ks::send<BOOL>(this, ks::sel<"selectsFirstObjectAfterFetch">()); }
  void setSelectsFirstObjectAfterFetch(BOOL flag) {
    ks::send<void>(this, ks::sel<"setSelectsFirstObjectAfterFetch:">(), flag);
  }
  BOOL validatesChangesImmediately() { return ks::send<BOOL>(this, ks::sel<"validatesChangesImmediately">()); }
  void setValidatesChangesImmediately(BOOL flag) {
    ks::send<void>(this, ks::sel<"setValidatesChangesImmediately:">(), flag);
  }
  BOOL fetchesOnLoad() { return ks::send<BOOL>(this, ks::sel<"fetchesOnLoad">()); }
  void setFetchesOnLoad(BOOL flag) { ks::send<void>(this, ks::sel<"setFetchesOnLoad:">(), flag); }
  BOOL usesOptimisticRefresh() { return ks::send<BOOL>(this, ks::sel<"usesOptimisticRefresh">()); }
  void setUsesOptimisticRefresh(BOOL flag) { ks::send<void>(this, ks::sel<"setUsesOptimisticRefresh:">(), flag); }

  // ---- Objects
  KSArray* allObjects() { return ks::send<KSArray*>(this, ks::sel<"allObjects">()); }
  // The current batch's objects, or all displayed objects without batching.
  KSArray* displayedObjects() { return ks::send<KSArray*>(this, ks::sel<"displayedObjects">()); }
  void setObjectArray(KSArray* objects) { ks::send<void>(this, ks::sel<"setObjectArray:">(), objects); }
  void updateDisplayedObjects() { ks::send<void>(this, ks::sel<"updateDisplayedObjects">()); }
  void redisplay() { ks::send<void>(this, ks::sel<"redisplay">()); }
  OVQualifier* qualifier() { return ks::send<OVQualifier*>(this, ks::sel<"qualifier">()); }
  void setQualifier(OVQualifier* qualifier) { ks::send<void>(this, ks::sel<"setQualifier:">(), qualifier); }
  KSArray* sortOrderings() { return ks::send<KSArray*>(this, ks::sel<"sortOrderings">()); }
  void setSortOrderings(KSArray* orderings) { ks::send<void>(this, ks::sel<"setSortOrderings:">(), orderings); }
  OVDataSource* dataSource() { return ks::send<OVDataSource*>(this, ks::sel<"dataSource">()); }
  void setDataSource(OVDataSource* source) { ks::send<void>(this, ks::sel<"setDataSource:">(), source); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  KSArray* localKeys() { return ks::send<KSArray*>(this, ks::sel<"localKeys">()); }
  void setLocalKeys(KSArray* keys) { ks::send<void>(this, ks::sel<"setLocalKeys:">(), keys); }
  KSDictionary* insertedObjectDefaultValues() {
    return ks::send<KSDictionary*>(this, ks::sel<"insertedObjectDefaultValues">());
  }
  void setInsertedObjectDefaultValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setInsertedObjectDefaultValues:">(), values);
  }
  // The undo manager of the data source's editing context.
  KSUndoManager* undoManager() { return ks::send<KSUndoManager*>(this, ks::sel<"undoManager">()); }
  BOOL endEditing() { return ks::send<BOOL>(this, ks::sel<"endEditing">()); }

  // ---- Selection (VLDisplayGroup+Selection.cpp)
  KSArray* selectionIndexes() { return ks::send<KSArray*>(this, ks::sel<"selectionIndexes">()); }
  BOOL setSelectionIndexes(KSArray* indexes) { return ks::send<BOOL>(this, ks::sel<"setSelectionIndexes:">(), indexes); }
  KSArray* selectedObjects() { return ks::send<KSArray*>(this, ks::sel<"selectedObjects">()); }
  void setSelectedObjects(KSArray* objects) { ks::send<void>(this, ks::sel<"setSelectedObjects:">(), objects); }
  id selectedObject() { return ks::send<id>(this, ks::sel<"selectedObject">()); }
  void setSelectedObject(id object) { ks::send<void>(this, ks::sel<"setSelectedObject:">(), object); }
  BOOL selectObject(id object) { return ks::send<BOOL>(this, ks::sel<"selectObject:">(), object); }
  BOOL selectObjectsIdenticalTo(KSArray* objects) {
    return ks::send<BOOL>(this, ks::sel<"selectObjectsIdenticalTo:">(), objects);
  }
  BOOL selectObjectsIdenticalTo_selectFirstOnNoMatch(KSArray* objects, BOOL selectFirst) {
    return ks::send<BOOL>(this, ks::sel<"selectObjectsIdenticalTo:selectFirstOnNoMatch:">(), objects, selectFirst);
  }
  BOOL clearSelection() { return ks::send<BOOL>(this, ks::sel<"clearSelection">()); }
  int32_t _selectionIndex() { return ks::send<int32_t>(this, ks::sel<"_selectionIndex">()); }
  id selectNext() { return ks::send<id>(this, ks::sel<"selectNext">()); }
  id selectPrevious() { return ks::send<id>(this, ks::sel<"selectPrevious">()); }

  // ---- Batches (VLDisplayGroup+Batches.cpp)
  uint32_t numberOfObjectsPerBatch() { return ks::send<uint32_t>(this, ks::sel<"numberOfObjectsPerBatch">()); }
  void setNumberOfObjectsPerBatch(uint32_t size) {
    ks::send<void>(this, ks::sel<"setNumberOfObjectsPerBatch:">(), size);
  }
  uint32_t batchCount() { return ks::send<uint32_t>(this, ks::sel<"batchCount">()); }
  BOOL hasMultipleBatches() { return ks::send<BOOL>(this, ks::sel<"hasMultipleBatches">()); }
  uint32_t currentBatchIndex() { return ks::send<uint32_t>(this, ks::sel<"currentBatchIndex">()); }
  void setCurrentBatchIndex(uint32_t index) { ks::send<void>(this, ks::sel<"setCurrentBatchIndex:">(), index); }
  // Counted from 1.
  uint32_t indexOfFirstDisplayedObject() {
    return ks::send<uint32_t>(this, ks::sel<"indexOfFirstDisplayedObject">());
  }
  uint32_t indexOfLastDisplayedObject() { return ks::send<uint32_t>(this, ks::sel<"indexOfLastDisplayedObject">()); }
  void _checkSelectedBatchConsistency() { ks::send<void>(this, ks::sel<"_checkSelectedBatchConsistency">()); }
  id displayNextBatch() { return ks::send<id>(this, ks::sel<"displayNextBatch">()); }
  id displayPreviousBatch() { return ks::send<id>(this, ks::sel<"displayPreviousBatch">()); }
  id displayBatchContainingSelectedObject() {
    return ks::send<id>(this, ks::sel<"displayBatchContainingSelectedObject">());
  }

  // ---- Insertion and deletion (VLDisplayGroup+Editing.cpp)
  // An index above the number of displayed objects raises KSRangeException.
  void insertObject_atIndex(id object, uint32_t index) {
    ks::send<void>(this, ks::sel<"insertObject:atIndex:">(), object, index);
  }
  id insertObjectAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"insertObjectAtIndex:">(), index); }
  BOOL _deleteObject(id object) { return ks::send<BOOL>(this, ks::sel<"_deleteObject:">(), object); }
  BOOL _deleteObjectsAtIndexes(KSArray* indexes) {
    return ks::send<BOOL>(this, ks::sel<"_deleteObjectsAtIndexes:">(), indexes);
  }
  BOOL deleteSelection() { return ks::send<BOOL>(this, ks::sel<"deleteSelection">()); }
  // The displayed object at index (the index space of the selection); an
  // index not below their count raises KSRangeException.
  BOOL deleteObjectAtIndex(uint32_t index) { return ks::send<BOOL>(this, ks::sel<"deleteObjectAtIndex:">(), index); }
  // From the category VLDisplayGroupTargetAction.
  id insert() { return ks::send<id>(this, ks::sel<"insert">()); }
  id delete_() { return ks::send<id>(this, ks::sel<"delete">()); }

  // ---- Editing-context changes and observers
  void objectsChangedInEditingContext(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"objectsChangedInEditingContext:">(), notification);
  }
  void objectsInvalidatedInEditingContext(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"objectsInvalidatedInEditingContext:">(), notification);
  }
  // Send message to the delegate with the arguments, when it answers it.
  void _notify_with(SEL message, id object) { ks::send<void>(this, ks::sel<"_notify:with:">(), message, object); }
  void _notify_with_with(SEL message, id first, id second) {
    ks::send<void>(this, ks::sel<"_notify:with:with:">(), message, first, second);
  }
  void _notifyRowChanged(int32_t row) { ks::send<void>(this, ks::sel<"_notifyRowChanged:">(), row); }
  void _notifySelectionChanged() { ks::send<void>(this, ks::sel<"_notifySelectionChanged">()); }
  void _beginObserverNotification(id sender) {
    ks::send<void>(this, ks::sel<"_beginObserverNotification:">(), sender);
  }
  void _lastObserverNotified(id sender) { ks::send<void>(this, ks::sel<"_lastObserverNotified:">(), sender); }
  // Writes "<title>:<message>" to the log; the web group shows no panel.
  void _presentAlertWithTitle_message(KSString* title, KSString* message) {
    ks::send<void>(this, ks::sel<"_presentAlertWithTitle:message:">(), title, message);
  }

  // ---- Queries and fetching (VLDisplayGroup+Queries.cpp)
  OVFlatMutableDictionary* queryMatch() { return ks::send<OVFlatMutableDictionary*>(this, ks::sel<"queryMatch">()); }
  OVMutableDefaultValueDictionary* queryOperator() {
    return ks::send<OVMutableDefaultValueDictionary*>(this, ks::sel<"queryOperator">());
  }
  OVFlatMutableDictionary* queryMin() { return ks::send<OVFlatMutableDictionary*>(this, ks::sel<"queryMin">()); }
  OVFlatMutableDictionary* queryMax() { return ks::send<OVFlatMutableDictionary*>(this, ks::sel<"queryMax">()); }
  KSMutableDictionary* queryBindings() { return ks::send<KSMutableDictionary*>(this, ks::sel<"queryBindings">()); }
  KSString* defaultStringMatchOperator() {
    return ks::send<KSString*>(this, ks::sel<"defaultStringMatchOperator">());
  }
  void setDefaultStringMatchOperator(KSString* name) {
    ks::send<void>(this, ks::sel<"setDefaultStringMatchOperator:">(), name);
  }
  KSString* defaultStringMatchFormat() { return ks::send<KSString*>(this, ks::sel<"defaultStringMatchFormat">()); }
  void setDefaultStringMatchFormat(KSString* format) {
    ks::send<void>(this, ks::sel<"setDefaultStringMatchFormat:">(), format);
  }
  // The maximum, minimum and match values, in that order; nil for none.
  OVQualifier* qualifierFromQueryValues() { return ks::send<OVQualifier*>(this, ks::sel<"qualifierFromQueryValues">()); }
  OVQualifier* _qualifierForKey_value_operatorSelector(KSString* key, id value, SEL selector) {
    return ks::send<OVQualifier*>(this, ks::sel<"_qualifierForKey:value:operatorSelector:">(), key, value, selector);
  }
  id qualifyDisplayGroup() { return ks::send<id>(this, ks::sel<"qualifyDisplayGroup">()); }
  id qualifyDataSource() { return ks::send<id>(this, ks::sel<"qualifyDataSource">()); }
  BOOL inQueryMode() { return ks::send<BOOL>(this, ks::sel<"inQueryMode">()); }
  void setInQueryMode(BOOL flag) { ks::send<void>(this, ks::sel<"setInQueryMode:">(), flag); }
  KSArray* relationalQualifierOperators() { return ks::send<KSArray*>(this, ks::sel<"relationalQualifierOperators">()); }
  KSArray* allQualifierOperators() { return ks::send<KSArray*>(this, ks::sel<"allQualifierOperators">()); }
  id fetch() { return ks::send<id>(this, ks::sel<"fetch">()); }
  BOOL _allowsNullForKey(KSString* key) { return ks::send<BOOL>(this, ks::sel<"_allowsNullForKey:">(), key); }
  // From the category OVMessageHandlers.
  void editingContext_presentErrorMessage(OVEditingContext* ec, KSString* message) {
    ks::send<void>(this, ks::sel<"editingContext:presentErrorMessage:">(), ec, message);
  }

  // ---- Master-detail (VLDisplayGroup+MasterDetail.cpp), through the data source.
  KSString* detailKey() { return ks::send<KSString*>(this, ks::sel<"detailKey">()); }
  void setDetailKey(KSString* key) { ks::send<void>(this, ks::sel<"setDetailKey:">(), key); }
  id masterObject() { return ks::send<id>(this, ks::sel<"masterObject">()); }
  void setMasterObject(id object) { ks::send<void>(this, ks::sel<"setMasterObject:">(), object); }
  BOOL hasDetailDataSource() { return ks::send<BOOL>(this, ks::sel<"hasDetailDataSource">()); }
};
