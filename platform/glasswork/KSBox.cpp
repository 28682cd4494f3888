// The methods of KSBox. Geometry in the box's own coordinates, y up: the
// title's band (its font's line height) sits above, on or below the top
// or bottom edge of the border; the content view fills what is left
// inside the border (1 point for a line, 2 for a bezel or groove), the
// band where it lies inside, and the margins.
#include "platform/glasswork/KSBox.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWNibReading.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSStringDrawing.h"

namespace gw {

void drawBorder(KSRect r, int borderType, KSColor* bezelInner) {
  switch (borderType) {
    case KSLineBorder:
      KSColor::class_()->blackColor()->set();
      KSFrameRect(r);
      break;
    case KSBezelBorder:
      KSColor::class_()->darkGrayColor()->set();
      KSFrameRect(r);
      bezelInner->set();
      KSFrameRect(KSInsetRect(r, 1, 1));
      break;
    case KSGrooveBorder:
      KSColor::class_()->darkGrayColor()->set();
      KSFrameRect(r);
      KSColor::class_()->whiteColor()->set();
      KSFrameRect(KSInsetRect(r, 1, 1));
      break;
    default: break;
  }
}

}  // namespace gw

namespace {

KSDictionary* titleAttributes(KSBox* self) {
  return KSDictionary::class_()->dictionaryWithObjectsAndKeys(self->_titleFont, ks::str<"KSFont">(),
                                                              KSColor::class_()->controlTextColor(), ks::str<"KSColor">());
}

float band(KSBox* self) {
  if (self->_titlePosition == KSNoTitle) return 0;
  return gw::sizeOfString(ks::str<" ">(), titleAttributes(self)).height;
}
float borderWidth(KSBox* self) {
  return self->_borderType == KSNoBorder ? 0 : self->_borderType == KSLineBorder ? 1 : 2;
}

KSRect borderRect(KSBox* self, SEL) {
  KSRect r = self->bounds();
  float h = band(self);
  switch (self->_titlePosition) {
    case KSAboveTop: r.size.height -= h; break;
    case KSAtTop: r.size.height -= h / 2; break;
    case KSAtBottom: r.origin.y += h / 2, r.size.height -= h / 2; break;
    case KSBelowBottom: r.origin.y += h, r.size.height -= h; break;
    default: break;
  }
  if (r.size.height < 0) r.size.height = 0;
  return r;
}

// The content's rectangle from the border's: the inverse is setFrameFromContentFrame:.
void insets(KSBox* self, float* left, float* bottom, float* right, float* top) {
  float b = borderWidth(self), h = band(self);
  *left = *right = b + self->_margins.width;
  *bottom = *top = b + self->_margins.height;
  float inTop = self->_titlePosition == KSAtTop ? h / 2 : self->_titlePosition == KSBelowTop ? h : 0;
  float inBottom = self->_titlePosition == KSAtBottom ? h / 2 : self->_titlePosition == KSAboveBottom ? h : 0;
  *top += inTop;
  *bottom += inBottom;
}

void tile(KSBox* self) {
  // gw-nibc measures nothing: the box is laid out when its file is loaded.
  if (!self->_contentView || gw::nib::layoutDeferred()) return;
  KSRect r = self->borderRect();
  float l, b, rt, t;
  insets(self, &l, &b, &rt, &t);
  float w = r.size.width - l - rt, h = r.size.height - b - t;
  self->_contentView->setFrame(KSMakeRect(r.origin.x + l, r.origin.y + b, w > 0 ? w : 0, h > 0 ? h : 0));
  self->setNeedsDisplay(YES);
}

id initWithFrame(KSBox* self, SEL _cmd, KSRect frame) {
  self = ks::sendSuper<KSBox*>(&KSBox::_obrt_class, self, _cmd, frame);
  if (!self) return nil;
  self->_title = ks::str<"Title">()->retain();
  self->_titleFont = KSFont::class_()->systemFontOfSize(0)->retain();
  self->_margins = KSMakeSize(5, 5);
  self->_titlePosition = KSAtTop;
  self->_borderType = KSGrooveBorder;
  KSView* content = KSView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0));
  self->setContentView(content);
  KSRelease(content);
  return self;
}

void dealloc(KSBox* self, SEL _cmd) {
  KSRelease(self->_title);
  KSRelease(self->_titleFont);
  ks::sendSuper<void>(&KSBox::_obrt_class, self, _cmd);
}

id title(KSBox* self, SEL) { return self->_title; }
void setTitle(KSBox* self, SEL _cmd, KSString* t) {
  if (!t) ks::raise(KSInvalidArgumentException, "%s: nil title", sel_getName(_cmd));
  KSString* c = ks::as<KSString>(t->copy());
  KSRelease(self->_title);
  self->_title = c;
  self->setNeedsDisplay(YES);
}
int titlePosition(KSBox* self, SEL) { return self->_titlePosition; }
void setTitlePosition(KSBox* self, SEL _cmd, int p) {
  if (p < KSNoTitle || p > KSBelowBottom) ks::raise(KSInvalidArgumentException, "%s: no title position %d", sel_getName(_cmd), p);
  self->_titlePosition = p;
  tile(self);
}
int borderType(KSBox* self, SEL) { return self->_borderType; }
void setBorderType(KSBox* self, SEL _cmd, int t) {
  if (t < KSNoBorder || t > KSGrooveBorder) ks::raise(KSInvalidArgumentException, "%s: no border type %d", sel_getName(_cmd), t);
  self->_borderType = t;
  tile(self);
}
KSSize margins(KSBox* self, SEL) { return self->_margins; }
void setMargins(KSBox* self, SEL _cmd, KSSize m) {
  if (!(m.width >= 0 && m.height >= 0)) ks::raise(KSInvalidArgumentException, "%s: negative margins", sel_getName(_cmd));
  self->_margins = m;
  tile(self);
}
id contentView(KSBox* self, SEL) { return self->_contentView; }
void setContentView(KSBox* self, SEL _cmd, KSView* v) {
  if (!v) ks::raise(KSInvalidArgumentException, "%s: nil view", sel_getName(_cmd));
  if (v == self->_contentView) return;
  if (self->_contentView)
    self->replaceSubview_with(self->_contentView, v);
  else
    self->addSubview(v);
  self->_contentView = v;
  tile(self);
}

void setFrameFromContentFrame(KSBox* self, SEL, KSRect c) {
  float l, b, r, t;
  insets(self, &l, &b, &r, &t);
  float h = band(self);
  float outTop = self->_titlePosition == KSAboveTop ? h : self->_titlePosition == KSAtTop ? h / 2 : 0;
  float outBottom = self->_titlePosition == KSBelowBottom ? h : self->_titlePosition == KSAtBottom ? h / 2 : 0;
  self->setFrame(KSMakeRect(c.origin.x - l, c.origin.y - b - outBottom, c.size.width + l + r,
                            c.size.height + b + t + outTop + outBottom));
}

void setFrameSize(KSBox* self, SEL _cmd, KSSize s) {
  ks::sendSuper<void>(&KSBox::_obrt_class, self, _cmd, s);
  tile(self);
}

void drawRect(KSBox* self, SEL, KSRect) {
  KSRect r = self->borderRect();
  gw::drawBorder(r, self->_borderType, KSColor::class_()->lightGrayColor());
  if (self->_titlePosition == KSNoTitle) return;
  KSDictionary* attributes = titleAttributes(self);
  KSSize s = gw::sizeOfString(self->_title, attributes);
  float h = band(self), x = r.origin.x + 10;
  KSRect bounds = self->bounds();
  float y = self->_titlePosition == KSAboveTop      ? bounds.origin.y + bounds.size.height - h
            : self->_titlePosition == KSAtTop       ? r.origin.y + r.size.height - h / 2
            : self->_titlePosition == KSBelowTop    ? r.origin.y + r.size.height - borderWidth(self) - h
            : self->_titlePosition == KSAboveBottom ? r.origin.y + borderWidth(self)
            : self->_titlePosition == KSAtBottom    ? r.origin.y - h / 2
                                                    : bounds.origin.y;
  // The title stands on the box's background where it crosses the border.
  KSColor::class_()->windowBackgroundColor()->set();
  KSRectFill(KSMakeRect(x - 2, y, s.width + 4, h));
  gw::drawString(self->_title, KSMakePoint(x, y), attributes);
}

}  // namespace

KS_CLASS_DEFINITION(KSBox, KSView);
KS_REGISTER_CLASS(KSBox, {
                             ks::method<initWithFrame>("initWithFrame:"),
                             ks::method<dealloc>("dealloc"),
                             ks::method<title>("title"),
                             ks::method<setTitle>("setTitle:"),
                             ks::method<titlePosition>("titlePosition"),
                             ks::method<setTitlePosition>("setTitlePosition:"),
                             ks::method<borderType>("borderType"),
                             ks::method<setBorderType>("setBorderType:"),
                             ks::method<margins>("contentViewMargins"),
                             ks::method<setMargins>("setContentViewMargins:"),
                             ks::method<contentView>("contentView"),
                             ks::method<setContentView>("setContentView:"),
                             ks::method<setFrameFromContentFrame>("setFrameFromContentFrame:"),
                             ks::method<setFrameSize>("setFrameSize:"),
                             ks::method<borderRect>("borderRect"),
                             ks::method<drawRect>("drawRect:"),
                         });
