// The methods of KSColor. A grey colour keeps its white value in all three
// colour components, so every colour answers redComponent alike; the
// system colours are made once and kept for the life of the process.
#include "platform/glasswork/KSColor.h"

#include <cstdio>

#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSGraphicsContext.h"

namespace {

float clamp(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

KSColor* make(Class cls, float r, float g, float b, float a, BOOL gray) {
  KSColor* c = ks::asClass<KSColor>(cls)->alloc()->init();
  c->_red = clamp(r);
  c->_green = clamp(g);
  c->_blue = clamp(b);
  c->_alpha = clamp(a);
  c->_isGray = gray;
  return c;
}

id withRGBA(Class self, SEL, float r, float g, float b, float a) { return make(self, r, g, b, a, NO)->autorelease(); }
id withWhite(Class self, SEL, float w, float a) { return make(self, w, w, w, a, YES)->autorelease(); }

// A shared colour, kept for the life of the process.
template <int R, int G, int B, int A = 255>
id shared(Class self, SEL) {
  static KSColor* color = make(self, R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f, R == G && G == B);
  return color;
}

float red(KSColor* self, SEL) { return self->_red; }
float green(KSColor* self, SEL) { return self->_green; }
float blue(KSColor* self, SEL) { return self->_blue; }
float alpha(KSColor* self, SEL) { return self->_alpha; }
float white(KSColor* self, SEL) { return (self->_red + self->_green + self->_blue) / 3; }

id withAlpha(KSColor* self, SEL, float a) {
  return make(self->isa, self->_red, self->_green, self->_blue, a, self->_isGray)->autorelease();
}

void set(KSColor* self, SEL) { gw::setColor(self->_red, self->_green, self->_blue, self->_alpha); }

BOOL isEqual(KSColor* self, SEL, id other) {
  KSColor* c = ks::asIfInstance<KSColor>(other);
  return c && c->_red == self->_red && c->_green == self->_green && c->_blue == self->_blue &&
                 c->_alpha == self->_alpha
             ? YES
             : NO;
}

uint32_t hash(KSColor* self, SEL) {
  return static_cast<uint32_t>(self->_red * 255) << 24 | static_cast<uint32_t>(self->_green * 255) << 16 |
         static_cast<uint32_t>(self->_blue * 255) << 8 | static_cast<uint32_t>(self->_alpha * 255);
}

KSString* description(KSColor* self, SEL) {
  char text[96];
  if (self->_isGray)
    snprintf(text, sizeof text, "gray(%g,%g)", self->_red, self->_alpha);
  else
    snprintf(text, sizeof text, "rgba(%g,%g,%g,%g)", self->_red, self->_green, self->_blue, self->_alpha);
  return KSString::class_()->stringWithCString(text);
}

}  // namespace

KS_CLASS_DEFINITION(KSColor, KSObject);
KS_REGISTER_CLASS(KSColor,
                  {
                      ks::method<red>("redComponent"),
                      ks::method<green>("greenComponent"),
                      ks::method<blue>("blueComponent"),
                      ks::method<white>("whiteComponent"),
                      ks::method<alpha>("alphaComponent"),
                      ks::method<withAlpha>("colorWithAlphaComponent:"),
                      ks::method<set>("set"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<withRGBA>("colorWithCalibratedRed:green:blue:alpha:"),
                      ks::method<withWhite>("colorWithCalibratedWhite:alpha:"),
                      ks::method<shared<0, 0, 0>>("blackColor"),
                      ks::method<shared<255, 255, 255>>("whiteColor"),
                      ks::method<shared<128, 128, 128>>("grayColor"),
                      ks::method<shared<170, 170, 170>>("lightGrayColor"),
                      ks::method<shared<85, 85, 85>>("darkGrayColor"),
                      ks::method<shared<0, 0, 0, 0>>("clearColor"),
                      ks::method<shared<255, 0, 0>>("redColor"),
                      ks::method<shared<0, 255, 0>>("greenColor"),
                      ks::method<shared<0, 0, 255>>("blueColor"),
                      ks::method<shared<255, 255, 0>>("yellowColor"),
                      ks::method<shared<212, 208, 200>>("controlColor"),
                      ks::method<shared<255, 255, 255>>("controlBackgroundColor"),
                      ks::method<shared<0, 0, 0>>("controlTextColor"),
                      ks::method<shared<10, 36, 106>>("selectedControlColor"),
                      ks::method<shared<255, 255, 255>>("selectedControlTextColor"),
                      ks::method<shared<0, 0, 0>>("textColor"),
                      ks::method<shared<255, 255, 255>>("textBackgroundColor"),
                      ks::method<shared<255, 255, 255>>("selectedTextColor"),
                      ks::method<shared<10, 36, 106>>("selectedTextBackgroundColor"),
                      ks::method<shared<128, 128, 128>>("gridColor"),
                      ks::method<shared<212, 208, 200>>("windowBackgroundColor"),
                  });
