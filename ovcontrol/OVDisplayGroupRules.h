// The rules the desktop and the web display groups share, as plain
// functions over the arrays each group keeps: the displayed objects (the
// delegate's array, else the qualifier then the sort orderings, a failing
// step told through the group's own alert) and the selection (ascending
// indexes and the very objects at them, kept, cleared or moved when the
// displayed objects change). Each group keeps its own fields, delegate
// questions and notices; these functions only compute and swap arrays.
#pragma once

#include "runtime/obrt_types.h"

struct KSArray;
struct KSMutableArray;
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

// Takes the objects of deleted out of a group's arrays, each keeping its
// order: all, then (when all held one) displayed, then (when displayed held
// one) the selected objects, whose indexes are found again by identity.
// selectedObjects nil is read as the objects at selection. Arrays that held
// none of deleted are left as they are.
void removeDeletedObjects(KSArray* deleted, KSMutableArray*& all, KSMutableArray*& displayed, KSArray*& selection,
                          KSMutableArray*& selectedObjects);

}  // namespace ov
