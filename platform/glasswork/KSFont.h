// KSFont, a face of the DejaVu family at a size in points. The kit knows
// twelve faces (Sans, Sans Mono and Serif, each plain, bold, oblique or
// italic, and both) and maps every name it is given to one of them itself;
// a name it does not know answers nil, so the caller falls back. A font is
// only a name and a size until it is first measured or drawn: then it loads
// its face through pango, at 72 dots per inch with hinting and position
// rounding off, so its metrics are the same on every machine that has the
// DejaVu files. Fonts are immutable and for the application's thread.
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"

struct KSString;

struct KSFont : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The autoreleased font of name (a DejaVu face's PostScript name such as
    // "DejaVuSans-Bold", or a family name such as "DejaVu Serif") at size
    // points (0: the user font's size, 12); nil when name is nil or names no
    // face. A negative or absurd size raises KSInvalidArgumentException.
    Self* fontWithName_size(KSString* name, float size) {
      return ks::send<Self*>(this, ks::sel<"fontWithName:size:">(), name, size);
    }
    // The font of a full name, "<name> <size>" as fullName writes it; without
    // a blank the whole string is the name and the size is 12.
    Self* fontWithFullName(KSString* fullName) {
      return ks::send<Self*>(this, ks::sel<"fontWithFullName:">(), fullName);
    }
    Self* userFontOfSize(float size) { return ks::send<Self*>(this, ks::sel<"userFontOfSize:">(), size); }
    Self* userFixedPitchFontOfSize(float size) {
      return ks::send<Self*>(this, ks::sel<"userFixedPitchFontOfSize:">(), size);
    }
    Self* systemFontOfSize(float size) { return ks::send<Self*>(this, ks::sel<"systemFontOfSize:">(), size); }
    Self* boldSystemFontOfSize(float size) {
      return ks::send<Self*>(this, ks::sel<"boldSystemFontOfSize:">(), size);
    }
  };
  KS_CLASS_FACE(KSFont)

  int _face;     // index into the kit's table of faces
  float _size;   // points
  void* _metrics;  // gw::FontMetrics, loaded on first measuring

  // The face's PostScript name ("DejaVuSerif-Italic").
  KSString* fontName() { return ks::send<KSString*>(this, ks::sel<"fontName">()); }
  // "DejaVu Serif".
  KSString* familyName() { return ks::send<KSString*>(this, ks::sel<"familyName">()); }
  // fontName, a blank, the size written "%g".
  KSString* fullName() { return ks::send<KSString*>(this, ks::sel<"fullName">()); }
  float pointSize() { return ks::send<float>(this, ks::sel<"pointSize">()); }
  // Above the baseline, positive; below it, negative.
  float ascender() { return ks::send<float>(this, ks::sel<"ascender">()); }
  float descender() { return ks::send<float>(this, ks::sel<"descender">()); }
  // The distance from one baseline to the next.
  float defaultLineHeightForFont() { return ks::send<float>(this, ks::sel<"defaultLineHeightForFont">()); }
  // The advance of string on one line (nil: 0).
  float widthOfString(KSString* string) { return ks::send<float>(this, ks::sel<"widthOfString:">(), string); }
  // The largest advance of any glyph of the face, as a size (height 0).
  KSSize maximumAdvancement() { return ks::send<KSSize>(this, ks::sel<"maximumAdvancement">()); }
  BOOL isFixedPitch() { return ks::send<BOOL>(this, ks::sel<"isFixedPitch">()); }
};

namespace gw {

// The traits of the kit's faces, as the font manager's masks count them.
struct FontFaceInfo {
  const char* postScriptName;
  const char* family;
  bool bold, italic, fixedPitch;
};
// The kit's faces, and their number.
const FontFaceInfo* fontFaces(int* count);
// The face of family with the traits, or -1.
int fontFaceOf(const char* family, bool bold, bool italic);
// Whether the kit's font map exists: a program that measures and draws no
// text never makes it.
bool fontMapLoaded();

}  // namespace gw
