// KSButton, the control of a KSButtonCell: push buttons, check boxes and
// radio buttons by the cell's type. Its value is the cell's state. A
// key-down with the Command key reaches the window's views by
// performKeyEquivalent: before the first responder; an enabled button
// whose key equivalent is the key's characters, and whose modifier mask
// (with Command) is the key's modifiers, takes it as a click.
#pragma once

#include "platform/glasswork/KSButtonCell.h"
#include "platform/glasswork/KSControl.h"

struct KSButton : KSControl {
  KS_CLASS_FACE(KSButton)

  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  void setTitle(KSString* t) { ks::send<void>(this, ks::sel<"setTitle:">(), t); }
  KSString* alternateTitle() { return ks::send<KSString*>(this, ks::sel<"alternateTitle">()); }
  void setAlternateTitle(KSString* t) { ks::send<void>(this, ks::sel<"setAlternateTitle:">(), t); }
  KSImage* image() { return ks::send<KSImage*>(this, ks::sel<"image">()); }
  void setImage(KSImage* i) { ks::send<void>(this, ks::sel<"setImage:">(), i); }
  KSImage* alternateImage() { return ks::send<KSImage*>(this, ks::sel<"alternateImage">()); }
  void setAlternateImage(KSImage* i) { ks::send<void>(this, ks::sel<"setAlternateImage:">(), i); }
  int imagePosition() { return ks::send<int>(this, ks::sel<"imagePosition">()); }
  void setImagePosition(int p) { ks::send<void>(this, ks::sel<"setImagePosition:">(), p); }
  void setButtonType(int type) { ks::send<void>(this, ks::sel<"setButtonType:">(), type); }
  int state() { return ks::send<int>(this, ks::sel<"state">()); }
  void setState(int s) { ks::send<void>(this, ks::sel<"setState:">(), s); }
  void setAllowsMixedState(BOOL flag) { ks::send<void>(this, ks::sel<"setAllowsMixedState:">(), flag); }
  BOOL isBordered() { return ks::send<BOOL>(this, ks::sel<"isBordered">()); }
  void setBordered(BOOL flag) { ks::send<void>(this, ks::sel<"setBordered:">(), flag); }
  BOOL isBezeled() { return ks::send<BOOL>(this, ks::sel<"isBezeled">()); }
  void setBezeled(BOOL flag) { ks::send<void>(this, ks::sel<"setBezeled:">(), flag); }
  void highlight(BOOL flag) { ks::send<void>(this, ks::sel<"highlight:">(), flag); }
  KSString* keyEquivalent() { return ks::send<KSString*>(this, ks::sel<"keyEquivalent">()); }
  void setKeyEquivalent(KSString* k) { ks::send<void>(this, ks::sel<"setKeyEquivalent:">(), k); }
  uint32_t keyEquivalentModifierMask() { return ks::send<uint32_t>(this, ks::sel<"keyEquivalentModifierMask">()); }
  void setKeyEquivalentModifierMask(uint32_t m) {
    ks::send<void>(this, ks::sel<"setKeyEquivalentModifierMask:">(), m);
  }
  BOOL performKeyEquivalent(KSEvent* e) { return ks::send<BOOL>(this, ks::sel<"performKeyEquivalent:">(), e); }
};
