// The methods of KSComboBoxCell and KSComboBox. The cell keeps the items
// (retained) or the data source (not retained) and the selected index;
// the box answers every list operation from one or the other and adds
// completion to the editing of KSControl+Editing.cpp.
#include "platform/glasswork/KSComboBox.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSText.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(KSComboBoxSelectionDidChangeNotification);
}

namespace {

bool answers(id o, SEL s) { return o && ks::rootFace(o)->respondsToSelector(s); }

// ---- KSComboBoxCell: storage.

id cellInit(KSComboBoxCell* self, SEL _cmd, KSString* text) {
  self = ks::sendSuper<KSComboBoxCell*>(&KSComboBoxCell::_obrt_class, self, _cmd, text);
  if (!self) return nil;
  self->_items = KSMutableArray::class_()->alloc()->init();
  self->_selectedIndex = -1;
  return self;
}
void cellDealloc(KSComboBoxCell* self, SEL _cmd) {
  KSRelease(self->_items);
  ks::sendSuper<void>(&KSComboBoxCell::_obrt_class, self, _cmd);
}
id cellCopy(KSComboBoxCell* self, SEL _cmd, KSZone* zone) {
  KSComboBoxCell* copy = ks::as<KSComboBoxCell>(ks::sendSuper<id>(&KSComboBoxCell::_obrt_class, self, _cmd, zone));
  copy->_items = ks::as<KSMutableArray>(self->_items->mutableCopy());
  return copy;
}

// ---- KSComboBox.

Class cellClass(Class, SEL) { return KSComboBoxCell::class_(); }

KSComboBoxCell* store(KSComboBox* self, SEL cmd) {
  KSComboBoxCell* c = ks::asIfInstance<KSComboBoxCell>(self->cell());
  if (!c) ks::raise(KSInternalInconsistencyException, "%s: the combo box's cell is no combo box cell", sel_getName(cmd));
  return c;
}

// The items' own operations are for a box without a data source.
KSComboBoxCell* items(KSComboBox* self, SEL cmd) {
  KSComboBoxCell* c = store(self, cmd);
  if (c->_usesDataSource)
    ks::raise(KSInternalInconsistencyException, "%s: the combo box uses a data source", sel_getName(cmd));
  return c;
}

BOOL usesDataSource(KSComboBox* self, SEL _cmd) { return store(self, _cmd)->_usesDataSource; }
void setUsesDataSource(KSComboBox* self, SEL _cmd, BOOL f) {
  store(self, _cmd)->_usesDataSource = f ? YES : NO;
  store(self, _cmd)->_selectedIndex = -1;
}
id dataSource(KSComboBox* self, SEL _cmd) { return store(self, _cmd)->_dataSource; }
void setDataSource(KSComboBox* self, SEL _cmd, id s) { store(self, _cmd)->_dataSource = s; }
BOOL completes(KSComboBox* self, SEL _cmd) { return store(self, _cmd)->_completes; }
void setCompletes(KSComboBox* self, SEL _cmd, BOOL f) { store(self, _cmd)->_completes = f ? YES : NO; }

void insertValue(KSComboBox* self, SEL _cmd, id v, int index) {
  KSComboBoxCell* c = items(self, _cmd);
  if (!v) ks::raise(KSInvalidArgumentException, "%s: nil value", sel_getName(_cmd));
  int n = static_cast<int>(c->_items->count());
  if (index < 0 || index > n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, n);
  c->_items->insertObject_atIndex(v, static_cast<uint32_t>(index));
  if (c->_selectedIndex >= index) c->_selectedIndex++;
}
void addValue(KSComboBox* self, SEL _cmd, id v) {
  self->insertItemWithObjectValue_atIndex(v, static_cast<int>(items(self, _cmd)->_items->count()));
}
void addValues(KSComboBox* self, SEL _cmd, KSArray* vs) {
  if (!vs) ks::raise(KSInvalidArgumentException, "%s: nil values", sel_getName(_cmd));
  for (uint32_t i = 0, n = vs->count(); i < n; i++) self->addItemWithObjectValue(vs->objectAtIndex(i));
}
void removeAt(KSComboBox* self, SEL _cmd, int index) {
  KSComboBoxCell* c = items(self, _cmd);
  int n = static_cast<int>(c->_items->count());
  if (index < 0 || index >= n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, n);
  c->_items->removeObjectAtIndex(static_cast<uint32_t>(index));
  if (c->_selectedIndex == index) c->_selectedIndex = -1;
  else if (c->_selectedIndex > index) c->_selectedIndex--;
}
void removeAll(KSComboBox* self, SEL _cmd) {
  KSComboBoxCell* c = items(self, _cmd);
  while (c->_items->count()) c->_items->removeObjectAtIndex(c->_items->count() - 1);
  c->_selectedIndex = -1;
}
id objectValues(KSComboBox* self, SEL _cmd) { return items(self, _cmd)->_items; }

int numberOfItems(KSComboBox* self, SEL _cmd) {
  KSComboBoxCell* c = store(self, _cmd);
  if (!c->_usesDataSource) return static_cast<int>(c->_items->count());
  SEL ask = ks::sel<"numberOfItemsInComboBox:">();
  return answers(c->_dataSource, ask) ? ks::send<int>(c->_dataSource, ask, self) : 0;
}

id valueAt(KSComboBox* self, SEL _cmd, int index) {
  KSComboBoxCell* c = store(self, _cmd);
  int n = self->numberOfItems();
  if (index < 0 || index >= n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, n);
  if (!c->_usesDataSource) return c->_items->objectAtIndex(static_cast<uint32_t>(index));
  SEL ask = ks::sel<"comboBox:objectValueForItemAtIndex:">();
  return answers(c->_dataSource, ask) ? ks::send<id>(c->_dataSource, ask, self, index) : nil;
}

KSString* textOf(id v) {
  if (!v) return ks::str<"">();
  if (KSString* s = ks::asIfInstance<KSString>(v)) return s;
  return ks::rootFace(v)->description();
}

int indexOfValue(KSComboBox* self, SEL _cmd, id v) {
  KSComboBoxCell* c = store(self, _cmd);
  if (!v) return -1;
  if (c->_usesDataSource) {
    SEL ask = ks::sel<"comboBox:indexOfItemWithStringValue:">();
    if (answers(c->_dataSource, ask)) {
      uint32_t i = ks::send<uint32_t>(c->_dataSource, ask, self, textOf(v));
      return i == KSNotFound || static_cast<int>(i) >= self->numberOfItems() ? -1 : static_cast<int>(i);
    }
  }
  for (int i = 0, n = self->numberOfItems(); i < n; i++)
    if (ks::rootFace(self->itemObjectValueAtIndex(i))->isEqual(v)) return i;
  return -1;
}

void selectAt(KSComboBox* self, SEL _cmd, int index) {
  KSComboBoxCell* c = store(self, _cmd);
  int n = self->numberOfItems();
  if (index < -1 || index >= n) ks::raise(KSRangeException, "%s: index %d of %d items", sel_getName(_cmd), index, n);
  if (index == c->_selectedIndex) return;
  if (index >= 0) self->setObjectValue(self->itemObjectValueAtIndex(index));
  c->_selectedIndex = index;
  KSNotification* note = KSNotification::class_()->notificationWithName_object(KSComboBoxSelectionDidChangeNotification, self);
  KSNotificationCenter::class_()->defaultCenter()->postNotification(note);
  SEL told = ks::sel<"comboBoxSelectionDidChange:">();
  if (answers(self->_delegate, told)) ks::send<void>(self->_delegate, told, note);
}
void deselectAt(KSComboBox* self, SEL _cmd, int index) {
  if (store(self, _cmd)->_selectedIndex == index) self->selectItemAtIndex(-1);
}
int selectedIndex(KSComboBox* self, SEL _cmd) { return store(self, _cmd)->_selectedIndex; }
id selectedValue(KSComboBox* self, SEL _cmd) {
  int i = store(self, _cmd)->_selectedIndex;
  return i >= 0 && i < self->numberOfItems() ? self->itemObjectValueAtIndex(i) : nil;
}

KSString* completedString(KSComboBox* self, SEL _cmd, KSString* text) {
  KSComboBoxCell* c = store(self, _cmd);
  if (!text || !text->length()) return nil;
  SEL ask = ks::sel<"comboBox:completedString:">();
  if (c->_usesDataSource && answers(c->_dataSource, ask)) return ks::send<KSString*>(c->_dataSource, ask, self, text);
  for (int i = 0, n = self->numberOfItems(); i < n; i++) {
    KSString* s = textOf(self->itemObjectValueAtIndex(i));
    if (s->hasPrefix(text)) return s;
  }
  return nil;
}

void noteChanged(KSComboBox* self, SEL _cmd) {
  KSComboBoxCell* c = store(self, _cmd);
  if (c->_selectedIndex >= self->numberOfItems()) c->_selectedIndex = -1;
  self->setNeedsDisplay(YES);
}

// Typing at the end of the text is completed (deleting is not); the
// added part is selected, so the next key replaces it.
void textDidChange(KSComboBox* self, SEL _cmd, KSNotification* n) {
  ks::sendSuper<void>(&KSComboBox::_obrt_class, self, _cmd, n);
  KSText* editor = self->_editor;
  KSComboBoxCell* c = ks::asIfInstance<KSComboBoxCell>(self->cell());
  if (!editor || !c || !c->_completes || self->_completing || !editor->_insertedLength) return;
  KSString* typed = editor->string();
  uint32_t length = typed->length();
  KSRange caret = editor->selectedRange();
  if (caret.length || caret.location != length) return;
  KSString* full = self->completedString(typed);
  if (!full || full->length() <= length || !full->hasPrefix(typed)) return;
  self->_completing = YES;
  editor->insertText(full->substringFromIndex(length));
  self->_completing = NO;
  editor->setSelectedRange(KSMakeRange(length, full->length() - length));
}

}  // namespace

KS_CLASS_DEFINITION(KSComboBoxCell, KSTextFieldCell);
KS_REGISTER_CLASS(KSComboBoxCell, {
                                      ks::method<cellInit>("initTextCell:"),
                                      ks::method<cellDealloc>("dealloc"),
                                      ks::method<cellCopy>("copyWithZone:"),
                                  });

KS_CLASS_DEFINITION(KSComboBox, KSTextField);
KS_REGISTER_CLASS(KSComboBox,
                  {
                      ks::method<usesDataSource>("usesDataSource"),
                      ks::method<setUsesDataSource>("setUsesDataSource:"),
                      ks::method<dataSource>("dataSource"),
                      ks::method<setDataSource>("setDataSource:"),
                      ks::method<completes>("completes"),
                      ks::method<setCompletes>("setCompletes:"),
                      ks::method<addValue>("addItemWithObjectValue:"),
                      ks::method<addValues>("addItemsWithObjectValues:"),
                      ks::method<insertValue>("insertItemWithObjectValue:atIndex:"),
                      ks::method<removeAt>("removeItemAtIndex:"),
                      ks::method<removeAll>("removeAllItems"),
                      ks::method<objectValues>("objectValues"),
                      ks::method<numberOfItems>("numberOfItems"),
                      ks::method<valueAt>("itemObjectValueAtIndex:"),
                      ks::method<indexOfValue>("indexOfItemWithObjectValue:"),
                      ks::method<selectAt>("selectItemAtIndex:"),
                      ks::method<deselectAt>("deselectItemAtIndex:"),
                      ks::method<selectedIndex>("indexOfSelectedItem"),
                      ks::method<selectedValue>("objectValueOfSelectedItem"),
                      ks::method<completedString>("completedString:"),
                      ks::method<noteChanged>("noteNumberOfItemsChanged"),
                      ks::method<noteChanged>("reloadData"),
                      ks::method<textDidChange>("textDidChange:"),
                  },
                  {
                      ks::method<cellClass>("cellClass"),
                  });
