// KSMenu, a list of menu items, maybe the submenu of an item of another
// menu. With autoenablesItems (the default), an item is enabled exactly
// when its action has a target (its own, else the responder chain's by
// KSApp's targetForAction:) and that target, when it answers
// validateMenuItem:, answers YES; update sets each item so. A key-down
// with Command goes, after the key window's views, to the application's
// main menu: an item whose key equivalent and modifier mask are the
// key's sends its action when it is enabled, and is skipped when not.
#pragma once

#include "platform/glasswork/KSMenuItem.h"

struct KSArray;
struct KSMutableArray;

struct KSMenu : KSObject {
  KS_CLASS_FACE(KSMenu)

  KSString* _title;
  KSMutableArray* _items;
  KSMenu* _supermenu;  // not retained
  BOOL _autoenablesItems;

  // A nil title raises KSInvalidArgumentException.
  KSMenu* initWithTitle(KSString* title) { return ks::send<KSMenu*>(this, ks::sel<"initWithTitle:">(), title); }
  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  void setTitle(KSString* t) { ks::send<void>(this, ks::sel<"setTitle:">(), t); }
  KSMenu* supermenu() { return ks::send<KSMenu*>(this, ks::sel<"supermenu">()); }

  // Adding an item that is in a menu already raises KSInvalidArgumentException;
  // an index outside 0...numberOfItems raises KSRangeException.
  void addItem(KSMenuItem* item) { ks::send<void>(this, ks::sel<"addItem:">(), item); }
  void insertItem_atIndex(KSMenuItem* item, int index) {
    ks::send<void>(this, ks::sel<"insertItem:atIndex:">(), item, index);
  }
  KSMenuItem* addItemWithTitle_action_keyEquivalent(KSString* title, SEL action, KSString* key) {
    return ks::send<KSMenuItem*>(this, ks::sel<"addItemWithTitle:action:keyEquivalent:">(), title, action, key);
  }
  KSMenuItem* insertItemWithTitle_action_keyEquivalent_atIndex(KSString* title, SEL action, KSString* key,
                                                               int index) {
    return ks::send<KSMenuItem*>(this, ks::sel<"insertItemWithTitle:action:keyEquivalent:atIndex:">(), title,
                                 action, key, index);
  }
  void removeItem(KSMenuItem* item) { ks::send<void>(this, ks::sel<"removeItem:">(), item); }
  void removeItemAtIndex(int index) { ks::send<void>(this, ks::sel<"removeItemAtIndex:">(), index); }
  void removeAllItems() { ks::send<void>(this, ks::sel<"removeAllItems">()); }
  // The submenu becomes the item's (retained); nil takes it away.
  void setSubmenu_forItem(KSMenu* menu, KSMenuItem* item) {
    ks::send<void>(this, ks::sel<"setSubmenu:forItem:">(), menu, item);
  }

  int numberOfItems() { return ks::send<int>(this, ks::sel<"numberOfItems">()); }
  KSArray* itemArray() { return ks::send<KSArray*>(this, ks::sel<"itemArray">()); }
  // nil outside the menu.
  KSMenuItem* itemAtIndex(int index) { return ks::send<KSMenuItem*>(this, ks::sel<"itemAtIndex:">(), index); }
  KSMenuItem* itemWithTitle(KSString* t) { return ks::send<KSMenuItem*>(this, ks::sel<"itemWithTitle:">(), t); }
  KSMenuItem* itemWithTag(int tag) { return ks::send<KSMenuItem*>(this, ks::sel<"itemWithTag:">(), tag); }
  // -1 when none.
  int indexOfItem(KSMenuItem* item) { return ks::send<int>(this, ks::sel<"indexOfItem:">(), item); }
  int indexOfItemWithTitle(KSString* t) { return ks::send<int>(this, ks::sel<"indexOfItemWithTitle:">(), t); }
  int indexOfItemWithTag(int tag) { return ks::send<int>(this, ks::sel<"indexOfItemWithTag:">(), tag); }

  BOOL autoenablesItems() { return ks::send<BOOL>(this, ks::sel<"autoenablesItems">()); }
  void setAutoenablesItems(BOOL flag) { ks::send<void>(this, ks::sel<"setAutoenablesItems:">(), flag); }
  // Whether the item may act now (see above).
  BOOL validateItem(KSMenuItem* item) { return ks::send<BOOL>(this, ks::sel<"validateItem:">(), item); }
  void update() { ks::send<void>(this, ks::sel<"update">()); }
  // Sends the item's action (with the item as sender) when it validates.
  void performActionForItemAtIndex(int index) {
    ks::send<void>(this, ks::sel<"performActionForItemAtIndex:">(), index);
  }
  BOOL performKeyEquivalent(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"performKeyEquivalent:">(), e); }
};
