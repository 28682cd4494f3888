// The methods of KSFormCell and KSForm. A form cell's frame is its title
// (right aligned unless set, 4 points before the text part) and its text
// part, bezeled on a white background; titleRectForBounds: answers the
// text part's inside, where the value is drawn and the editor goes.
#include "platform/glasswork/KSForm.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"

namespace {

constexpr float kGap = 4;

// ---- KSFormCell.

id formCellInit(KSFormCell* self, SEL _cmd, KSString* title) {
  self = ks::sendSuper<KSFormCell*>(&KSFormCell::_obrt_class, self, _cmd, ks::str<"">());
  if (!self) return nil;
  self->_formTitle = ks::as<KSString>((title ? title : ks::str<"Field:">())->copy());
  self->_titleAlignment = KSRightTextAlignment;
  self->setEditable(YES);
  self->setBezeled(YES);
  return self;
}

void formCellDealloc(KSFormCell* self, SEL _cmd) {
  KSRelease(self->_formTitle);
  ks::sendSuper<void>(&KSFormCell::_obrt_class, self, _cmd);
}

id formCellCopy(KSFormCell* self, SEL _cmd, KSZone* zone) {
  KSFormCell* copy = ks::as<KSFormCell>(ks::sendSuper<id>(&KSFormCell::_obrt_class, self, _cmd, zone));
  KSRetain(copy->_formTitle);
  return copy;
}

KSString* formTitle(KSFormCell* self, SEL) { return self->_formTitle; }
void setFormTitle(KSFormCell* self, SEL _cmd, KSString* t) {
  if (!t) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  KSString* copy = ks::as<KSString>(t->copy());
  KSRelease(self->_formTitle);
  self->_formTitle = copy;
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

float ownTitleWidth(KSFormCell* self) {
  return gw::sizeOfString(self->_formTitle, gw::textAttributesOf(self, nil)).width;
}
float titleWidth(KSFormCell* self, SEL) { return self->_titleWidth > 0 ? self->_titleWidth : ownTitleWidth(self); }
void setTitleWidth(KSFormCell* self, SEL, float w) { self->_titleWidth = w > 0 ? w : 0; }
int titleAlignment(KSFormCell* self, SEL) { return self->_titleAlignment; }
void setTitleAlignment(KSFormCell* self, SEL _cmd, int a) {
  if (a < KSLeftTextAlignment || a > KSCenterTextAlignment)
    ks::raise(KSInvalidArgumentException, "%s: no alignment %d", sel_getName(_cmd), a);
  self->_titleAlignment = a;
}

KSRect entryRect(KSFormCell* self, KSRect frame) {
  float skip = self->titleWidth() + kGap;
  if (skip > frame.size.width) skip = frame.size.width;
  return KSMakeRect(frame.origin.x + skip, frame.origin.y, frame.size.width - skip, frame.size.height);
}

// The text part inside its bezel, 2 points in across.
KSRect textRect(KSFormCell* self, SEL, KSRect frame) { return KSInsetRect(KSInsetRect(entryRect(self, frame), 2, 2), 2, 0); }

void formCellDraw(KSFormCell* self, SEL, KSRect frame, KSView* view) {
  float w = self->titleWidth();
  KSRect label = KSMakeRect(frame.origin.x, frame.origin.y, w, frame.size.height);
  KSColor* ink = self->_enabled ? KSColor::class_()->controlTextColor() : KSColor::class_()->grayColor();
  gw::drawAligned(self->_formTitle, label, gw::textAttributesOf(self, ink), self->_titleAlignment);
  KSRect entry = entryRect(self, frame);
  KSColor::class_()->textBackgroundColor()->set();
  KSRectFill(KSInsetRect(entry, 2, 2));
  KSColor::class_()->darkGrayColor()->set();
  KSFrameRect(entry);
  KSColor::class_()->lightGrayColor()->set();
  KSFrameRect(KSInsetRect(entry, 1, 1));
  self->drawInteriorWithFrame_inView(frame, view);
}

// The text part shows the value, not the title.
void formCellInterior(KSFormCell* self, SEL, KSRect frame, KSView*) {
  KSColor* ink = self->_enabled ? KSColor::class_()->controlTextColor() : KSColor::class_()->grayColor();
  gw::drawAligned(self->stringValue(), self->titleRectForBounds(frame), gw::textAttributesOf(self, ink),
                  self->_alignment);
}

// ---- KSForm.

Class formCellClass(Class, SEL) { return KSFormCell::class_(); }

id formInit(KSForm* self, SEL, KSRect frame) {
  self = ks::as<KSForm>(
      self->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(frame, KSTrackModeMatrix, nil, 0, 1));
  if (!self) return nil;
  self->setCellSize(KSMakeSize(frame.size.width, 21));
  self->setIntercellSpacing(KSMakeSize(0, 4));
  return self;
}

// Every title as wide as the widest.
void alignTitles(KSForm* self) {
  float widest = 0;
  int n = self->numberOfRows();
  for (int i = 0; i < n; i++) {
    KSFormCell* c = ks::as<KSFormCell>(self->cellAtRow_column(i, 0));
    c->setTitleWidth(0);
    float w = c->titleWidth();
    if (w > widest) widest = w;
  }
  for (int i = 0; i < n; i++) ks::as<KSFormCell>(self->cellAtRow_column(i, 0))->setTitleWidth(widest);
  self->setNeedsDisplay(YES);
}

id insertEntry(KSForm* self, SEL _cmd, KSString* title, int index) {
  if (!title) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  self->insertRow(index);
  KSFormCell* cell = ks::as<KSFormCell>(self->cellAtRow_column(index, 0));
  cell->setTitle(title);
  alignTitles(self);
  return cell;
}
id addEntry(KSForm* self, SEL, KSString* title) { return self->insertEntry_atIndex(title, self->numberOfRows()); }
void removeEntry(KSForm* self, SEL, int index) {
  self->removeRow(index);
  alignTitles(self);
}
id cellAtIndex(KSForm* self, SEL, int index) { return self->cellAtRow_column(index, 0); }
int indexOfSelectedItem(KSForm* self, SEL) { return self->selectedRow(); }
int indexOfCellWithTag(KSForm* self, SEL, int tag) {
  int row = -1, column;
  KSCell* c = self->cellWithTag(tag);
  return c && self->getRow_column_ofCell(&row, &column, c) ? row : -1;
}
void setFormTitleAlignment(KSForm* self, SEL, int a) {
  for (int i = 0, n = self->numberOfRows(); i < n; i++)
    ks::as<KSFormCell>(self->cellAtRow_column(i, 0))->setTitleAlignment(a);
  self->setNeedsDisplay(YES);
}
void setEntryWidth(KSForm* self, SEL, float w) { self->setCellSize(KSMakeSize(w, self->cellSize().height)); }
void setInterlineSpacing(KSForm* self, SEL, float s) { self->setIntercellSpacing(KSMakeSize(0, s)); }
void selectTextAtIndex(KSForm* self, SEL, int index) { self->selectTextAtRow_column(index, 0); }

}  // namespace

KS_CLASS_DEFINITION(KSFormCell, KSActionCell);
KS_REGISTER_CLASS(KSFormCell, {
                                  ks::method<formCellInit>("initTextCell:"),
                                  ks::method<formCellDealloc>("dealloc"),
                                  ks::method<formCellCopy>("copyWithZone:"),
                                  ks::method<formTitle>("title"),
                                  ks::method<setFormTitle>("setTitle:"),
                                  ks::method<titleWidth>("titleWidth"),
                                  ks::method<setTitleWidth>("setTitleWidth:"),
                                  ks::method<titleAlignment>("titleAlignment"),
                                  ks::method<setTitleAlignment>("setTitleAlignment:"),
                                  ks::method<textRect>("titleRectForBounds:"),
                                  ks::method<formCellDraw>("drawWithFrame:inView:"),
                                  ks::method<formCellInterior>("drawInteriorWithFrame:inView:"),
                              });

KS_CLASS_DEFINITION(KSForm, KSMatrix);
KS_REGISTER_CLASS(KSForm,
                  {
                      ks::method<formInit>("initWithFrame:"),
                      ks::method<addEntry>("addEntry:"),
                      ks::method<insertEntry>("insertEntry:atIndex:"),
                      ks::method<removeEntry>("removeEntryAtIndex:"),
                      ks::method<cellAtIndex>("cellAtIndex:"),
                      ks::method<indexOfSelectedItem>("indexOfSelectedItem"),
                      ks::method<indexOfCellWithTag>("indexOfCellWithTag:"),
                      ks::method<setFormTitleAlignment>("setTitleAlignment:"),
                      ks::method<setEntryWidth>("setEntryWidth:"),
                      ks::method<setInterlineSpacing>("setInterlineSpacing:"),
                      ks::method<selectTextAtIndex>("selectTextAtIndex:"),
                  },
                  {
                      ks::method<formCellClass>("cellClass"),
                  });
