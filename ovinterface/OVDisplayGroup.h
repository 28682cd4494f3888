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
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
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
  BOOL selectObjectsIdenticalTo_selectFirstOnNoMatch(KSArray* objects, BOOL selectFirst) {
    return ks::send<BOOL>(this, ks::sel<"selectObjectsIdenticalTo:selectFirstOnNoMatch:">(), objects, selectFirst);
  }

  // ---- Change notices
  void redisplay() { ks::send<void>(this, ks::sel<"redisplay">()); }
  void _notifyRowChanged(int32_t row) { ks::send<void>(this, ks::sel<"_notifyRowChanged:">(), row); }
  void _notifySelectionChanged() { ks::send<void>(this, ks::sel<"_notifySelectionChanged">()); }
  BOOL selectionChanged() { return ks::send<BOOL>(this, ks::sel<"selectionChanged">()); }
  BOOL contentsChanged() { return ks::send<BOOL>(this, ks::sel<"contentsChanged">()); }
  int32_t updatedObjectIndex() { return ks::send<int32_t>(this, ks::sel<"updatedObjectIndex">()); }
  // Yes while no association edits a control of the group.
  BOOL endEditing() { return ks::send<BOOL>(this, ks::sel<"endEditing">()); }
};
