// KSBox, a view that frames a content view, with a title at one of six
// places (0 none, 1 above the top edge, 2 on it, the default, 3 below
// it, 4 above the bottom edge, 5 on it, 6 below it) and a border (0 none,
// 1 a line, 2 a bezel, 3 a groove, the default). The content view fills
// the box inside the border, the title's band and the margins (5 × 5),
// and is laid out again whenever one of them or the frame changes.
#pragma once

#include "platform/glasswork/KSView.h"

struct KSFont;

enum : int { KSNoTitle = 0, KSAboveTop = 1, KSAtTop = 2, KSBelowTop = 3, KSAboveBottom = 4, KSAtBottom = 5, KSBelowBottom = 6 };
enum : int { KSNoBorder = 0, KSLineBorder = 1, KSBezelBorder = 2, KSGrooveBorder = 3 };

struct KSColor;

namespace gw {
// Draws a border of one of the types above just inside rect; a bezel's
// inner line takes bezelInner (boxes and scroll views shade it apart).
void drawBorder(KSRect rect, int borderType, KSColor* bezelInner);
}  // namespace gw

struct KSBox : KSView {
  KS_CLASS_FACE(KSBox)

  KSString* _title;
  KSFont* _titleFont;
  KSView* _contentView;  // a subview, retained as one
  KSSize _margins;
  int _titlePosition;
  int _borderType;

  KSString* title() { return ks::send<KSString*>(this, ks::sel<"title">()); }
  // nil raises KSInvalidArgumentException, as do a position or border
  // type outside their numbers and negative margins.
  void setTitle(KSString* t) { ks::send<void>(this, ks::sel<"setTitle:">(), t); }
  int titlePosition() { return ks::send<int>(this, ks::sel<"titlePosition">()); }
  void setTitlePosition(int p) { ks::send<void>(this, ks::sel<"setTitlePosition:">(), p); }
  int borderType() { return ks::send<int>(this, ks::sel<"borderType">()); }
  void setBorderType(int t) { ks::send<void>(this, ks::sel<"setBorderType:">(), t); }
  KSSize contentViewMargins() { return ks::send<KSSize>(this, ks::sel<"contentViewMargins">()); }
  void setContentViewMargins(KSSize m) { ks::send<void>(this, ks::sel<"setContentViewMargins:">(), m); }
  KSView* contentView() { return ks::send<KSView*>(this, ks::sel<"contentView">()); }
  // nil raises KSInvalidArgumentException.
  void setContentView(KSView* v) { ks::send<void>(this, ks::sel<"setContentView:">(), v); }
  // The frame that gives the content view contentFrame (in the
  // superview's coordinates).
  void setFrameFromContentFrame(KSRect contentFrame) {
    ks::send<void>(this, ks::sel<"setFrameFromContentFrame:">(), contentFrame);
  }
  // The rectangle of the border, in the box's coordinates.
  KSRect borderRect() { return ks::send<KSRect>(this, ks::sel<"borderRect">()); }
};
