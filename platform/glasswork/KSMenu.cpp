// The methods of KSMenu, and the application's main menu (kept here: the
// one application has one). Items are retained by their menu and know it;
// an item is in at most one menu.
#include "platform/glasswork/KSMenu.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSEvent.h"

namespace {

KSMenu* theMainMenu = nullptr;  // retained; the application's thread only

int countOf(KSMenu* self) { return static_cast<int>(self->_items->count()); }
KSMenuItem* at(KSMenu* self, int i) { return ks::as<KSMenuItem>(self->_items->objectAtIndex(static_cast<uint32_t>(i))); }

id initWithTitle(KSMenu* self, SEL _cmd, KSString* title) {
  if (!title) {
    KSRelease(self);
    ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  }
  self = ks::sendSuper<KSMenu*>(&KSMenu::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_title = ks::as<KSString>(title->copy());
  self->_items = KSMutableArray::class_()->alloc()->init();
  self->_autoenablesItems = YES;
  return self;
}
id init(KSMenu* self, SEL) { return self->initWithTitle(ks::str<"">()); }

void dealloc(KSMenu* self, SEL _cmd) {
  for (int i = 0, n = countOf(self); i < n; i++) at(self, i)->_menu = nil;
  KSRelease(self->_items);
  KSRelease(self->_title);
  ks::sendSuper<void>(&KSMenu::_obrt_class, self, _cmd);
}

id title(KSMenu* self, SEL) { return self->_title; }
void setTitle(KSMenu* self, SEL _cmd, KSString* t) {
  if (!t) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  KSString* c = ks::as<KSString>(t->copy());
  KSRelease(self->_title);
  self->_title = c;
}
id supermenu(KSMenu* self, SEL) { return self->_supermenu; }

void insertItem(KSMenu* self, SEL _cmd, KSMenuItem* item, int index) {
  if (!item) ks::raise(KSInvalidArgumentException, "%s: nil item", sel_getName(_cmd));
  if (item->_menu) ks::raise(KSInvalidArgumentException, "%s: the item \"%@\" is in a menu already", sel_getName(_cmd), item->_title);
  if (index < 0 || index > countOf(self))
    ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, countOf(self));
  self->_items->insertObject_atIndex(item, static_cast<uint32_t>(index));
  item->_menu = self;
}
void addItem(KSMenu* self, SEL, KSMenuItem* item) { self->insertItem_atIndex(item, countOf(self)); }
id insertWithTitle(KSMenu* self, SEL, KSString* title, SEL action, KSString* key, int index) {
  KSMenuItem* item = KSMenuItem::class_()->alloc()->initWithTitle_action_keyEquivalent(title, action, key);
  item->autorelease();
  self->insertItem_atIndex(item, index);
  return item;
}
id addWithTitle(KSMenu* self, SEL, KSString* title, SEL action, KSString* key) {
  return self->insertItemWithTitle_action_keyEquivalent_atIndex(title, action, key, countOf(self));
}
void removeAt(KSMenu* self, SEL _cmd, int index) {
  if (index < 0 || index >= countOf(self))
    ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, countOf(self));
  at(self, index)->_menu = nil;
  self->_items->removeObjectAtIndex(static_cast<uint32_t>(index));
}
void removeItem(KSMenu* self, SEL, KSMenuItem* item) {
  int i = self->indexOfItem(item);
  if (i >= 0) self->removeItemAtIndex(i);
}
void removeAll(KSMenu* self, SEL) {
  while (countOf(self)) self->removeItemAtIndex(countOf(self) - 1);
}
void setSubmenu(KSMenu* self, SEL _cmd, KSMenu* menu, KSMenuItem* item) {
  if (!item || item->_menu != self) ks::raise(KSInvalidArgumentException, "%s: the item is not in this menu", sel_getName(_cmd));
  if (menu && menu->_supermenu) ks::raise(KSInvalidArgumentException, "%s: the menu has a supermenu already", sel_getName(_cmd));
  for (KSMenu* m = self; m; m = m->_supermenu)
    if (m == menu) ks::raise(KSInvalidArgumentException, "%s: a menu inside itself", sel_getName(_cmd));
  KSRetain(menu);
  if (item->_submenu) item->_submenu->_supermenu = nil;
  KSRelease(item->_submenu);
  item->_submenu = menu;
  if (menu) menu->_supermenu = self;
}

int numberOfItems(KSMenu* self, SEL) { return countOf(self); }
id itemArray(KSMenu* self, SEL) { return self->_items; }
id itemAt(KSMenu* self, SEL, int index) { return index >= 0 && index < countOf(self) ? at(self, index) : nil; }
int indexOfItem(KSMenu* self, SEL, KSMenuItem* item) {
  for (int i = 0, n = countOf(self); i < n; i++)
    if (at(self, i) == item) return i;
  return -1;
}
int indexWithTitle(KSMenu* self, SEL, KSString* t) {
  for (int i = 0, n = t ? countOf(self) : 0; i < n; i++)
    if (at(self, i)->_title->isEqualToString(t)) return i;
  return -1;
}
int indexWithTag(KSMenu* self, SEL, int tag) {
  for (int i = 0, n = countOf(self); i < n; i++)
    if (at(self, i)->_tag == tag) return i;
  return -1;
}
id itemWithTitle(KSMenu* self, SEL, KSString* t) { return self->itemAtIndex(self->indexOfItemWithTitle(t)); }
id itemWithTag(KSMenu* self, SEL, int tag) { return self->itemAtIndex(self->indexOfItemWithTag(tag)); }

BOOL autoenables(KSMenu* self, SEL) { return self->_autoenablesItems; }
void setAutoenables(KSMenu* self, SEL, BOOL f) { self->_autoenablesItems = f ? YES : NO; }

BOOL validate(KSMenu* self, SEL, KSMenuItem* item) {
  if (!item) return NO;
  if (!self->_autoenablesItems) return item->_enabled;
  if (item->_submenu) return YES;
  if (!item->_action) return NO;
  id target = item->_target ? item->_target : KSApp->targetForAction(item->_action);
  if (!target || !ks::rootFace(target)->respondsToSelector(item->_action)) return NO;
  SEL ask = ks::sel<"validateMenuItem:">();
  return ks::rootFace(target)->respondsToSelector(ask) ? ks::send<BOOL>(target, ask, item) : YES;
}

void update(KSMenu* self, SEL) {
  if (!self->_autoenablesItems) return;
  for (int i = 0, n = countOf(self); i < n; i++) {
    KSMenuItem* item = at(self, i);
    item->setEnabled(self->validateItem(item));
    if (item->_submenu) item->_submenu->update();
  }
}

void performAt(KSMenu* self, SEL _cmd, int index) {
  KSMenuItem* item = self->itemAtIndex(index);
  if (!item) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, countOf(self));
  if (!self->validateItem(item)) return;
  KSApp->sendAction_to_from(item->_action, item->_target, item);
}

// An item validated off is skipped: another may still take the key.
BOOL performKey(KSMenu* self, SEL, KSEvent* e) {
  KSString* chars = e ? e->characters() : nil;
  if (!chars || !chars->length()) return NO;
  uint32_t flags = e->modifierFlags() & (KSShiftKeyMask | KSControlKeyMask | KSAlternateKeyMask | KSCommandKeyMask);
  for (int i = 0, n = countOf(self); i < n; i++) {
    KSMenuItem* item = at(self, i);
    if (item->_submenu && item->_submenu->performKeyEquivalent(e)) return YES;
    if (!item->_keyEquivalent->length() || !item->_keyEquivalent->isEqualToString(chars) ||
        item->_keyEquivalentModifierMask != flags || !self->validateItem(item))
      continue;
    KSApp->sendAction_to_from(item->_action, item->_target, item);
    return YES;
  }
  return NO;
}

// ---- The application's main menu.

id mainMenu(KSApplication*, SEL) { return theMainMenu; }
void setMainMenu(KSApplication*, SEL, KSMenu* menu) {
  KSRetain(menu);
  KSRelease(theMainMenu);
  theMainMenu = menu;
}

}  // namespace

KS_CLASS_DEFINITION(KSMenu, KSObject);
KS_REGISTER_CLASS(KSMenu, {
                              ks::method<initWithTitle>("initWithTitle:"),
                              ks::method<init>("init"),
                              ks::method<dealloc>("dealloc"),
                              ks::method<title>("title"),
                              ks::method<setTitle>("setTitle:"),
                              ks::method<supermenu>("supermenu"),
                              ks::method<addItem>("addItem:"),
                              ks::method<insertItem>("insertItem:atIndex:"),
                              ks::method<addWithTitle>("addItemWithTitle:action:keyEquivalent:"),
                              ks::method<insertWithTitle>("insertItemWithTitle:action:keyEquivalent:atIndex:"),
                              ks::method<removeItem>("removeItem:"),
                              ks::method<removeAt>("removeItemAtIndex:"),
                              ks::method<removeAll>("removeAllItems"),
                              ks::method<setSubmenu>("setSubmenu:forItem:"),
                              ks::method<numberOfItems>("numberOfItems"),
                              ks::method<itemArray>("itemArray"),
                              ks::method<itemAt>("itemAtIndex:"),
                              ks::method<itemWithTitle>("itemWithTitle:"),
                              ks::method<itemWithTag>("itemWithTag:"),
                              ks::method<indexOfItem>("indexOfItem:"),
                              ks::method<indexWithTitle>("indexOfItemWithTitle:"),
                              ks::method<indexWithTag>("indexOfItemWithTag:"),
                              ks::method<autoenables>("autoenablesItems"),
                              ks::method<setAutoenables>("setAutoenablesItems:"),
                              ks::method<validate>("validateItem:"),
                              ks::method<update>("update"),
                              ks::method<performAt>("performActionForItemAtIndex:"),
                              ks::method<performKey>("performKeyEquivalent:"),
                          });
KS_REGISTER_CATEGORY(KSApplication, MainMenu,
                     {
                         ks::method<mainMenu>("mainMenu"),
                         ks::method<setMainMenu>("setMainMenu:"),
                     });
