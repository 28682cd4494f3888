// KSImageCell and KSImageView: an image shown centred and upright in a
// frame of one of the frame styles (0 none, 1 photo, 2 grey bezel, 3
// groove, 4 button), drawn inside the frame's border. The view's value is
// its image.
#pragma once

#include "platform/glasswork/KSControl.h"

enum : int {
  KSImageFrameNone = 0,
  KSImageFramePhoto = 1,
  KSImageFrameGrayBezel = 2,
  KSImageFrameGroove = 3,
  KSImageFrameButton = 4,
};

struct KSImageCell : KSCell {
  KS_CLASS_FACE(KSImageCell)

  int _frameStyle;

  int imageFrameStyle() { return ks::send<int>(this, ks::sel<"imageFrameStyle">()); }
  // A style outside 0...4 raises KSInvalidArgumentException.
  void setImageFrameStyle(int s) { ks::send<void>(this, ks::sel<"setImageFrameStyle:">(), s); }
};

struct KSImageView : KSControl {
  KS_CLASS_FACE(KSImageView)

  KSImage* image() { return ks::send<KSImage*>(this, ks::sel<"image">()); }
  void setImage(KSImage* i) { ks::send<void>(this, ks::sel<"setImage:">(), i); }
  int imageFrameStyle() { return ks::send<int>(this, ks::sel<"imageFrameStyle">()); }
  void setImageFrameStyle(int s) { ks::send<void>(this, ks::sel<"setImageFrameStyle:">(), s); }
};
