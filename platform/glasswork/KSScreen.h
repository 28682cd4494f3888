// KSScreen, the screen model windows are placed on: one main screen, 1280
// by 1024 points unless its size is set, one point one pixel, origin at
// the bottom left. The whole screen is visible (no menu bar or dock).
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSArray;

struct KSScreen : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* mainScreen() { return ks::send<Self*>(this, ks::sel<"mainScreen">()); }
    KSArray* screens() { return ks::send<KSArray*>(this, ks::sel<"screens">()); }
  };
  KS_CLASS_FACE(KSScreen)

  KSRect _frame;

  KSRect frame() { return ks::send<KSRect>(this, ks::sel<"frame">()); }
  KSRect visibleFrame() { return ks::send<KSRect>(this, ks::sel<"visibleFrame">()); }
  // A size that is not positive raises KSInvalidArgumentException.
  void setFrameSize(KSSize size) { ks::send<void>(this, ks::sel<"setFrameSize:">(), size); }
};
