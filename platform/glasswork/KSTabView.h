// KSTabView and KSTabViewItem: a flipped view with a row of tabs (24
// points high, each its label's width and 20 points) at its top and,
// below them, the view of the selected item. Selecting asks the
// delegate's tabView:shouldSelectTabViewItem: (NO keeps the selection),
// then tells it tabView:willSelectTabViewItem:, swaps the views and
// tells it tabView:didSelectTabViewItem:. A press on a tab selects it.
// The first item added is selected.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSMutableArray;
struct KSTabView;

struct KSTabViewItem : KSObject {
  KS_CLASS_FACE(KSTabViewItem)

  id _identifier;
  KSString* _label;
  KSView* _view;
  KSTabView* _tabView;  // not retained

  KSTabViewItem* initWithIdentifier(id identifier) {
    return ks::send<KSTabViewItem*>(this, ks::sel<"initWithIdentifier:">(), identifier);
  }
  id identifier() { return ks::send<id>(this, ks::sel<"identifier">()); }
  KSString* label() { return ks::send<KSString*>(this, ks::sel<"label">()); }
  // nil raises KSInvalidArgumentException.
  void setLabel(KSString* l) { ks::send<void>(this, ks::sel<"setLabel:">(), l); }
  KSView* view() { return ks::send<KSView*>(this, ks::sel<"view">()); }
  void setView(KSView* v) { ks::send<void>(this, ks::sel<"setView:">(), v); }
  KSTabView* tabView() { return ks::send<KSTabView*>(this, ks::sel<"tabView">()); }
};

struct KSTabView : KSView {
  KS_CLASS_FACE(KSTabView)

  KSMutableArray* _items;
  KSTabViewItem* _selected;  // not retained: one of the items
  id _delegate;              // not retained

  // An item of another tab view, or nil, raises KSInvalidArgumentException;
  // an index outside 0...count raises KSRangeException.
  void addTabViewItem(KSTabViewItem* item) { ks::send<void>(this, ks::sel<"addTabViewItem:">(), item); }
  void insertTabViewItem_atIndex(KSTabViewItem* item, int index) {
    ks::send<void>(this, ks::sel<"insertTabViewItem:atIndex:">(), item, index);
  }
  void removeTabViewItem(KSTabViewItem* item) { ks::send<void>(this, ks::sel<"removeTabViewItem:">(), item); }
  int numberOfTabViewItems() { return ks::send<int>(this, ks::sel<"numberOfTabViewItems">()); }
  // nil outside the items; the index searches answer -1.
  KSTabViewItem* tabViewItemAtIndex(int i) { return ks::send<KSTabViewItem*>(this, ks::sel<"tabViewItemAtIndex:">(), i); }
  int indexOfTabViewItem(KSTabViewItem* item) { return ks::send<int>(this, ks::sel<"indexOfTabViewItem:">(), item); }
  int indexOfTabViewItemWithIdentifier(id identifier) {
    return ks::send<int>(this, ks::sel<"indexOfTabViewItemWithIdentifier:">(), identifier);
  }
  void selectTabViewItem(KSTabViewItem* item) { ks::send<void>(this, ks::sel<"selectTabViewItem:">(), item); }
  // An index outside the items raises KSRangeException.
  void selectTabViewItemAtIndex(int i) { ks::send<void>(this, ks::sel<"selectTabViewItemAtIndex:">(), i); }
  void selectTabViewItemWithIdentifier(id identifier) {
    ks::send<void>(this, ks::sel<"selectTabViewItemWithIdentifier:">(), identifier);
  }
  KSTabViewItem* selectedTabViewItem() { return ks::send<KSTabViewItem*>(this, ks::sel<"selectedTabViewItem">()); }
  void selectNextTabViewItem(id sender) { ks::send<void>(this, ks::sel<"selectNextTabViewItem:">(), sender); }
  void selectPreviousTabViewItem(id sender) { ks::send<void>(this, ks::sel<"selectPreviousTabViewItem:">(), sender); }
  // Below the tabs: where the selected item's view goes.
  KSRect contentRect() { return ks::send<KSRect>(this, ks::sel<"contentRect">()); }
  // The tab of item index, in the tab view's coordinates.
  KSRect tabRectAtIndex(int i) { return ks::send<KSRect>(this, ks::sel<"tabRectAtIndex:">(), i); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  void setDelegate(id d) { ks::send<void>(this, ks::sel<"setDelegate:">(), d); }
};
