// KSFont over pango. A font holds the index of its face in the kit's table
// and its size; its pango description and metrics (FontMetrics) are made the
// first time it is measured, and the kit's font map with the first font that
// needs it, so a program that draws no text starts no pango thread.
#include "platform/glasswork/KSFont.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSTextDrawing.h"

namespace gw {

namespace {

const FontFaceInfo faces[] = {
    {"DejaVuSans", "DejaVu Sans", false, false, false},
    {"DejaVuSans-Bold", "DejaVu Sans", true, false, false},
    {"DejaVuSans-Oblique", "DejaVu Sans", false, true, false},
    {"DejaVuSans-BoldOblique", "DejaVu Sans", true, true, false},
    {"DejaVuSansMono", "DejaVu Sans Mono", false, false, true},
    {"DejaVuSansMono-Bold", "DejaVu Sans Mono", true, false, true},
    {"DejaVuSansMono-Oblique", "DejaVu Sans Mono", false, true, true},
    {"DejaVuSansMono-BoldOblique", "DejaVu Sans Mono", true, true, true},
    {"DejaVuSerif", "DejaVu Serif", false, false, false},
    {"DejaVuSerif-Bold", "DejaVu Serif", true, false, false},
    {"DejaVuSerif-Italic", "DejaVu Serif", false, true, false},
    {"DejaVuSerif-BoldItalic", "DejaVu Serif", true, true, false},
};
constexpr int faceCount = sizeof faces / sizeof faces[0];

constexpr float userFontSize = 12;
constexpr float largestSize = 16384;

// The font map and the layout: made on first use, kept for the process.
PangoFontMap* fontMap = nullptr;
PangoContext* context = nullptr;
PangoLayout* layout = nullptr;

void loadFontMap() {
  if (layout) return;
  fontMap = pango_cairo_font_map_new();
  context = pango_font_map_create_context(fontMap);
  pango_cairo_context_set_resolution(context, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  layout = pango_layout_new(context);
}

// The face name maps to: a PostScript name, or a family name for its plain
// face; -1 when none.
int faceNamed(const char* name) {
  for (int i = 0; i < faceCount; i++)
    if (!strcmp(name, faces[i].postScriptName)) return i;
  for (int i = 0; i < faceCount; i++)
    if (!faces[i].bold && !faces[i].italic && !strcmp(name, faces[i].family)) return i;
  return -1;
}

}  // namespace

const FontFaceInfo* fontFaces(int* count) {
  *count = faceCount;
  return faces;
}

int fontFaceOf(const char* family, bool bold, bool italic) {
  for (int i = 0; i < faceCount; i++)
    if (!strcmp(faces[i].family, family) && faces[i].bold == bold && faces[i].italic == italic) return i;
  return -1;
}

bool fontMapLoaded() { return layout != nullptr; }

PangoLayout* sharedLayout() {
  loadFontMap();
  return layout;
}

FontMetrics* metricsOf(KSFont* font) {
  if (font->_metrics) return static_cast<FontMetrics*>(font->_metrics);
  loadFontMap();
  const FontFaceInfo& face = faces[font->_face];
  auto* m = new FontMetrics;
  m->description = pango_font_description_new();
  pango_font_description_set_family(m->description, face.family);
  pango_font_description_set_weight(m->description, face.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(m->description, !face.italic      ? PANGO_STYLE_NORMAL
                                                   : face.fixedPitch || !strstr(face.family, "Serif")
                                                       ? PANGO_STYLE_OBLIQUE
                                                       : PANGO_STYLE_ITALIC);
  pango_font_description_set_absolute_size(m->description, std::round(font->_size * PANGO_SCALE));
  PangoFont* loaded = pango_font_map_load_font(fontMap, context, m->description);
  // fontconfig falls back to any face it has when a DejaVu file is missing:
  // refuse that rather than measure with another face.
  PangoFontDescription* got = loaded ? pango_font_describe(loaded) : nullptr;
  bool right = got && pango_font_description_get_family(got) &&
               !strcmp(pango_font_description_get_family(got), face.family);
  if (got) pango_font_description_free(got);
  if (!right) {
    if (loaded) g_object_unref(loaded);
    pango_font_description_free(m->description);
    delete m;
    ks::raise(KSInternalInconsistencyException, "KSFont: the face %s is not installed", face.postScriptName);
  }
  PangoFontMetrics* metrics = pango_font_get_metrics(loaded, nullptr);
  m->ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
  m->descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
  m->height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
  pango_font_metrics_unref(metrics);
  cairo_font_extents_t extents;
  cairo_scaled_font_extents(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded)), &extents);
  m->maxAdvance = extents.max_x_advance;
  g_object_unref(loaded);
  font->_metrics = m;
  return m;
}

}  // namespace gw

namespace {

KSFont* make(Class cls, int face, float size, SEL _cmd) {
  if (!(size >= 0 && size <= gw::largestSize))
    ks::raise(KSInvalidArgumentException, "%s: size %g is negative or too large", sel_getName(_cmd),
              static_cast<double>(size));
  KSFont* font = ks::asClass<KSFont>(cls)->alloc()->init();
  font->_face = face;
  font->_size = size == 0 ? gw::userFontSize : size;
  return font->autorelease();
}

id withNameSize(Class self, SEL _cmd, KSString* name, float size) {
  if (!name) return nil;
  int face = gw::faceNamed(name->UTF8String());
  return face < 0 ? nil : make(self, face, size, _cmd);
}

id withFullName(Class self, SEL _cmd, KSString* fullName) {
  if (!fullName) return nil;
  std::string text = fullName->UTF8String();
  size_t blank = text.rfind(' ');
  float size = gw::userFontSize;
  if (blank != std::string::npos) {
    const char* number = text.c_str() + blank + 1;
    char* end = nullptr;
    double read = strtod(number, &end);
    // A last word that is not a number belongs to the name ("DejaVu Sans").
    if (end != number && *end == 0) {
      size = static_cast<float>(read);
      text.resize(blank);
    }
  }
  int face = gw::faceNamed(text.c_str());
  return face < 0 ? nil : make(self, face, size, _cmd);
}

template <int Face>
id ofSize(Class self, SEL _cmd, float size) {
  return make(self, Face, size, _cmd);
}

void dealloc(KSFont* self, SEL _cmd) {
  if (auto* m = static_cast<gw::FontMetrics*>(self->_metrics)) {
    pango_font_description_free(m->description);
    delete m;
  }
  ks::sendSuper<void>(&KSFont::_obrt_class, self, _cmd);
}

KSString* fontName(KSFont* self, SEL) {
  return KSString::class_()->stringWithUTF8String(gw::faces[self->_face].postScriptName);
}
KSString* familyName(KSFont* self, SEL) {
  return KSString::class_()->stringWithUTF8String(gw::faces[self->_face].family);
}
KSString* fullName(KSFont* self, SEL) {
  char text[96];
  snprintf(text, sizeof text, "%s %g", gw::faces[self->_face].postScriptName, static_cast<double>(self->_size));
  return KSString::class_()->stringWithUTF8String(text);
}
float pointSize(KSFont* self, SEL) { return self->_size; }
float ascender(KSFont* self, SEL) { return static_cast<float>(gw::metricsOf(self)->ascent); }
float descender(KSFont* self, SEL) { return static_cast<float>(-gw::metricsOf(self)->descent); }
float lineHeight(KSFont* self, SEL) { return static_cast<float>(gw::metricsOf(self)->height); }
BOOL isFixedPitch(KSFont* self, SEL) { return gw::faces[self->_face].fixedPitch ? YES : NO; }
KSSize maximumAdvancement(KSFont* self, SEL) {
  return KSMakeSize(static_cast<float>(gw::metricsOf(self)->maxAdvance), 0);
}

float widthOfString(KSFont* self, SEL, KSString* string) {
  if (!string) return 0;
  gw::FontMetrics* m = gw::metricsOf(self);
  PangoLayout* layout = gw::sharedLayout();
  pango_layout_set_attributes(layout, nullptr);
  pango_layout_set_width(layout, -1);
  pango_layout_set_font_description(layout, m->description);
  pango_layout_set_text(layout, string->UTF8String(), -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<float>(logical.width / double(PANGO_SCALE));
}

BOOL isEqual(KSFont* self, SEL, id other) {
  KSFont* f = ks::asIfInstance<KSFont>(other);
  return f && f->_face == self->_face && f->_size == self->_size ? YES : NO;
}
uint32_t hash(KSFont* self, SEL) { return static_cast<uint32_t>(self->_face) << 24 ^ static_cast<uint32_t>(self->_size * 64); }
KSString* description(KSFont* self, SEL) { return fullName(self, nullptr); }

}  // namespace

KS_CLASS_DEFINITION(KSFont, KSObject);
KS_REGISTER_CLASS(KSFont,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<fontName>("fontName"),
                      ks::method<familyName>("familyName"),
                      ks::method<fullName>("fullName"),
                      ks::method<pointSize>("pointSize"),
                      ks::method<ascender>("ascender"),
                      ks::method<descender>("descender"),
                      ks::method<lineHeight>("defaultLineHeightForFont"),
                      ks::method<widthOfString>("widthOfString:"),
                      ks::method<maximumAdvancement>("maximumAdvancement"),
                      ks::method<isFixedPitch>("isFixedPitch"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<hash>("hash"),
                      ks::method<description>("description"),
                  },
                  {
                      ks::method<withNameSize>("fontWithName:size:"),
                      ks::method<withFullName>("fontWithFullName:"),
                      ks::method<ofSize<0>>("userFontOfSize:"),
                      ks::method<ofSize<4>>("userFixedPitchFontOfSize:"),
                      ks::method<ofSize<0>>("systemFontOfSize:"),
                      ks::method<ofSize<1>>("boldSystemFontOfSize:"),
                  });
