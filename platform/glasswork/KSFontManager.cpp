// The methods of KSFontManager: conversions move within a face's family in
// the kit's table of faces (KSFont.cpp), so they never load a face.
#include "platform/glasswork/KSFontManager.h"

#include "keelson/text/KSString.h"
#include "platform/glasswork/KSFont.h"

namespace {

id shared(Class self, SEL) {
  static KSFontManager* manager = ks::asClass<KSFontManager>(self)->alloc()->init();
  return manager;
}

KSFont* fontOfFace(KSFont* font, int face) {
  if (face < 0 || face == font->_face) return font;
  int count;
  return KSFont::class_()->fontWithName_size(
      KSString::class_()->stringWithUTF8String(gw::fontFaces(&count)[face].postScriptName), font->_size);
}

id convertTrait(KSFontManager*, SEL, KSFont* font, unsigned trait) {
  if (!font) return nil;
  int count;
  const gw::FontFaceInfo& face = gw::fontFaces(&count)[font->_face];
  bool bold = face.bold, italic = face.italic;
  switch (trait) {
    case KSBoldFontMask: bold = true; break;
    case KSUnboldFontMask: bold = false; break;
    case KSItalicFontMask: italic = true; break;
    case KSUnitalicFontMask: italic = false; break;
    default: return font;
  }
  return fontOfFace(font, gw::fontFaceOf(face.family, bold, italic));
}

id withFamily(KSFontManager*, SEL, KSString* family, unsigned traits, int weight, float size) {
  if (!family) return nil;
  int face = gw::fontFaceOf(family->UTF8String(), (traits & KSBoldFontMask) || weight >= 9,
                            (traits & KSItalicFontMask) != 0);
  if (face < 0) return nil;
  int count;
  return KSFont::class_()->fontWithName_size(
      KSString::class_()->stringWithUTF8String(gw::fontFaces(&count)[face].postScriptName), size);
}

unsigned traitsOf(KSFontManager*, SEL, KSFont* font) {
  if (!font) return 0;
  int count;
  const gw::FontFaceInfo& face = gw::fontFaces(&count)[font->_face];
  return (face.italic ? KSItalicFontMask : 0) | (face.bold ? KSBoldFontMask : 0) |
         (face.fixedPitch ? KSFixedPitchFontMask : 0);
}

int weightOf(KSFontManager* self, SEL, KSFont* font) { return font && traitsOf(self, nullptr, font) & KSBoldFontMask ? 9 : 5; }

id selectedFont(KSFontManager* self, SEL) { return self->_selectedFont; }
BOOL isMultiple(KSFontManager* self, SEL) { return self->_selectionIsMultiple; }
void setSelected(KSFontManager* self, SEL, KSFont* font, BOOL multiple) {
  KSRetain(font);
  KSRelease(self->_selectedFont);
  self->_selectedFont = font;
  self->_selectionIsMultiple = multiple;
}

}  // namespace

KS_CLASS_DEFINITION(KSFontManager, KSObject);
KS_REGISTER_CLASS(KSFontManager,
                  {
                      ks::method<convertTrait>("convertFont:toHaveTrait:"),
                      ks::method<withFamily>("fontWithFamily:traits:weight:size:"),
                      ks::method<traitsOf>("traitsOfFont:"),
                      ks::method<weightOf>("weightOfFont:"),
                      ks::method<selectedFont>("selectedFont"),
                      ks::method<isMultiple>("isMultiple"),
                      ks::method<setSelected>("setSelectedFont:isMultiple:"),
                  },
                  {
                      ks::method<shared>("sharedFontManager"),
                  });
