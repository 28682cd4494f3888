// The methods of KSTabViewItem and KSTabView. The tab view retains its
// items and each item its view; only the selected item's view is a
// subview, sized to the content rectangle whenever it is shown or the
// tab view is resized.
#include "platform/glasswork/KSTabView.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"

namespace {

constexpr float kTabHeight = 24;

bool answers(id o, SEL s) { return o && ks::rootFace(o)->respondsToSelector(s); }

// ---- KSTabViewItem.

id itemInit(KSTabViewItem* self, SEL, id identifier) {
  self = ks::sendSuper<KSTabViewItem*>(&KSTabViewItem::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_identifier = KSRetain(identifier);
  self->_label = ks::str<"">()->retain();
  return self;
}
id itemPlainInit(KSTabViewItem* self, SEL) { return self->initWithIdentifier(nil); }
void itemDealloc(KSTabViewItem* self, SEL _cmd) {
  KSRelease(self->_identifier);
  KSRelease(self->_label);
  KSRelease(self->_view);
  ks::sendSuper<void>(&KSTabViewItem::_obrt_class, self, _cmd);
}
id identifier(KSTabViewItem* self, SEL) { return self->_identifier; }
id label(KSTabViewItem* self, SEL) { return self->_label; }
void setLabel(KSTabViewItem* self, SEL _cmd, KSString* l) {
  if (!l) ks::raise(KSInvalidArgumentException, "%s: nil label", sel_getName(_cmd));
  KSString* c = ks::as<KSString>(l->copy());
  KSRelease(self->_label);
  self->_label = c;
  if (self->_tabView) self->_tabView->setNeedsDisplay(YES);
}
id itemView(KSTabViewItem* self, SEL) { return self->_view; }
void setItemView(KSTabViewItem* self, SEL, KSView* v) {
  KSTabView* tabs = self->_tabView;
  bool shown = tabs && tabs->_selected == self;
  if (shown && self->_view) self->_view->removeFromSuperview();
  KSRetain(v);
  KSRelease(self->_view);
  self->_view = v;
  if (shown && v) {
    v->setFrame(tabs->contentRect());
    tabs->addSubview(v);
  }
}
id itemTabView(KSTabViewItem* self, SEL) { return self->_tabView; }

// ---- KSTabView.

int countOf(KSTabView* self) { return static_cast<int>(self->_items->count()); }
KSTabViewItem* at(KSTabView* self, int i) { return ks::as<KSTabViewItem>(self->_items->objectAtIndex(static_cast<uint32_t>(i))); }

id initWithFrame(KSTabView* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSTabView*>(&KSTabView::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_items = KSMutableArray::class_()->alloc()->init();
  return self;
}
void dealloc(KSTabView* self, SEL _cmd) {
  for (int i = 0, n = countOf(self); i < n; i++) at(self, i)->_tabView = nil;
  KSRelease(self->_items);
  ks::sendSuper<void>(&KSTabView::_obrt_class, self, _cmd);
}
BOOL yes(KSTabView*, SEL) { return YES; }

KSRect contentRect(KSTabView* self, SEL) {
  KSRect b = self->bounds();
  float h = b.size.height > kTabHeight ? b.size.height - kTabHeight : 0;
  return KSMakeRect(b.origin.x, b.origin.y + kTabHeight, b.size.width, h);
}

KSDictionary* labelAttributes() {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(KSFont::class_()->systemFontOfSize(0), ks::str<"KSFont">());
}

KSRect tabRect(KSTabView* self, SEL, int index) {
  float x = 0;
  KSDictionary* attributes = labelAttributes();
  for (int i = 0, n = countOf(self); i < n; i++) {
    float w = gw::sizeOfString(at(self, i)->_label, attributes).width + 20;
    if (i == index) return KSMakeRect(x, 0, w, kTabHeight);
    x += w;
  }
  return KSMakeRect(0, 0, 0, 0);
}

void show(KSTabView* self, KSTabViewItem* item) {
  if (self->_selected && self->_selected->_view) self->_selected->_view->removeFromSuperview();
  self->_selected = item;
  if (item && item->_view) {
    item->_view->setFrame(self->contentRect());
    self->addSubview(item->_view);
  }
  self->setNeedsDisplay(YES);
}

void selectItem(KSTabView* self, SEL _cmd, KSTabViewItem* item) {
  if (!item || item->_tabView != self)
    ks::raise(KSInvalidArgumentException, "%s: the item is not this tab view's", sel_getName(_cmd));
  if (item == self->_selected) return;
  id d = self->_delegate;
  SEL should = ks::sel<"tabView:shouldSelectTabViewItem:">();
  if (answers(d, should) && !ks::send<BOOL>(d, should, self, item)) return;
  SEL will = ks::sel<"tabView:willSelectTabViewItem:">();
  if (answers(d, will)) ks::send<void>(d, will, self, item);
  show(self, item);
  SEL did = ks::sel<"tabView:didSelectTabViewItem:">();
  if (answers(d, did)) ks::send<void>(d, did, self, item);
}

void insertItem(KSTabView* self, SEL _cmd, KSTabViewItem* item, int index) {
  if (!item || item->_tabView)
    ks::raise(KSInvalidArgumentException, "%s: a nil item or one of a tab view already", sel_getName(_cmd));
  if (index < 0 || index > countOf(self))
    ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, countOf(self));
  self->_items->insertObject_atIndex(item, static_cast<uint32_t>(index));
  item->_tabView = self;
  if (!self->_selected) show(self, item);
  self->setNeedsDisplay(YES);
}
void addItem(KSTabView* self, SEL, KSTabViewItem* item) { self->insertTabViewItem_atIndex(item, countOf(self)); }
void removeItem(KSTabView* self, SEL, KSTabViewItem* item) {
  int i = self->indexOfTabViewItem(item);
  if (i < 0) return;
  item->retain()->autorelease();
  if (self->_selected == item) show(self, nil);
  self->_items->removeObjectAtIndex(static_cast<uint32_t>(i));
  item->_tabView = nil;
  if (!self->_selected && countOf(self)) show(self, at(self, 0));
}
int count(KSTabView* self, SEL) { return countOf(self); }
id itemAt(KSTabView* self, SEL, int i) { return i >= 0 && i < countOf(self) ? at(self, i) : nil; }
int indexOfItem(KSTabView* self, SEL, KSTabViewItem* item) {
  for (int i = 0, n = countOf(self); i < n; i++)
    if (at(self, i) == item) return i;
  return -1;
}
int indexWithIdentifier(KSTabView* self, SEL, id identifier) {
  for (int i = 0, n = identifier ? countOf(self) : 0; i < n; i++)
    if (at(self, i)->_identifier && ks::rootFace(at(self, i)->_identifier)->isEqual(identifier)) return i;
  return -1;
}
void selectAt(KSTabView* self, SEL _cmd, int i) {
  if (i < 0 || i >= countOf(self)) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), i, countOf(self));
  self->selectTabViewItem(at(self, i));
}
void selectWithIdentifier(KSTabView* self, SEL, id identifier) {
  self->selectTabViewItemAtIndex(self->indexOfTabViewItemWithIdentifier(identifier));
}
id selected(KSTabView* self, SEL) { return self->_selected; }
void selectNext(KSTabView* self, SEL, id) {
  int i = self->indexOfTabViewItem(self->_selected);
  if (i >= 0 && i + 1 < countOf(self)) self->selectTabViewItemAtIndex(i + 1);
}
void selectPrevious(KSTabView* self, SEL, id) {
  int i = self->indexOfTabViewItem(self->_selected);
  if (i > 0) self->selectTabViewItemAtIndex(i - 1);
}
id delegate(KSTabView* self, SEL) { return self->_delegate; }
void setDelegate(KSTabView* self, SEL, id d) { self->_delegate = d; }

void setFrameSize(KSTabView* self, SEL _cmd, KSSize s) {
  ks::sendSuper<void>(&KSTabView::_obrt_class, self, _cmd, s);
  if (self->_selected && self->_selected->_view) self->_selected->_view->setFrame(self->contentRect());
}

void mouseDown(KSTabView* self, SEL, KSEvent* e) {
  KSPoint p = self->convertPoint_fromView(e->locationInWindow(), nil);
  for (int i = 0, n = countOf(self); i < n; i++)
    if (self->mouse_inRect(p, self->tabRectAtIndex(i))) {
      self->selectTabViewItemAtIndex(i);
      return;
    }
}

void drawRect(KSTabView* self, SEL, KSRect) {
  KSDictionary* attributes = labelAttributes();
  for (int i = 0, n = countOf(self); i < n; i++) {
    KSRect t = self->tabRectAtIndex(i);
    (at(self, i) == self->_selected ? KSColor::class_()->controlBackgroundColor() : KSColor::class_()->controlColor())->set();
    KSRectFill(t);
    KSColor::class_()->darkGrayColor()->set();
    KSFrameRect(t);
    gw::drawAligned(at(self, i)->_label, KSInsetRect(t, 10, 0), attributes, 2);
  }
  KSColor::class_()->darkGrayColor()->set();
  KSFrameRect(self->contentRect());
}

}  // namespace

KS_CLASS_DEFINITION(KSTabViewItem, KSObject);
KS_REGISTER_CLASS(KSTabViewItem, {
                                     ks::method<itemInit>("initWithIdentifier:"),
                                     ks::method<itemPlainInit>("init"),
                                     ks::method<itemDealloc>("dealloc"),
                                     ks::method<identifier>("identifier"),
                                     ks::method<label>("label"),
                                     ks::method<setLabel>("setLabel:"),
                                     ks::method<itemView>("view"),
                                     ks::method<setItemView>("setView:"),
                                     ks::method<itemTabView>("tabView"),
                                 });

KS_CLASS_DEFINITION(KSTabView, KSView);
KS_REGISTER_CLASS(KSTabView, {
                                 ks::method<initWithFrame>("initWithFrame:"),
                                 ks::method<dealloc>("dealloc"),
                                 ks::method<yes>("isFlipped"),
                                 ks::method<contentRect>("contentRect"),
                                 ks::method<tabRect>("tabRectAtIndex:"),
                                 ks::method<addItem>("addTabViewItem:"),
                                 ks::method<insertItem>("insertTabViewItem:atIndex:"),
                                 ks::method<removeItem>("removeTabViewItem:"),
                                 ks::method<count>("numberOfTabViewItems"),
                                 ks::method<itemAt>("tabViewItemAtIndex:"),
                                 ks::method<indexOfItem>("indexOfTabViewItem:"),
                                 ks::method<indexWithIdentifier>("indexOfTabViewItemWithIdentifier:"),
                                 ks::method<selectItem>("selectTabViewItem:"),
                                 ks::method<selectAt>("selectTabViewItemAtIndex:"),
                                 ks::method<selectWithIdentifier>("selectTabViewItemWithIdentifier:"),
                                 ks::method<selected>("selectedTabViewItem"),
                                 ks::method<selectNext>("selectNextTabViewItem:"),
                                 ks::method<selectPrevious>("selectPreviousTabViewItem:"),
                                 ks::method<delegate>("delegate"),
                                 ks::method<setDelegate>("setDelegate:"),
                                 ks::method<setFrameSize>("setFrameSize:"),
                                 ks::method<mouseDown>("mouseDown:"),
                                 ks::method<drawRect>("drawRect:"),
                             });
