// OVDisplayGroup, the controller between a data source and the controls of
// a desktop window: it holds every object of its data source, computes the
// displayed ones (through its delegate, or an in-memory qualifier and sort
// orderings), keeps the selection as index numbers into them, and tells
// its observers of each change in one cycle at the end of the event,
// through the default delayed observer queue: its begin proxy (priority 1,
// which fetches on load), the associations (3), its end proxy (6, which
// clears the cycle's flags). An optional delegate, not retained, is asked
// before and told after each step, each operation only when it answers it.
//
//   OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init()->autorelease();
//   group->setDataSource(source);
//   group->setQualifier(OVQualifier::class_()->qualifierWithQualifierFormat(format));
//   group->fetch();
//
// A group read from an interface file has run only its first construction
// stage; awakeFromNib finishes it and starts the first cycle.
//
// Controls edit through it: an association tells it when editing begins
// and ends, sets values through setSelectedObjectValue:forKey: (validated
// by the object, refusals shown as alerts), inserts and deletes through
// the data source with undo in the editing context's undo manager; keys
// beginning with "@query" or "@bindings" reach the query dictionaries,
// whose values qualifierFromQueryValues turns into a qualifier.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSUndoManager;
struct OVDataSource;
struct OVFlatMutableDictionary;
struct OVMutableDefaultValueDictionary;
struct OVObserverProxy;
struct OVQualifier;

extern "C" {
// "OVDisplayGroupWillFetch", posted with the group as object before each
// fetch from the data source.
extern KSString* const OVDisplayGroupWillFetchNotification;
}

struct OVDisplayGroup : KSObject {
  KS_CLASS_FACE(OVDisplayGroup)

  // Bits of _flags, from bit 0 (bit 6 unused; of the bits above
  // kInitialized only kOwnsDelegate is used).
  enum : uint32_t {
    kSelectsFirstObjectAfterFetch = 1u << 0,
    kDidChangeContents = 1u << 1,
    kDidChangeSelection = 1u << 2,
    kAutoFetch = 1u << 3,  // fetches on load
    kHaveFetched = 1u << 4,
    kValidateImmediately = 1u << 5,
    kOptimisticRefresh = 1u << 7,
    kFetchAll = 1u << 8,
    kInitialized = 1u << 9,
    kOwnsDelegate = 1u << 10,  // the delegate was read from an archive and is retained
  };

  OVDataSource* _dataSource;  // retained
  KSMutableArray* _allObjects;
  KSMutableArray* _displayedObjects;
  id _delegate;                     // not retained, but for one read from an archive
  KSArray* _selection;              // ascending index numbers into _displayedObjects
  KSArray* _sortOrdering;           // OVSortOrdering, or nil
  OVQualifier* _qualifier;          // a copy, or nil
  KSArray* _localKeys;              // an empty array made on first read
  KSMutableArray* _selectedObjects;  // nil until asked for
  OVObserverProxy* _observerNotificationBeginProxy;
  OVObserverProxy* _observerNotificationEndProxy;
  int32_t _updatedObjectIndex;  // -2 none, -1 several or all, else the row
  KSDictionary* _insertedObjectDefaultValues;
  KSMutableArray* _savedAllObjects;  // the objects kept in query mode; nil outside it
  OVFlatMutableDictionary* _queryMatch;
  OVFlatMutableDictionary* _queryMin;
  OVFlatMutableDictionary* _queryMax;
  OVMutableDefaultValueDictionary* _queryOperator;  // the empty string for keys it lacks
  KSString* _defaultStringMatchOperator;
  KSString* _defaultStringMatchFormat;
  KSMutableDictionary* _queryBindings;
  uint32_t _flags;
  id _editingAssociation;  // retained; nil while no control is edited

  // ---- Life (OVDisplayGroup.cpp)
  OVDisplayGroup* _init() { return ks::send<OVDisplayGroup*>(this, ks::sel<"_init">()); }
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
  KSArray* localKeys() { return ks::send<KSArray*>(this, ks::sel<"localKeys">()); }
  void setLocalKeys(KSArray* keys) { ks::send<void>(this, ks::sel<"setLocalKeys:">(), keys); }

  // ---- Data source, delegate, objects
  OVDataSource* dataSource() { return ks::send<OVDataSource*>(this, ks::sel<"dataSource">()); }
  void setDataSource(OVDataSource* source) { ks::send<void>(this, ks::sel<"setDataSource:">(), source); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  // The undo manager of the data source's editing context; nil without either.
  KSUndoManager* undoManager() { return ks::send<KSUndoManager*>(this, ks::sel<"undoManager">()); }
  // The group's own arrays, not copies.
  KSArray* allObjects() { return ks::send<KSArray*>(this, ks::sel<"allObjects">()); }
  KSArray* displayedObjects() { return ks::send<KSArray*>(this, ks::sel<"displayedObjects">()); }
  // nil empties the group.
  void setObjectArray(KSArray* objects) { ks::send<void>(this, ks::sel<"setObjectArray:">(), objects); }
  void updateDisplayedObjects() { ks::send<void>(this, ks::sel<"updateDisplayedObjects">()); }
  // Neither setter recomputes the displayed objects: updateDisplayedObjects does.
  OVQualifier* qualifier() { return ks::send<OVQualifier*>(this, ks::sel<"qualifier">()); }
  void setQualifier(OVQualifier* qualifier) { ks::send<void>(this, ks::sel<"setQualifier:">(), qualifier); }
  KSArray* sortOrderings() { return ks::send<KSArray*>(this, ks::sel<"sortOrderings">()); }
  void setSortOrderings(KSArray* orderings) { ks::send<void>(this, ks::sel<"setSortOrderings:">(), orderings); }
  // Deprecated: each logs once per process, then does its plural form.
  KSArray* sortOrdering() { return ks::send<KSArray*>(this, ks::sel<"sortOrdering">()); }
  void setSortOrdering(KSArray* orderings) { ks::send<void>(this, ks::sel<"setSortOrdering:">(), orderings); }
  BOOL fetch() { return ks::send<BOOL>(this, ks::sel<"fetch">()); }
  KSMutableDictionary* queryBindings() { return ks::send<KSMutableDictionary*>(this, ks::sel<"queryBindings">()); }

  // ---- Delegate notices: sent only when the delegate answers the selector.
  void _notify_with(SEL message, id object) { ks::send<void>(this, ks::sel<"_notify:with:">(), message, object); }
  void _notify_with_with(SEL message, id first, id second) {
    ks::send<void>(this, ks::sel<"_notify:with:with:">(), message, first, second);
  }

  // ---- Alerts (OVDisplayGroup+Alerts.cpp); texts from the library's strings table.
  void _presentAlertWithTitle_message(KSString* title, KSString* message) {
    ks::send<void>(this, ks::sel<"_presentAlertWithTitle:message:">(), title, message);
  }
  // 1 for the default button, 0 for the alternate, -1 for the other.
  int _presentAlertWithTitle_message_defaultButton_alternateButton_otherButton(KSString* title, KSString* message,
                                                                              KSString* defaultButton,
                                                                              KSString* alternateButton,
                                                                              KSString* otherButton) {
    return ks::send<int>(this, ks::sel<"_presentAlertWithTitle:message:defaultButton:alternateButton:otherButton:">(),
                         title, message, defaultButton, alternateButton, otherButton);
  }

  // ---- Selection (OVDisplayGroup+Selection.cpp)
  KSArray* selectionIndexes() { return ks::send<KSArray*>(this, ks::sel<"selectionIndexes">()); }
  BOOL setSelectionIndexes(KSArray* indexes) {
    return ks::send<BOOL>(this, ks::sel<"setSelectionIndexes:">(), indexes);
  }
  KSArray* selectedObjects() { return ks::send<KSArray*>(this, ks::sel<"selectedObjects">()); }
  // Sets the selection without ending editing, asking the delegate or any
  // change notice: the indexes are those of the displayed objects identical
  // to objects.
  void setSelectedObjects(KSArray* objects) { ks::send<void>(this, ks::sel<"setSelectedObjects:">(), objects); }
  id selectedObject() { return ks::send<id>(this, ks::sel<"selectedObject">()); }
  // nil clears the selection.
  void setSelectedObject(id object) { ks::send<void>(this, ks::sel<"setSelectedObject:">(), object); }
  BOOL selectObject(id object) { return ks::send<BOOL>(this, ks::sel<"selectObject:">(), object); }
  // No when objects were given but none of them is displayed (the
  // selection is then cleared).
  BOOL selectObjectsIdenticalTo(KSArray* objects) {
    return ks::send<BOOL>(this, ks::sel<"selectObjectsIdenticalTo:">(), objects);
  }
  BOOL selectObjectsIdenticalTo_selectFirstOnNoMatch(KSArray* objects, BOOL selectFirst) {
    return ks::send<BOOL>(this, ks::sel<"selectObjectsIdenticalTo:selectFirstOnNoMatch:">(), objects, selectFirst);
  }
  // Both wrap around; no with nothing displayed.
  BOOL selectNext() { return ks::send<BOOL>(this, ks::sel<"selectNext">()); }
  BOOL selectPrevious() { return ks::send<BOOL>(this, ks::sel<"selectPrevious">()); }
  BOOL clearSelection() { return ks::send<BOOL>(this, ks::sel<"clearSelection">()); }
  // The first selected row, -1 for none.
  int32_t _selectionIndex() { return ks::send<int32_t>(this, ks::sel<"_selectionIndex">()); }

  // ---- Change notices
  void redisplay() { ks::send<void>(this, ks::sel<"redisplay">()); }
  void _notifyRowChanged(int32_t row) { ks::send<void>(this, ks::sel<"_notifyRowChanged:">(), row); }
  void _notifySelectionChanged() { ks::send<void>(this, ks::sel<"_notifySelectionChanged">()); }
  BOOL selectionChanged() { return ks::send<BOOL>(this, ks::sel<"selectionChanged">()); }
  BOOL contentsChanged() { return ks::send<BOOL>(this, ks::sel<"contentsChanged">()); }
  int32_t updatedObjectIndex() { return ks::send<int32_t>(this, ks::sel<"updatedObjectIndex">()); }
  // The group's observers that are associations, from the last to the first.
  KSArray* observingAssociations() { return ks::send<KSArray*>(this, ks::sel<"observingAssociations">()); }

  // ---- Editing and values (OVDisplayGroup+Editing.cpp)
  id editingAssociation() { return ks::send<id>(this, ks::sel<"editingAssociation">()); }
  void associationDidBeginEditing(id association) {
    ks::send<void>(this, ks::sel<"associationDidBeginEditing:">(), association);
  }
  void associationDidEndEditing(id association) {
    ks::send<void>(this, ks::sel<"associationDidEndEditing:">(), association);
  }
  // Yes while no association edits a control of the group, else what the
  // editing association's endEditing answers.
  BOOL endEditing() { return ks::send<BOOL>(this, ks::sel<"endEditing">()); }
  // Validates value through the object and sets it; a refusal answers no
  // (with an alert when changes are validated immediately), another
  // failure shows "Error Modifying Object" and answers no.
  BOOL setValue_forObject_key(id value, id object, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"setValue:forObject:key:">(), value, object, key);
  }
  BOOL setValue_forObjectAtIndex_key(id value, uint32_t index, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"setValue:forObjectAtIndex:key:">(), value, index, key);
  }
  BOOL setSelectedObjectValue_forKey(id value, KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"setSelectedObjectValue:forKey:">(), value, key);
  }
  BOOL enabledToSetSelectedObjectValueForKey(KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"enabledToSetSelectedObjectValueForKey:">(), key);
  }
  id valueForObject_key(id object, KSString* key) {
    return ks::send<id>(this, ks::sel<"valueForObject:key:">(), object, key);
  }
  id valueForKey_object(KSString* key, id object) {
    return ks::send<id>(this, ks::sel<"valueForKey:object:">(), key, object);
  }
  id valueForObjectAtIndex_key(uint32_t index, KSString* key) {
    return ks::send<id>(this, ks::sel<"valueForObjectAtIndex:key:">(), index, key);
  }
  id selectedObjectValueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"selectedObjectValueForKey:">(), key); }
  BOOL association_failedToValidateValue_forKey_object_errorDescription(id association, id value, KSString* key,
                                                                         id object, KSString* description) {
    return ks::send<BOOL>(this, ks::sel<"association:failedToValidateValue:forKey:object:errorDescription:">(),
                          association, value, key, object, description);
  }
  BOOL validationResponseForFailureSettingObject_value_key_validationException(id object, id value, KSString* key,
                                                                               KSException* exception) {
    return ks::send<BOOL>(this, ks::sel<"validationResponseForFailureSettingObject:value:key:validationException:">(),
                          object, value, key, exception);
  }

  // ---- Insertion and deletion (OVDisplayGroup+Insertion.cpp), each with
  // two undo actions: the old selection back, and the change taken back.
  KSDictionary* insertedObjectDefaultValues() {
    return ks::send<KSDictionary*>(this, ks::sel<"insertedObjectDefaultValues">());
  }
  // Keys may be key paths; stored as a copy.
  void setInsertedObjectDefaultValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setInsertedObjectDefaultValues:">(), values);
  }
  // A new object of the data source at index of the displayed objects, or nil.
  id insertObjectAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"insertObjectAtIndex:">(), index); }
  // An index past the displayed objects raises KSRangeException.
  void insertObject_atIndex(id object, uint32_t index) {
    ks::send<void>(this, ks::sel<"insertObject:atIndex:">(), object, index);
  }
  BOOL deleteSelection() { return ks::send<BOOL>(this, ks::sel<"deleteSelection">()); }
  // index counts all objects, not the displayed ones; past them it raises
  // KSRangeException.
  BOOL deleteObjectAtIndex(uint32_t index) { return ks::send<BOOL>(this, ks::sel<"deleteObjectAtIndex:">(), index); }
  BOOL _deleteObjectsAtIndexes(KSArray* indexes) {
    return ks::send<BOOL>(this, ks::sel<"_deleteObjectsAtIndexes:">(), indexes);
  }
  BOOL _deleteObject(id object) { return ks::send<BOOL>(this, ks::sel<"_deleteObject:">(), object); }

  // ---- Query mode (OVDisplayGroup+Query.cpp). The getters answer the
  // group's own dictionaries; each setter replaces its dictionary's
  // entries and redisplays.
  KSMutableDictionary* equalToQueryValues() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"equalToQueryValues">());
  }
  void setEqualToQueryValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setEqualToQueryValues:">(), values);
  }
  KSMutableDictionary* lessThanQueryValues() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"lessThanQueryValues">());
  }
  void setLessThanQueryValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setLessThanQueryValues:">(), values);
  }
  KSMutableDictionary* greaterThanQueryValues() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"greaterThanQueryValues">());
  }
  void setGreaterThanQueryValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setGreaterThanQueryValues:">(), values);
  }
  KSMutableDictionary* queryOperatorValues() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"queryOperatorValues">());
  }
  void setQueryOperatorValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setQueryOperatorValues:">(), values);
  }
  KSMutableDictionary* queryBindingValues() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"queryBindingValues">());
  }
  void setQueryBindingValues(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"setQueryBindingValues:">(), values);
  }
  KSString* defaultStringMatchOperator() { return ks::send<KSString*>(this, ks::sel<"defaultStringMatchOperator">()); }
  void setDefaultStringMatchOperator(KSString* name) {
    ks::send<void>(this, ks::sel<"setDefaultStringMatchOperator:">(), name);
  }
  KSString* defaultStringMatchFormat() { return ks::send<KSString*>(this, ks::sel<"defaultStringMatchFormat">()); }
  void setDefaultStringMatchFormat(KSString* format) {
    ks::send<void>(this, ks::sel<"setDefaultStringMatchFormat:">(), format);
  }
  BOOL inQueryMode() { return ks::send<BOOL>(this, ks::sel<"inQueryMode">()); }
  void setInQueryMode(BOOL flag) { ks::send<void>(this, ks::sel<"setInQueryMode:">(), flag); }
  OVQualifier* qualifierFromQueryValues() { return ks::send<OVQualifier*>(this, ks::sel<"qualifierFromQueryValues">()); }
  void qualifyDisplayGroup() { ks::send<void>(this, ks::sel<"qualifyDisplayGroup">()); }
  void qualifyDataSource() { ks::send<void>(this, ks::sel<"qualifyDataSource">()); }
  // The query dictionary a special key names ("@query=.name", "@query<.",
  // "@query>.", "@queryOp.", "@bindings."), its part after the first "."
  // in *suffix; nil (suffix untouched) for a key without a ".". Another
  // marker before the "." raises KSInvalidArgumentException.
  KSMutableDictionary* _queryDictForKey_keySuffix(KSString* key, KSString** suffix) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"_queryDictForKey:keySuffix:">(), key, suffix);
  }
  OVQualifier* _qualifierForKey_value_operatorSelector(KSString* key, id value, SEL selector) {
    return ks::send<OVQualifier*>(this, ks::sel<"_qualifierForKey:value:operatorSelector:">(), key, value, selector);
  }
};
