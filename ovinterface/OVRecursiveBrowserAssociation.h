// OVRecursiveBrowserAssociation: the association that shows a tree of
// objects in a column browser. Column 0 lists the root group's objects
// (rootChildren); each further column the objects the children key leads
// to from the object selected on its left, fetched into one children
// group (children) whose selection follows the browser's in its last
// column. title and isLeaf name the keys of a row's text and of its being
// a leaf. The association is the browser's target and delegate while
// connected.
//
// _ovPath mirrors the filled columns: entry i is the array shown in
// column i, and filling a column drops every entry right of it. A column
// beyond the filled ones, or one whose left neighbour has no selected row,
// is empty and fetches nothing; a selected object that the last column
// does not list is not shown as selected.
//
// connectionMadeToAspect:document: is sent by the layout palette when
// rootChildren is connected in a layout document: with children unbound,
// a second group over a detail data source of the root's is made,
// attached, connected and named "Last<root's name>Col" in the document,
// its operations sent by selector (no layout editor library is linked).
#pragma once

#include "ovinterface/OVAssociation.h"

struct KSMatrix;
struct KSMutableArray;
struct OVDataSource;

struct OVRecursiveBrowserAssociation : OVAssociation {
  KS_CLASS_FACE(OVRecursiveBrowserAssociation)

  KSMutableArray* _ovPath;   // owned: per filled column, its objects
  OVDataSource* _orgChildDS;  // retained: the children group's data source at the first connection
  OVDisplayGroup* _rootDG;    // bound to rootChildren, set at connection
  OVDisplayGroup* _currDG;    // bound to children, set at connection

  KSString* ovDisplayTitle(id object) { return ks::send<KSString*>(this, ks::sel<"ovDisplayTitle:">(), object); }
  BOOL isOvLeaf(id object) { return ks::send<BOOL>(this, ks::sel<"isOvLeaf:">(), object); }
  KSArray* selectedIndexesInColumn(int column) {
    return ks::send<KSArray*>(this, ks::sel<"selectedIndexesInColumn:">(), column);
  }
  // -1 when none is selected.
  int selectedIndexInColumn(int column) { return ks::send<int>(this, ks::sel<"selectedIndexInColumn:">(), column); }
  KSArray* selectedEOsInColumn(int column) {
    return ks::send<KSArray*>(this, ks::sel<"selectedEOsInColumn:">(), column);
  }
  // Fills the column: the children group then holds its objects.
  KSArray* objectsInColumn(int column) { return ks::send<KSArray*>(this, ks::sel<"objectsInColumn:">(), column); }
  void reflectSelection() { ks::send<void>(this, ks::sel<"reflectSelection">()); }
  void controlActed(id sender) { ks::send<void>(this, ks::sel<"controlActed:">(), sender); }
  void connectionMadeToAspect_document(KSString* aspect, id document) {
    ks::send<void>(this, ks::sel<"connectionMadeToAspect:document:">(), aspect, document);
  }
};
