// The methods of KSPopUpButton. The items are the menu's; the button's
// cell shows the selected item's title (the first item's when pulling
// down), kept so after every change. The list shown by a press is a
// borderless window of item buttons, 20 points each, just below the
// button, that lives only for the press.
#include "platform/glasswork/KSPopUpButton.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr float kItemHeight = 20;

void checkTitle(SEL cmd, KSString* t) {
  if (!t) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(cmd));
}

KSString* shownTitle(KSPopUpButton* self) {
  int i = self->_pullsDown ? 0 : self->_selectedIndex;
  KSMenuItem* item = self->_menu->itemAtIndex(i);
  return item ? item->title() : ks::str<"">();
}

// The cell shows the selection; the selected item is the one on.
void show(KSPopUpButton* self) {
  int n = self->_menu->numberOfItems();
  if (self->_selectedIndex >= n) self->_selectedIndex = n ? n - 1 : -1;
  for (int i = 0; i < n; i++) self->_menu->itemAtIndex(i)->setState(i == self->_selectedIndex ? 1 : 0);
  if (KSCell* c = self->cell()) c->setTitle(shownTitle(self));
  self->setNeedsDisplay(YES);
}

id initWithFrame(KSPopUpButton* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSPopUpButton*>(&KSPopUpButton::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_menu = KSMenu::class_()->alloc()->initWithTitle(ks::str<"">());
  self->_menu->setAutoenablesItems(NO);
  self->_selectedIndex = -1;
  if (KSCell* c = self->cell()) c->setAlignment(KSLeftTextAlignment);
  show(self);
  return self;
}

void dealloc(KSPopUpButton* self, SEL _cmd) {
  KSRelease(self->_menu);
  ks::sendSuper<void>(&KSPopUpButton::_obrt_class, self, _cmd);
}

id menu(KSPopUpButton* self, SEL) { return self->_menu; }
BOOL pullsDown(KSPopUpButton* self, SEL) { return self->_pullsDown; }
void setPullsDown(KSPopUpButton* self, SEL, BOOL f) {
  self->_pullsDown = f ? YES : NO;
  show(self);
}

void insertWithTitle(KSPopUpButton* self, SEL _cmd, KSString* t, int index) {
  checkTitle(_cmd, t);
  // A title is in the list once: an item that has it goes first.
  int old = self->_menu->indexOfItemWithTitle(t);
  if (old >= 0) {
    self->_menu->removeItemAtIndex(old);
    if (self->_selectedIndex == old) self->_selectedIndex = -1;
    else if (self->_selectedIndex > old) self->_selectedIndex--;
    if (index > old) index--;
  }
  int n = self->_menu->numberOfItems();
  if (index < 0 || index > n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, n);
  self->_menu->insertItemWithTitle_action_keyEquivalent_atIndex(t, nullptr, ks::str<"">(), index);
  if (self->_selectedIndex >= index) self->_selectedIndex++;
  if (self->_selectedIndex < 0) self->_selectedIndex = 0;
  show(self);
}
void addWithTitle(KSPopUpButton* self, SEL _cmd, KSString* t) {
  checkTitle(_cmd, t);
  // At the end, after the item of the same title has gone.
  self->insertItemWithTitle_atIndex(t, self->_menu->numberOfItems());
}
void addWithTitles(KSPopUpButton* self, SEL _cmd, KSArray* titles) {
  if (!titles) ks::raise(KSInvalidArgumentException, "%s: nil titles", sel_getName(_cmd));
  for (uint32_t i = 0, n = titles->count(); i < n; i++)
    self->addItemWithTitle(ks::as<KSString>(titles->objectAtIndex(i)));
}
void removeAt(KSPopUpButton* self, SEL, int index) {
  self->_menu->removeItemAtIndex(index);  // raises outside
  if (self->_selectedIndex == index) self->_selectedIndex = self->_menu->numberOfItems() ? 0 : -1;
  else if (self->_selectedIndex > index) self->_selectedIndex--;
  show(self);
}
void removeWithTitle(KSPopUpButton* self, SEL, KSString* t) {
  int i = self->_menu->indexOfItemWithTitle(t);
  if (i >= 0) self->removeItemAtIndex(i);
}
void removeAll(KSPopUpButton* self, SEL) {
  self->_menu->removeAllItems();
  self->_selectedIndex = -1;
  show(self);
}
int numberOfItems(KSPopUpButton* self, SEL) { return self->_menu->numberOfItems(); }
id itemArray(KSPopUpButton* self, SEL) { return self->_menu->itemArray(); }
id itemTitles(KSPopUpButton* self, SEL) {
  KSMutableArray* titles = KSMutableArray::class_()->alloc()->init()->autorelease();
  for (int i = 0, n = self->_menu->numberOfItems(); i < n; i++) titles->addObject(self->_menu->itemAtIndex(i)->title());
  return titles;
}
id itemAt(KSPopUpButton* self, SEL, int i) { return self->_menu->itemAtIndex(i); }
id itemWithTitle(KSPopUpButton* self, SEL, KSString* t) { return self->_menu->itemWithTitle(t); }
id lastItem(KSPopUpButton* self, SEL) { return self->_menu->itemAtIndex(self->_menu->numberOfItems() - 1); }
int indexWithTitle(KSPopUpButton* self, SEL, KSString* t) { return self->_menu->indexOfItemWithTitle(t); }
int indexWithTag(KSPopUpButton* self, SEL, int tag) { return self->_menu->indexOfItemWithTag(tag); }

void selectAt(KSPopUpButton* self, SEL _cmd, int i) {
  int n = self->_menu->numberOfItems();
  if (i < -1 || i >= n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), i, n);
  self->_selectedIndex = i;
  show(self);
}
void selectWithTitle(KSPopUpButton* self, SEL, KSString* t) { self->selectItemAtIndex(self->indexOfItemWithTitle(t)); }
int selectedIndex(KSPopUpButton* self, SEL) { return self->_selectedIndex; }
id selectedItem(KSPopUpButton* self, SEL) { return self->_menu->itemAtIndex(self->_selectedIndex); }
id titleOfSelected(KSPopUpButton* self, SEL) {
  KSMenuItem* item = self->selectedItem();
  return item ? item->title() : ks::str<"">();
}
id title(KSPopUpButton* self, SEL) { return shownTitle(self); }

void setTitle(KSPopUpButton* self, SEL _cmd, KSString* t) {
  checkTitle(_cmd, t);
  if (self->_pullsDown) {
    if (KSMenuItem* first = self->_menu->itemAtIndex(0)) first->setTitle(t);
    else self->addItemWithTitle(t);
    show(self);
    return;
  }
  int i = self->_menu->indexOfItemWithTitle(t);
  if (i < 0) {
    self->addItemWithTitle(t);
    i = self->_menu->numberOfItems() - 1;
  }
  self->selectItemAtIndex(i);
}

void drawRect(KSPopUpButton* self, SEL _cmd, KSRect r) {
  ks::sendSuper<void>(&KSPopUpButton::_obrt_class, self, _cmd, r);
  // The mark of a pop-up: a small triangle pointing down at the right.
  KSRect b = self->bounds();
  float x = b.origin.x + b.size.width - 14, y = b.origin.y + b.size.height / 2 - 2;
  KSColor::class_()->blackColor()->set();
  PSnewpath();
  PSmoveto(x, y);
  PSlineto(x + 8, y);
  PSlineto(x + 4, y + 5);
  PSclosepath();
  PSfill();
}

// Shows the list below the button and answers the index chosen, or -1.
int runList(KSPopUpButton* self) {
  KSWindow* home = self->window();
  int first = self->_pullsDown ? 1 : 0, n = self->_menu->numberOfItems();
  if (!home || n <= first) return -1;
  KSRect below = self->convertRect_toView(self->bounds(), nil);
  KSRect frame = home->frame();
  float height = (n - first) * kItemHeight;
  KSRect listFrame = KSMakeRect(frame.origin.x + below.origin.x, frame.origin.y + below.origin.y - height,
                                below.size.width, height);
  KSWindow* list = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      listFrame, KSBorderlessWindowMask, KSBackingStoreBuffered, NO);
  list->setTitle(self->_menu->title());
  list->setLevel(KSFloatingWindowLevel);
  for (int i = first; i < n; i++) {
    KSButton* b = ks::as<KSButton>(KSButton::class_()->alloc()->initWithFrame(
        KSMakeRect(0, height - (i - first + 1) * kItemHeight, below.size.width, kItemHeight)));
    b->setButtonType(KSMomentaryLightButton);
    b->setBordered(NO);
    b->setAlignment(KSLeftTextAlignment);
    b->setTitle(self->_menu->itemAtIndex(i)->title());
    b->setEnabled(self->_menu->itemAtIndex(i)->isEnabled());
    b->setTag(i);
    list->contentView()->addSubview(b);
    KSRelease(b);
  }
  list->orderFront(nil);
  int chosen = -1;
  for (;;) {
    KSEvent* e = home->nextEventMatchingMask(KSLeftMouseDownMask | KSLeftMouseUpMask | KSKeyDownMask);
    if (e->type() == KSKeyDown) {
      if (e->characters() && e->characters()->isEqualToString(ks::str<"\x1b">())) break;
      continue;
    }
    bool inList = e->windowNumber() == list->windowNumber();
    if (e->type() == KSLeftMouseUp) continue;  // the release of the press that opened the list, or a stray one
    if (inList) {
      KSButton* hit = ks::asIfInstance<KSButton>(list->contentView()->hitTest(e->locationInWindow()));
      if (hit && hit->isEnabled()) chosen = hit->tag();
      // The choice's release belongs to the list too.
      home->nextEventMatchingMask(KSLeftMouseUpMask);
    }
    break;
  }
  list->orderOut(nil);
  KSRelease(list);
  return chosen;
}

void mouseDown(KSPopUpButton* self, SEL, KSEvent*) {
  if (!self->isEnabled()) return;
  self->retain()->autorelease();
  int chosen = runList(self);
  if (chosen < 0) return;
  self->selectItemAtIndex(chosen);
  KSMenuItem* item = self->_menu->itemAtIndex(chosen);
  if (item && item->action())
    self->sendAction_to(item->action(), item->target());
  else
    self->sendAction_to(self->action(), self->target());
}

}  // namespace

KS_CLASS_DEFINITION(KSPopUpButton, KSButton);
KS_REGISTER_CLASS(KSPopUpButton, {
                                     ks::method<initWithFrame>("initWithFrame:"),
                                     ks::method<dealloc>("dealloc"),
                                     ks::method<menu>("menu"),
                                     ks::method<pullsDown>("pullsDown"),
                                     ks::method<setPullsDown>("setPullsDown:"),
                                     ks::method<addWithTitle>("addItemWithTitle:"),
                                     ks::method<addWithTitles>("addItemsWithTitles:"),
                                     ks::method<insertWithTitle>("insertItemWithTitle:atIndex:"),
                                     ks::method<removeWithTitle>("removeItemWithTitle:"),
                                     ks::method<removeAt>("removeItemAtIndex:"),
                                     ks::method<removeAll>("removeAllItems"),
                                     ks::method<numberOfItems>("numberOfItems"),
                                     ks::method<itemArray>("itemArray"),
                                     ks::method<itemTitles>("itemTitles"),
                                     ks::method<itemAt>("itemAtIndex:"),
                                     ks::method<itemWithTitle>("itemWithTitle:"),
                                     ks::method<lastItem>("lastItem"),
                                     ks::method<indexWithTitle>("indexOfItemWithTitle:"),
                                     ks::method<indexWithTag>("indexOfItemWithTag:"),
                                     ks::method<selectAt>("selectItemAtIndex:"),
                                     ks::method<selectWithTitle>("selectItemWithTitle:"),
                                     ks::method<selectedIndex>("indexOfSelectedItem"),
                                     ks::method<selectedItem>("selectedItem"),
                                     ks::method<titleOfSelected>("titleOfSelectedItem"),
                                     ks::method<title>("title"),
                                     ks::method<setTitle>("setTitle:"),
                                     ks::method<drawRect>("drawRect:"),
                                     ks::method<mouseDown>("mouseDown:"),
                                 });
