// KSPopUpButton, a button that shows one item of its menu and, when
// pressed, the list of items as a window of the screen model (titled by
// the menu's title, one button per item, titled by the item), tracked by
// the button's own loop: a press on an item chooses it, selects it and
// sends the action (the item's own when it has one, else the button's);
// a press anywhere else or Escape chooses nothing. A pull-down button
// always shows its first item's title and lists the others.
#pragma once

#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSMenu.h"

struct KSPopUpButton : KSButton {
  KS_CLASS_FACE(KSPopUpButton)

  KSMenu* _menu;
  int _selectedIndex;  // -1: none
  BOOL _pullsDown;

  KSMenu* menu() { return ks::send<KSMenu*>(this, ks::sel<"menu">()); }
  BOOL pullsDown() { return ks::send<BOOL>(this, ks::sel<"pullsDown">()); }
  void setPullsDown(BOOL flag) { ks::send<void>(this, ks::sel<"setPullsDown:">(), flag); }

  // Titles: nil raises KSInvalidArgumentException. Adding a title that an
  // item has already moves that item to the end.
  void addItemWithTitle(KSString* t) { ks::send<void>(this, ks::sel<"addItemWithTitle:">(), t); }
  void addItemsWithTitles(KSArray* ts) { ks::send<void>(this, ks::sel<"addItemsWithTitles:">(), ts); }
  void insertItemWithTitle_atIndex(KSString* t, int i) {
    ks::send<void>(this, ks::sel<"insertItemWithTitle:atIndex:">(), t, i);
  }
  void removeItemWithTitle(KSString* t) { ks::send<void>(this, ks::sel<"removeItemWithTitle:">(), t); }
  // An index outside the items raises KSRangeException.
  void removeItemAtIndex(int i) { ks::send<void>(this, ks::sel<"removeItemAtIndex:">(), i); }
  void removeAllItems() { ks::send<void>(this, ks::sel<"removeAllItems">()); }
  int numberOfItems() { return ks::send<int>(this, ks::sel<"numberOfItems">()); }
  KSArray* itemArray() { return ks::send<KSArray*>(this, ks::sel<"itemArray">()); }
  KSArray* itemTitles() { return ks::send<KSArray*>(this, ks::sel<"itemTitles">()); }
  KSMenuItem* itemAtIndex(int i) { return ks::send<KSMenuItem*>(this, ks::sel<"itemAtIndex:">(), i); }
  KSMenuItem* itemWithTitle(KSString* t) { return ks::send<KSMenuItem*>(this, ks::sel<"itemWithTitle:">(), t); }
  KSMenuItem* lastItem() { return ks::send<KSMenuItem*>(this, ks::sel<"lastItem">()); }
  // -1 when no item has it.
  int indexOfItemWithTitle(KSString* t) { return ks::send<int>(this, ks::sel<"indexOfItemWithTitle:">(), t); }
  int indexOfItemWithTag(int tag) { return ks::send<int>(this, ks::sel<"indexOfItemWithTag:">(), tag); }

  // -1 deselects; any other index outside the items raises KSRangeException.
  void selectItemAtIndex(int i) { ks::send<void>(this, ks::sel<"selectItemAtIndex:">(), i); }
  void selectItemWithTitle(KSString* t) { ks::send<void>(this, ks::sel<"selectItemWithTitle:">(), t); }
  int indexOfSelectedItem() { return ks::send<int>(this, ks::sel<"indexOfSelectedItem">()); }
  KSMenuItem* selectedItem() { return ks::send<KSMenuItem*>(this, ks::sel<"selectedItem">()); }
  KSString* titleOfSelectedItem() { return ks::send<KSString*>(this, ks::sel<"titleOfSelectedItem">()); }
  // setTitle: selects the item with the title, appending one when none
  // has it (in a pull-down button it retitles the first item).
};
