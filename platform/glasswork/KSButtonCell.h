// KSButtonCell, the cell of buttons, check boxes and radio buttons. Its
// value is its state (objectValue a number, 0 off, 1 on, -1 mixed); its
// title is its own. The type fixes what a click does to the state and
// what the cell shows: the momentary types keep the state, the others
// change it (a radio button only ever turns on); a toggle shows its
// alternate title and image while on, a momentary-change button while
// pressed. A switch draws a box before its title (a mark when on, a bar
// when mixed), a radio button a circle (a dot when on).
#pragma once

#include "platform/glasswork/KSCell.h"

struct KSEvent;

enum : int {
  KSMomentaryLightButton = 0,
  KSPushOnPushOffButton = 1,
  KSToggleButton = 2,
  KSSwitchButton = 3,
  KSRadioButton = 4,
  KSMomentaryChangeButton = 5,
  KSOnOffButton = 6,
  KSMomentaryPushInButton = 7,
};

// Where the image goes against the title.
enum : int {
  KSNoImage = 0,
  KSImageOnly = 1,
  KSImageLeft = 2,
  KSImageRight = 3,
  KSImageBelow = 4,
  KSImageAbove = 5,
  KSImageOverlaps = 6,
};

struct KSButtonCell : KSActionCell {
  KS_CLASS_FACE(KSButtonCell)

  KSString* _title;
  KSString* _alternateTitle;
  KSImage* _alternateImage;
  KSString* _keyEquivalent;
  uint32_t _keyEquivalentModifierMask;
  int _buttonType;
  int _imagePosition;

  // A type outside 0...7 raises KSInvalidArgumentException. Switches and
  // radio buttons are unbordered and left aligned, the others bordered and
  // centred.
  void setButtonType(int type) { ks::send<void>(this, ks::sel<"setButtonType:">(), type); }
  int buttonType() { return ks::send<int>(this, ks::sel<"buttonType">()); }
  KSString* alternateTitle() { return ks::send<KSString*>(this, ks::sel<"alternateTitle">()); }
  // nil raises KSInvalidArgumentException, as for setTitle:.
  void setAlternateTitle(KSString* t) { ks::send<void>(this, ks::sel<"setAlternateTitle:">(), t); }
  KSImage* alternateImage() { return ks::send<KSImage*>(this, ks::sel<"alternateImage">()); }
  void setAlternateImage(KSImage* i) { ks::send<void>(this, ks::sel<"setAlternateImage:">(), i); }
  int imagePosition() { return ks::send<int>(this, ks::sel<"imagePosition">()); }
  // A position outside 0...6 raises KSInvalidArgumentException.
  void setImagePosition(int p) { ks::send<void>(this, ks::sel<"setImagePosition:">(), p); }
  KSString* keyEquivalent() { return ks::send<KSString*>(this, ks::sel<"keyEquivalent">()); }
  void setKeyEquivalent(KSString* k) { ks::send<void>(this, ks::sel<"setKeyEquivalent:">(), k); }
  uint32_t keyEquivalentModifierMask() { return ks::send<uint32_t>(this, ks::sel<"keyEquivalentModifierMask">()); }
  void setKeyEquivalentModifierMask(uint32_t m) {
    ks::send<void>(this, ks::sel<"setKeyEquivalentModifierMask:">(), m);
  }
  // The title or image shown now: the alternate ones where the type says.
  KSString* shownTitle() { return ks::send<KSString*>(this, ks::sel<"shownTitle">()); }
  KSImage* shownImage() { return ks::send<KSImage*>(this, ks::sel<"shownImage">()); }
};
