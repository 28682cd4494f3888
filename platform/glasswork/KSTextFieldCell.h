// KSTextFieldCell, the cell of text fields and forms: a text cell with its
// own text colour and, when it draws one, a background. The secure kind
// (KSSecureTextFieldCell) shows a bullet for each character, drawn and
// while edited.
#pragma once

#include "platform/glasswork/KSCell.h"

struct KSColor;

struct KSTextFieldCell : KSActionCell {
  KS_CLASS_FACE(KSTextFieldCell)

  KSColor* _textColor;
  KSColor* _backgroundColor;
  BOOL _drawsBackground;

  KSColor* textColor() { return ks::send<KSColor*>(this, ks::sel<"textColor">()); }
  // nil raises KSInvalidArgumentException.
  void setTextColor(KSColor* c) { ks::send<void>(this, ks::sel<"setTextColor:">(), c); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* c) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), c); }
  BOOL drawsBackground() { return ks::send<BOOL>(this, ks::sel<"drawsBackground">()); }
  void setDrawsBackground(BOOL flag) { ks::send<void>(this, ks::sel<"setDrawsBackground:">(), flag); }
  // The text drawn: the string value, or bullets for a secure cell.
  KSString* shownString() { return ks::send<KSString*>(this, ks::sel<"shownString">()); }
};

struct KSSecureTextFieldCell : KSTextFieldCell {
  KS_CLASS_FACE(KSSecureTextFieldCell)
};
