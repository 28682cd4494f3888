// KSTableColumn, one column of a table view: an identifier (any object,
// retained) by which the data source tells the columns apart, a header
// cell holding its title and a data cell that draws each of its rows, a
// width kept within its limits, and whether its cells may be edited and
// the column resized. The table view it belongs to is not retained.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSCell;
struct KSTableView;

struct KSTableColumn : KSObject {
  KS_CLASS_FACE(KSTableColumn)

  id _identifier;
  KSTableView* _tableView;  // not retained
  float _width;
  float _minWidth;
  float _maxWidth;
  KSCell* _headerCell;
  KSCell* _dataCell;
  BOOL _editable;
  BOOL _resizable;

  // A column 100 wide (limits 10 and 100000) with a text header cell
  // titled "" and a text field data cell, editable and resizable.
  KSTableColumn* initWithIdentifier(id identifier) {
    return ks::send<KSTableColumn*>(this, ks::sel<"initWithIdentifier:">(), identifier);
  }
  id identifier() { return ks::send<id>(this, ks::sel<"identifier">()); }
  void setIdentifier(id identifier) { ks::send<void>(this, ks::sel<"setIdentifier:">(), identifier); }
  KSTableView* tableView() { return ks::send<KSTableView*>(this, ks::sel<"tableView">()); }
  void setTableView(KSTableView* t) { ks::send<void>(this, ks::sel<"setTableView:">(), t); }

  float width() { return ks::send<float>(this, ks::sel<"width">()); }
  // Kept within the limits; the table lays its columns out again.
  void setWidth(float w) { ks::send<void>(this, ks::sel<"setWidth:">(), w); }
  float minWidth() { return ks::send<float>(this, ks::sel<"minWidth">()); }
  // A negative limit, or a minimum above the maximum, raises
  // KSInvalidArgumentException.
  void setMinWidth(float w) { ks::send<void>(this, ks::sel<"setMinWidth:">(), w); }
  float maxWidth() { return ks::send<float>(this, ks::sel<"maxWidth">()); }
  void setMaxWidth(float w) { ks::send<void>(this, ks::sel<"setMaxWidth:">(), w); }
  // The width becomes the header cell's size.
  void sizeToFit() { ks::send<void>(this, ks::sel<"sizeToFit">()); }

  KSCell* headerCell() { return ks::send<KSCell*>(this, ks::sel<"headerCell">()); }
  // nil raises KSInvalidArgumentException, as for the data cell.
  void setHeaderCell(KSCell* cell) { ks::send<void>(this, ks::sel<"setHeaderCell:">(), cell); }
  KSCell* dataCell() { return ks::send<KSCell*>(this, ks::sel<"dataCell">()); }
  void setDataCell(KSCell* cell) { ks::send<void>(this, ks::sel<"setDataCell:">(), cell); }
  BOOL isEditable() { return ks::send<BOOL>(this, ks::sel<"isEditable">()); }
  void setEditable(BOOL flag) { ks::send<void>(this, ks::sel<"setEditable:">(), flag); }
  BOOL isResizable() { return ks::send<BOOL>(this, ks::sel<"isResizable">()); }
  void setResizable(BOOL flag) { ks::send<void>(this, ks::sel<"setResizable:">(), flag); }
};
