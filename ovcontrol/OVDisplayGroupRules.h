// The rules the desktop and the web display groups share, as plain
// functions over the arrays each group keeps: the displayed objects (the
// delegate's array, else the qualifier then the sort orderings, a failing
// step told through the group's own alert) and the selection (ascending
// indexes and the very objects at them, kept, cleared or moved when the
// displayed objects change, the next and previous rows wrapping), the
// deletion of objects from the arrays, keeping their order, and the
// qualifier made of the query dictionaries, and an insertion or a deletion
// up to the selection that follows it. Each group keeps its own fields and
// passes them in; these functions compute and change the arrays, ask the
// group's delegate the questions both groups ask, and send the group the
// steps a subclass may override.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;
struct OVDataSource;
struct OVQualifier;

namespace ov {

// The objects a group shows out of all, as a new array the caller owns:
// what the delegate's displayGroup:displayArrayForObjects: answers when it
// has that method (nil shows nothing), else all filtered by qualifier (nil:
// every one) and then sorted by orderings (nil or empty: as they are).
// When either step raises, group is sent _presentAlertWithTitle:message:
// with "Error when Sorting or Filtering" and the exception's reason, and
// the array stays as the step before the failing one left it.
KSMutableArray* displayedObjectsOf(id group, id delegate, KSArray* all, OVQualifier* qualifier, KSArray* orderings);

// The ascending form of the indexes asked for (nil: none), as a new
// autoreleased array.
KSArray* ascendingSelectionIndexes(KSArray* indexes);

// The indexes that select objects again once displayed has changed: where
// they still are, found by identity; when none is left, the first row with
// selectFirst and at least one row, else the old selection's indexes below
// the new count (or, with none below, the last row).
KSArray* reselectionIndexes(KSArray* displayed, KSArray* selection, KSArray* objects, BOOL selectFirst);

// What setting a selection of the given ascending indexes changes: the
// indexes when unequal to selection, the objects at them when they are not
// the very objects of selectedObjects. indexes past displayed raise the
// array's range exception here, before anything changes.
struct SelectionChange {
  KSArray* indexes;  // ascending, autoreleased
  KSArray* objects;  // at indexes, autoreleased
  bool indexesChanged;
  bool objectsChanged;
};
SelectionChange selectionChangeTo(KSArray* ascending, KSArray* displayed, KSArray* selection,
                                  KSArray* selectedObjects);
// Stores what change says changed into a group's selection fields.
void applySelectionChange(const SelectionChange& change, KSArray*& selection, KSMutableArray*& selectedObjects);
// setSelectionIndexes: of a group whose fields selection and
// selectedObjects are: indexes (nil: none) are made ascending; when they or
// the objects at them differ from group's selectionIndexes and
// selectedObjects, group ends editing (NO when it cannot), the delegate's
// displayGroup:shouldChangeSelectionToIndexes: is asked when it has that
// method (NO when it refuses), the change is stored, the delegate is told
// displayGroupDidChangeSelectedObjects: when the objects changed, and group
// is sent _notifySelectionChanged. An index past displayed raises the
// array's range exception before anything changes.
BOOL setSelectionIndexesInGroup(id group, id delegate, KSArray* indexes, KSArray* displayed, KSArray*& selection,
                                KSMutableArray*& selectedObjects);
// Stores a copy of objects (nil: none) as a group's selected objects and
// their rows in displayed, found by identity, as its selection, asking and
// telling no one: setSelectedObjects:, for a control that shows the
// selection and set it itself.
void storeSelectedObjects(KSArray* objects, KSArray* displayed, KSArray*& selection, KSMutableArray*& selectedObjects);

// A group's selected objects, made from the objects of displayed at
// selection into selectedObjects the first time they are asked for after a
// change (nil until then), and kept there.
KSMutableArray* keptSelectedObjects(KSArray* displayed, KSArray* selection, KSMutableArray*& selectedObjects);

// The first selected row of selection (ascending), -1 for none.
int32_t firstSelectionIndex(KSArray* selection);
// The first of selected, nil for none.
id firstSelectedObject(KSArray* selected);

// The row selectNext selects out of count displayed objects (count above
// zero) when first is the first selected row, -1 for none: the row after
// it, wrapping from the last row to row 0.
uint32_t nextSelectionIndex(uint32_t count, int32_t first);
// The row selectPrevious selects: the row before first, wrapping from row 0
// to the last row; row 0 when nothing is selected.
uint32_t previousSelectionIndex(uint32_t count, int32_t first);

// Takes the objects of deleted out of a group's arrays, each keeping its
// order: all, then (when all held one) displayed, then (when displayed held
// one) the selected objects, whose indexes are found again by identity.
// selectedObjects nil is read as the objects at selection. Arrays that held
// none of deleted are left as they are.
void removeDeletedObjects(KSArray* deleted, KSMutableArray*& all, KSMutableArray*& displayed, KSArray*& selection,
                          KSMutableArray*& selectedObjects);

// ---- Insertion and deletion
//
// Each step that a subclass may override goes through the group's selector
// (endEditing, _presentAlertWithTitle:message:, undoManager,
// selectedObjects, redisplay, _notify:with:with:, insertObject:atIndex:,
// _deleteObject:); a data source that raises leaves the arrays as they
// were, with the group's alert, sent once the handler is left (the desktop
// group's alert panel runs a modal loop). Each insertion or deletion
// leaves two undo actions with the group as target: selectObjectsIdenticalTo:
// with the objects selected before, then the change taken back.

// insertObject:atIndex: up to the selection of object, which stays the
// group's (cmd names it in the exceptions): once group has ended editing,
// an index past displayed raises KSRangeException and no object
// KSInvalidArgumentException; then the delegate's
// displayGroup:shouldInsertObject:atIndex: (when it has that method), the
// data source's insertObject: ("Error Inserting Object"), object put into
// displayed at index and into all at index or, when all holds fewer (a
// delegate's display array may show more), at its end, a redisplay and the
// displayGroup:didInsertObject: notice. true when object was inserted.
bool insertObjectInGroup(id group, SEL cmd, id delegate, OVDataSource* source, KSMutableArray* displayed,
                         KSMutableArray* all, id object, uint32_t index);

// insertObjectAtIndex:: once group has ended editing, the data source's new
// object (no data source makes none), given each of defaults for its key
// path, the last key first, then sent to group's insertObject:atIndex:.
// With no object, the delegate's displayGroup:createObjectFailedForDataSource:
// when it has that method, else the alert "Data source unable to provide
// new object.", and nil.
id insertNewObjectInGroup(id group, id delegate, OVDataSource* source, KSDictionary* defaults, uint32_t index);

// _deleteObject: up to the reselection, which stays the group's: the
// delegate's displayGroup:shouldDeleteObject: (when it has that method),
// the data source's deleteObject: ("Error Deleting Object"), object taken
// out of displayed and all (its undo puts it back at its displayed row,
// the end for one not displayed), the displayGroup:didDeleteObject: notice
// and a redisplay. Answers the objects selected before, to select again, or
// nil when the deletion was refused or failed.
KSArray* deleteObjectInGroup(id group, id delegate, OVDataSource* source, KSMutableArray* displayed,
                             KSMutableArray* all, id object);

// Selects again the objects selected before deleted went (through
// selectObjectsIdenticalTo:selectFirstOnNoMatch: without the first). When
// that is refused (an editor that cannot end, a delegate), the deleted
// object is gone all the same, and a selection that kept it would name a
// row it no longer has: the others stay selected, at their new rows, and
// the selection notice goes out.
void reselectAfterDeletion(id group, KSArray* selected, id deleted);

// Sends group _deleteObject: for each of the displayed objects at indexes
// (nil: none), taken first since every deletion moves the ones after it,
// the last first; a refused or failed deletion does not stop the others.
// YES when every one was deleted.
BOOL deleteObjectsAtIndexes(id group, KSArray* displayed, KSArray* indexes);

// ---- The qualifier of the query dictionaries

// The condition for one query value, or nil: value is first validated by
// the data source's class description (which may replace it; its answer is
// not used). An empty string gives no condition; another string compared
// with isEqualTo: becomes a match with matchOperator (a name the qualifier
// class does not know keeps isEqualTo:) of matchFormat filled with the
// string, which is only ever the format's argument. Autoreleased.
OVQualifier* queryQualifierForKey(OVDataSource* source, KSString* key, id value, SEL selector,
                                  KSString* matchOperator, KSString* matchFormat);

// Adds to list the conditions of the entries of values, in the order of its
// key enumerator, each made by group's _qualifierForKey:value:operatorSelector:
// (a subclass may override it). For isEqualTo: (the equal-to values) each
// key's operator is its entry in operators, the empty string for none;
// none means "=" after the value is validated. An operator name that names
// no operator drops the key with the log line "***Error: unknown operator.
// Discarding query parameter <key> <operator> <value>."
void addQueryQualifiers(id group, OVDataSource* source, KSMutableArray* list, KSDictionary* values, SEL selector,
                        KSDictionary* operators);

// The qualifier of the query values: group's
// _addQualifiersToArray:forValues:operatorSelector: over lessThan with
// isLessThanOrEqualTo:, greaterThan with isGreaterThanOrEqualTo:, then
// equalTo with isEqualTo:. nil for no condition, the one condition alone,
// else an AND of them in that order. Autoreleased.
OVQualifier* qualifierFromQueryValues(id group, KSDictionary* lessThan, KSDictionary* greaterThan,
                                      KSDictionary* equalTo);

// Gives source qualifier, for qualifyDataSource: as its auxiliary qualifier
// when it takes one (its own qualifier is kept), else as its qualifier; a
// data source that takes neither is left as it is.
void qualifyDataSourceWith(OVDataSource* source, OVQualifier* qualifier);

}  // namespace ov
