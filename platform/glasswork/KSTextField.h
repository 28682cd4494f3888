// KSTextField, the control of a KSTextFieldCell: editable, selectable,
// bezeled and drawing a white background when made. A press in a
// selectable field, or making it first responder, starts editing through
// the window's field editor (KSControl+Editing.cpp); the delegate's
// questions and the action come when editing ends. KSSecureTextField
// shows bullets.
#pragma once

#include "platform/glasswork/KSControl.h"
#include "platform/glasswork/KSTextFieldCell.h"

struct KSTextField : KSControl {
  KS_CLASS_FACE(KSTextField)

  BOOL isEditable() { return ks::send<BOOL>(this, ks::sel<"isEditable">()); }
  void setEditable(BOOL flag) { ks::send<void>(this, ks::sel<"setEditable:">(), flag); }
  BOOL isSelectable() { return ks::send<BOOL>(this, ks::sel<"isSelectable">()); }
  void setSelectable(BOOL flag) { ks::send<void>(this, ks::sel<"setSelectable:">(), flag); }
  BOOL isBordered() { return ks::send<BOOL>(this, ks::sel<"isBordered">()); }
  void setBordered(BOOL flag) { ks::send<void>(this, ks::sel<"setBordered:">(), flag); }
  BOOL isBezeled() { return ks::send<BOOL>(this, ks::sel<"isBezeled">()); }
  void setBezeled(BOOL flag) { ks::send<void>(this, ks::sel<"setBezeled:">(), flag); }
  KSColor* textColor() { return ks::send<KSColor*>(this, ks::sel<"textColor">()); }
  void setTextColor(KSColor* c) { ks::send<void>(this, ks::sel<"setTextColor:">(), c); }
  KSColor* backgroundColor() { return ks::send<KSColor*>(this, ks::sel<"backgroundColor">()); }
  void setBackgroundColor(KSColor* c) { ks::send<void>(this, ks::sel<"setBackgroundColor:">(), c); }
  BOOL drawsBackground() { return ks::send<BOOL>(this, ks::sel<"drawsBackground">()); }
  void setDrawsBackground(BOOL flag) { ks::send<void>(this, ks::sel<"setDrawsBackground:">(), flag); }
};

struct KSSecureTextField : KSTextField {
  KS_CLASS_FACE(KSSecureTextField)
};
