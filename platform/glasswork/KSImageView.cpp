// The methods of KSImageCell and KSImageView. A frame style takes 0
// (none), 1 (photo: a black line) or 2 points (the bezels, groove and
// button: two grey lines) of each side; the image is drawn inside.
#include "platform/glasswork/KSImageView.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSImage.h"

namespace {

float borderOf(int style) { return style == KSImageFrameNone ? 0 : style == KSImageFramePhoto ? 1 : 2; }

id cellInit(KSImageCell* self, SEL _cmd, KSImage* image) {
  self = ks::sendSuper<KSImageCell*>(&KSImageCell::_obrt_class, self, _cmd, image);
  return self;
}
id cellInitPlain(KSImageCell* self, SEL) { return self->initImageCell(nil); }

int frameStyle(KSImageCell* self, SEL) { return self->_frameStyle; }
void setFrameStyle(KSImageCell* self, SEL _cmd, int s) {
  if (s < KSImageFrameNone || s > KSImageFrameButton)
    ks::raise(KSInvalidArgumentException, "%s: no frame style %d", sel_getName(_cmd), s);
  self->_frameStyle = s;
  if (KSView* v = self->_controlView) v->setNeedsDisplay(YES);
}

KSRect drawingRect(KSImageCell* self, SEL, KSRect r) {
  float b = borderOf(self->_frameStyle);
  return KSInsetRect(r, b, b);
}

KSSize cellSize(KSImageCell* self, SEL) {
  KSSize s = self->_image ? self->_image->size() : KSMakeSize(0, 0);
  float b = 2 * borderOf(self->_frameStyle);
  return KSMakeSize(s.width + b, s.height + b);
}

void drawWithFrame(KSImageCell* self, SEL, KSRect frame, KSView* view) {
  switch (self->_frameStyle) {
    case KSImageFramePhoto:
      KSColor::class_()->blackColor()->set();
      KSFrameRect(frame);
      break;
    case KSImageFrameGrayBezel:
    case KSImageFrameGroove:
    case KSImageFrameButton:
      KSColor::class_()->darkGrayColor()->set();
      KSFrameRect(frame);
      (self->_frameStyle == KSImageFrameButton ? KSColor::class_()->controlColor()
                                               : KSColor::class_()->lightGrayColor())
          ->set();
      KSFrameRect(KSInsetRect(frame, 1, 1));
      break;
    default: break;
  }
  self->drawInteriorWithFrame_inView(frame, view);
}

void drawInterior(KSImageCell* self, SEL, KSRect frame, KSView* view) {
  if (!self->_image) return;
  KSRect inside = self->drawingRectForBounds(frame);
  PSgsave();
  KSRectClip(inside);
  gw::drawImageCentred(self->_image, inside, view);
  PSgrestore();
}

Class cellClass(Class, SEL) { return KSImageCell::class_(); }

template <class R>
R ask(KSImageView* self, SEL cmd) {
  KSCell* c = self->cell();
  return c ? ks::send<R>(c, cmd) : R();
}
template <class A>
void tell(KSImageView* self, SEL cmd, A value) {
  if (KSCell* c = self->cell()) ks::send<void>(c, cmd, value);
  self->setNeedsDisplay(YES);
}

id objectValue(KSImageView* self, SEL) { return self->image(); }
void setObjectValue(KSImageView* self, SEL, id v) { self->setImage(ks::asIfInstance<KSImage>(v)); }

}  // namespace

KS_CLASS_DEFINITION(KSImageCell, KSCell);
KS_REGISTER_CLASS(KSImageCell, {
                                   ks::method<cellInit>("initImageCell:"),
                                   ks::method<cellInitPlain>("init"),
                                   ks::method<frameStyle>("imageFrameStyle"),
                                   ks::method<setFrameStyle>("setImageFrameStyle:"),
                                   ks::method<drawingRect>("drawingRectForBounds:"),
                                   ks::method<cellSize>("cellSize"),
                                   ks::method<drawWithFrame>("drawWithFrame:inView:"),
                                   ks::method<drawInterior>("drawInteriorWithFrame:inView:"),
                               });

KS_CLASS_DEFINITION(KSImageView, KSControl);
KS_REGISTER_CLASS(KSImageView,
                  {
                      ks::method<ask<id>>("image"),
                      ks::method<tell<KSImage*>>("setImage:"),
                      ks::method<ask<int>>("imageFrameStyle"),
                      ks::method<tell<int>>("setImageFrameStyle:"),
                      ks::method<objectValue>("objectValue"),
                      ks::method<setObjectValue>("setObjectValue:"),
                  },
                  {
                      ks::method<cellClass>("cellClass"),
                  });
