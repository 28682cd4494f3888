// KSFontManager, the one object that converts fonts between the kit's
// faces by trait, finds a face by family, traits and weight, and keeps the
// selected font (the font panel that shows it comes later).
#pragma once

#include "keelson/objects/KSObject.h"

struct KSFont;
struct KSString;

// Trait masks, the numbers the code built on the kit passes.
constexpr unsigned KSItalicFontMask = 1;
constexpr unsigned KSBoldFontMask = 2;
constexpr unsigned KSUnboldFontMask = 4;
constexpr unsigned KSFixedPitchFontMask = 0x400;
constexpr unsigned KSUnitalicFontMask = 0x01000000;

struct KSFontManager : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The process's font manager, made on first use and kept.
    Self* sharedFontManager() { return ks::send<Self*>(this, ks::sel<"sharedFontManager">()); }
  };
  KS_CLASS_FACE(KSFontManager)

  KSFont* _selectedFont;  // retained
  BOOL _selectionIsMultiple;

  // font in the face of its family that has trait (one mask above) and the
  // font's other traits; font itself when the family has no such face or
  // the mask is none of the four. nil gives nil.
  KSFont* convertFont_toHaveTrait(KSFont* font, unsigned trait) {
    return ks::send<KSFont*>(this, ks::sel<"convertFont:toHaveTrait:">(), font, trait);
  }
  // The face of family with the bold and italic traits (a weight of 9 or
  // more is bold too) at size, or nil when the family has none.
  KSFont* fontWithFamily_traits_weight_size(KSString* family, unsigned traits, int weight, float size) {
    return ks::send<KSFont*>(this, ks::sel<"fontWithFamily:traits:weight:size:">(), family, traits, weight, size);
  }
  // The italic, bold and fixed-pitch masks of font's face.
  unsigned traitsOfFont(KSFont* font) { return ks::send<unsigned>(this, ks::sel<"traitsOfFont:">(), font); }
  // 5 for a plain face, 9 for a bold one.
  int weightOfFont(KSFont* font) { return ks::send<int>(this, ks::sel<"weightOfFont:">(), font); }
  KSFont* selectedFont() { return ks::send<KSFont*>(this, ks::sel<"selectedFont">()); }
  BOOL isMultiple() { return ks::send<BOOL>(this, ks::sel<"isMultiple">()); }
  void setSelectedFont_isMultiple(KSFont* font, BOOL multiple) {
    ks::send<void>(this, ks::sel<"setSelectedFont:isMultiple:">(), font, multiple);
  }
};
