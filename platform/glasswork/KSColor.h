// KSColor, a colour of the kit: calibrated RGB or grey, each component and
// the alpha between 0 and 1 (values outside are clamped when the colour is
// made, so a colour always draws as it reads). Immutable; the named system
// colours are shared instances made on first use.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSColor : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* colorWithCalibratedRed_green_blue_alpha(float red, float green, float blue, float alpha) {
      return ks::send<Self*>(this, ks::sel<"colorWithCalibratedRed:green:blue:alpha:">(), red, green, blue, alpha);
    }
    Self* colorWithCalibratedWhite_alpha(float white, float alpha) {
      return ks::send<Self*>(this, ks::sel<"colorWithCalibratedWhite:alpha:">(), white, alpha);
    }
    Self* blackColor() { return ks::send<Self*>(this, ks::sel<"blackColor">()); }
    Self* whiteColor() { return ks::send<Self*>(this, ks::sel<"whiteColor">()); }
    Self* grayColor() { return ks::send<Self*>(this, ks::sel<"grayColor">()); }
    Self* lightGrayColor() { return ks::send<Self*>(this, ks::sel<"lightGrayColor">()); }
    Self* darkGrayColor() { return ks::send<Self*>(this, ks::sel<"darkGrayColor">()); }
    Self* clearColor() { return ks::send<Self*>(this, ks::sel<"clearColor">()); }
    Self* redColor() { return ks::send<Self*>(this, ks::sel<"redColor">()); }
    Self* greenColor() { return ks::send<Self*>(this, ks::sel<"greenColor">()); }
    Self* blueColor() { return ks::send<Self*>(this, ks::sel<"blueColor">()); }
    Self* yellowColor() { return ks::send<Self*>(this, ks::sel<"yellowColor">()); }
    Self* controlColor() { return ks::send<Self*>(this, ks::sel<"controlColor">()); }
    Self* controlBackgroundColor() { return ks::send<Self*>(this, ks::sel<"controlBackgroundColor">()); }
    Self* controlTextColor() { return ks::send<Self*>(this, ks::sel<"controlTextColor">()); }
    Self* selectedControlColor() { return ks::send<Self*>(this, ks::sel<"selectedControlColor">()); }
    Self* selectedControlTextColor() { return ks::send<Self*>(this, ks::sel<"selectedControlTextColor">()); }
    Self* textColor() { return ks::send<Self*>(this, ks::sel<"textColor">()); }
    Self* textBackgroundColor() { return ks::send<Self*>(this, ks::sel<"textBackgroundColor">()); }
    Self* selectedTextColor() { return ks::send<Self*>(this, ks::sel<"selectedTextColor">()); }
    Self* selectedTextBackgroundColor() { return ks::send<Self*>(this, ks::sel<"selectedTextBackgroundColor">()); }
    Self* gridColor() { return ks::send<Self*>(this, ks::sel<"gridColor">()); }
    Self* windowBackgroundColor() { return ks::send<Self*>(this, ks::sel<"windowBackgroundColor">()); }
  };
  KS_CLASS_FACE(KSColor)

  float _red, _green, _blue, _alpha;
  BOOL _isGray;

  float redComponent() { return ks::send<float>(this, ks::sel<"redComponent">()); }
  float greenComponent() { return ks::send<float>(this, ks::sel<"greenComponent">()); }
  float blueComponent() { return ks::send<float>(this, ks::sel<"blueComponent">()); }
  float whiteComponent() { return ks::send<float>(this, ks::sel<"whiteComponent">()); }
  float alphaComponent() { return ks::send<float>(this, ks::sel<"alphaComponent">()); }
  KSColor* colorWithAlphaComponent(float alpha) {
    return ks::send<KSColor*>(this, ks::sel<"colorWithAlphaComponent:">(), alpha);
  }
  // Makes the colour the current one for fills and strokes of the focused
  // graphics context; a no-op with nothing focused.
  void set() { ks::send<void>(this, ks::sel<"set">()); }
};
