// KSForm, a one-column matrix of KSFormCell entries: each a title and an
// editable text part. Every entry's title takes the width of the widest
// title, so the text parts line up; a press on an entry selects it and
// edits it, so the entry being typed into is the selected cell.
#pragma once

#include "platform/glasswork/KSMatrix.h"

struct KSFormCell : KSActionCell {
  KS_CLASS_FACE(KSFormCell)

  KSString* _formTitle;
  float _titleWidth;  // 0: the title's own width
  int _titleAlignment;

  // The title is the entry's label (nil raises KSInvalidArgumentException);
  // the value is the text part's.
  float titleWidth() { return ks::send<float>(this, ks::sel<"titleWidth">()); }
  void setTitleWidth(float w) { ks::send<void>(this, ks::sel<"setTitleWidth:">(), w); }
  int titleAlignment() { return ks::send<int>(this, ks::sel<"titleAlignment">()); }
  void setTitleAlignment(int a) { ks::send<void>(this, ks::sel<"setTitleAlignment:">(), a); }
};

struct KSForm : KSMatrix {
  KS_CLASS_FACE(KSForm)

  // A new last entry with title; answers its cell.
  KSFormCell* addEntry(KSString* title) { return ks::send<KSFormCell*>(this, ks::sel<"addEntry:">(), title); }
  // index 0...numberOfRows, else KSRangeException.
  KSFormCell* insertEntry_atIndex(KSString* title, int index) {
    return ks::send<KSFormCell*>(this, ks::sel<"insertEntry:atIndex:">(), title, index);
  }
  void removeEntryAtIndex(int index) { ks::send<void>(this, ks::sel<"removeEntryAtIndex:">(), index); }
  KSFormCell* cellAtIndex(int index) { return ks::send<KSFormCell*>(this, ks::sel<"cellAtIndex:">(), index); }
  int indexOfSelectedItem() { return ks::send<int>(this, ks::sel<"indexOfSelectedItem">()); }
  int indexOfCellWithTag(int tag) { return ks::send<int>(this, ks::sel<"indexOfCellWithTag:">(), tag); }
  void setTitleAlignment(int a) { ks::send<void>(this, ks::sel<"setTitleAlignment:">(), a); }
  void setEntryWidth(float w) { ks::send<void>(this, ks::sel<"setEntryWidth:">(), w); }
  void setInterlineSpacing(float s) { ks::send<void>(this, ks::sel<"setInterlineSpacing:">(), s); }
  void selectTextAtIndex(int index) { ks::send<void>(this, ks::sel<"selectTextAtIndex:">(), index); }
};
