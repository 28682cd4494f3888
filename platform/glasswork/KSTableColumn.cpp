// The methods of KSTableColumn. Every change of width tells the table
// (tile), so its frame and header always add up the columns.
#include "platform/glasswork/KSTableColumn.h"

#include <cmath>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextFieldCell.h"

namespace {

void retile(KSTableColumn* self) {
  if (self->_tableView) self->_tableView->tile();
}

id initWithIdentifier(KSTableColumn* self, SEL, id identifier) {
  self = ks::sendSuper<KSTableColumn*>(&KSTableColumn::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_identifier = KSRetain(identifier);
  self->_width = 100;
  self->_minWidth = 10;
  self->_maxWidth = 100000;
  self->_headerCell = KSCell::class_()->alloc()->initTextCell(ks::str<"">());
  KSTextFieldCell* data = ks::as<KSTextFieldCell>(KSTextFieldCell::class_()->alloc()->initTextCell(ks::str<"">()));
  data->setEditable(YES);
  self->_dataCell = data;
  self->_editable = YES;
  self->_resizable = YES;
  return self;
}

id init(KSTableColumn* self, SEL) { return self->initWithIdentifier(nil); }

void dealloc(KSTableColumn* self, SEL _cmd) {
  KSRelease(self->_identifier);
  KSRelease(self->_headerCell);
  KSRelease(self->_dataCell);
  ks::sendSuper<void>(&KSTableColumn::_obrt_class, self, _cmd);
}

id identifier(KSTableColumn* self, SEL) { return self->_identifier; }
void setIdentifier(KSTableColumn* self, SEL, id identifier) {
  KSRetain(identifier);
  KSRelease(self->_identifier);
  self->_identifier = identifier;
}
id tableView(KSTableColumn* self, SEL) { return self->_tableView; }
void setTableView(KSTableColumn* self, SEL, KSTableView* t) { self->_tableView = t; }

float width(KSTableColumn* self, SEL) { return self->_width; }
void setWidth(KSTableColumn* self, SEL, float w) {
  if (std::isnan(w)) w = self->_minWidth;
  w = w < self->_minWidth ? self->_minWidth : w > self->_maxWidth ? self->_maxWidth : w;
  if (w == self->_width) return;
  self->_width = w;
  retile(self);
}

void checkLimit(SEL cmd, float w) {
  if (!(w >= 0)) ks::raise(KSInvalidArgumentException, "%s: width %g is not a size", sel_getName(cmd), static_cast<double>(w));
}
float minWidth(KSTableColumn* self, SEL) { return self->_minWidth; }
void setMinWidth(KSTableColumn* self, SEL _cmd, float w) {
  checkLimit(_cmd, w);
  if (w > self->_maxWidth)
    ks::raise(KSInvalidArgumentException, "%s: %g is above the maximum %g", sel_getName(_cmd), static_cast<double>(w),
              static_cast<double>(self->_maxWidth));
  self->_minWidth = w;
  if (self->_width < w) self->setWidth(w);
}
float maxWidth(KSTableColumn* self, SEL) { return self->_maxWidth; }
void setMaxWidth(KSTableColumn* self, SEL _cmd, float w) {
  checkLimit(_cmd, w);
  if (w < self->_minWidth)
    ks::raise(KSInvalidArgumentException, "%s: %g is below the minimum %g", sel_getName(_cmd), static_cast<double>(w),
              static_cast<double>(self->_minWidth));
  self->_maxWidth = w;
  if (self->_width > w) self->setWidth(w);
}

void sizeToFit(KSTableColumn* self, SEL) { self->setWidth(std::ceil(self->_headerCell->cellSize().width)); }

void assignCell(KSCell** slot, KSCell* cell, SEL cmd) {
  if (!cell) ks::raise(KSInvalidArgumentException, "%s: nil cell", sel_getName(cmd));
  KSRetain(cell);
  KSRelease(*slot);
  *slot = cell;
}
id headerCell(KSTableColumn* self, SEL) { return self->_headerCell; }
void setHeaderCell(KSTableColumn* self, SEL _cmd, KSCell* cell) {
  assignCell(&self->_headerCell, cell, _cmd);
  if (self->_tableView) self->_tableView->setNeedsDisplay(YES);
}
id dataCell(KSTableColumn* self, SEL) { return self->_dataCell; }
void setDataCell(KSTableColumn* self, SEL _cmd, KSCell* cell) {
  assignCell(&self->_dataCell, cell, _cmd);
  if (self->_tableView) self->_tableView->setNeedsDisplay(YES);
}
BOOL isEditable(KSTableColumn* self, SEL) { return self->_editable; }
void setEditable(KSTableColumn* self, SEL, BOOL flag) { self->_editable = flag ? YES : NO; }
BOOL isResizable(KSTableColumn* self, SEL) { return self->_resizable; }
void setResizable(KSTableColumn* self, SEL, BOOL flag) { self->_resizable = flag ? YES : NO; }

}  // namespace

KS_CLASS_DEFINITION(KSTableColumn, KSObject);
KS_REGISTER_CLASS(KSTableColumn, {
                                     ks::method<initWithIdentifier>("initWithIdentifier:"),
                                     ks::method<init>("init"),
                                     ks::method<dealloc>("dealloc"),
                                     ks::method<identifier>("identifier"),
                                     ks::method<setIdentifier>("setIdentifier:"),
                                     ks::method<tableView>("tableView"),
                                     ks::method<setTableView>("setTableView:"),
                                     ks::method<width>("width"),
                                     ks::method<setWidth>("setWidth:"),
                                     ks::method<minWidth>("minWidth"),
                                     ks::method<setMinWidth>("setMinWidth:"),
                                     ks::method<maxWidth>("maxWidth"),
                                     ks::method<setMaxWidth>("setMaxWidth:"),
                                     ks::method<sizeToFit>("sizeToFit"),
                                     ks::method<headerCell>("headerCell"),
                                     ks::method<setHeaderCell>("setHeaderCell:"),
                                     ks::method<dataCell>("dataCell"),
                                     ks::method<setDataCell>("setDataCell:"),
                                     ks::method<isEditable>("isEditable"),
                                     ks::method<setEditable>("setEditable:"),
                                     ks::method<isResizable>("isResizable"),
                                     ks::method<setResizable>("setResizable:"),
                                 });
