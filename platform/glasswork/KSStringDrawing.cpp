// Text drawing and measuring over pango: a string is laid out on the kit's
// one layout (KSTextDrawing.h) as UTF-8 with one run per range of equal
// attributes, then measured or shown in the focused context's cairo state.
#include "platform/glasswork/KSStringDrawing.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSAttributedString.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSDrawing.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSTextDrawing.h"

namespace {

// A run of the laid-out text: bytes [start, end) of the UTF-8 text.
struct Run {
  int start, end;
  KSFont* font;
  double r, g, b, a;
  bool underline;
};

struct Text {
  std::string utf8;
  std::vector<Run> runs;
};

void addRun(Text& text, KSString* characters, KSDictionary* attributes) {
  Run run{static_cast<int>(text.utf8.size()), 0, nullptr, 0, 0, 0, 1, false};
  text.utf8 += characters ? characters->UTF8String() : "";
  run.end = static_cast<int>(text.utf8.size());
  if (attributes) {
    run.font = ks::asIfInstance<KSFont>(attributes->objectForKey(ks::str<"KSFont">()));
    if (KSColor* c = ks::asIfInstance<KSColor>(attributes->objectForKey(ks::str<"KSColor">()))) {
      run.r = c->_red;
      run.g = c->_green;
      run.b = c->_blue;
      run.a = c->_alpha;
    }
    if (KSNumber* u = ks::asIfInstance<KSNumber>(attributes->objectForKey(ks::str<"KSUnderline">())))
      run.underline = u->intValue() != 0;
  }
  if (!run.font) run.font = KSFont::class_()->userFontOfSize(12);
  text.runs.push_back(run);
}

Text plainText(KSString* string, KSDictionary* attributes) {
  Text text;
  addRun(text, string, attributes);
  return text;
}

Text attributedText(KSAttributedString* string) {
  Text text;
  KSString* characters = string->string();
  uint32_t length = string->length();
  for (uint32_t at = 0; at < length;) {
    KSRange range;
    KSDictionary* attributes = string->attributesAtIndex_effectiveRange(at, &range);
    if (range.length == 0) break;
    addRun(text, characters->substringWithRange(KSMakeRange(at, range.location + range.length - at)), attributes);
    at = range.location + range.length;
  }
  if (text.runs.empty()) addRun(text, nullptr, nullptr);
  return text;
}

void setRunAttributes(PangoLayout* layout, const Text& text);

// Fills the shared layout with text, broken to width (negative: no limit).
PangoLayout* lay(const Text& text, double width, PangoAlignment alignment = PANGO_ALIGN_LEFT) {
  PangoLayout* layout = gw::sharedLayout();
  pango_layout_set_alignment(layout, alignment);
  pango_layout_set_font_description(layout, gw::metricsOf(text.runs[0].font)->description);
  pango_layout_set_text(layout, text.utf8.c_str(), static_cast<int>(text.utf8.size()));
  // One run without underline is all in the layout's own font: no list.
  if (text.runs.size() == 1 && !text.runs[0].underline) {
    pango_layout_set_attributes(layout, nullptr);
  } else {
    setRunAttributes(layout, text);
  }
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_width(layout, width < 0 ? -1 : static_cast<int>(std::floor(width * PANGO_SCALE)));
  return layout;
}

void setRunAttributes(PangoLayout* layout, const Text& text) {
  PangoAttrList* list = pango_attr_list_new();
  for (const Run& run : text.runs) {
    auto add = [&](PangoAttribute* attribute) {
      attribute->start_index = static_cast<guint>(run.start);
      attribute->end_index = static_cast<guint>(run.end);
      pango_attr_list_insert(list, attribute);
    };
    add(pango_attr_font_desc_new(gw::metricsOf(run.font)->description));
    if (run.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
}

KSSize measure(const Text& text, double width) {
  PangoRectangle logical;
  pango_layout_get_extents(lay(text, width), nullptr, &logical);
  return KSMakeSize(static_cast<float>(logical.width / double(PANGO_SCALE)),
                    static_cast<float>(logical.height / double(PANGO_SCALE)));
}

const Run& runAt(const Text& text, int byte) {
  for (const Run& run : text.runs)
    if (byte >= run.start && byte < run.end) return run;
  return text.runs.back();
}

// Shows the layout with its top left at (x, top) of user space, one colour
// per run, and records each run. clip: the rectangle to clip to, or null.
void showLaid(PangoLayout* layout, const Text& text, double x, double y, const KSRect* clip);
double topOf(KSRect r);
void show(const Text& text, double width, double x, double y, const KSRect* clip) {
  if (!gw::focused()) return;
  showLaid(lay(text, width), text, x, y, clip);
}

// The same for a layout that lay filled with text already.
void showLaid(PangoLayout* layout, const Text& text, double x, double y, const KSRect* clip) {
  gw::Drawing* d = gw::focused();
  if (!d) return;
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  double height = logical.height / double(PANGO_SCALE);
  cairo_t* cr = d->cr;
  cairo_save(cr);
  if (clip) {
    cairo_rectangle(cr, clip->origin.x, clip->origin.y, clip->size.width, clip->size.height);
    cairo_clip(cr);
  }
  // Text reads downward: in a view whose y goes up, the box's top is at
  // the far y and the axis is turned over for the layout.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  bool upward = m.yy < 0;
  if (upward) {
    cairo_translate(cr, x, clip ? y : y + height);
    cairo_scale(cr, 1, -1);
  } else {
    cairo_translate(cr, x, y);
  }
  // Made once: text is drawn on the application's thread only.
  static cairo_font_options_t* const options = [] {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    return o;
  }();
  // Set only when they differ: setting them drops the state's font, which
  // cairo then looks up again for the run.
  static cairo_font_options_t* const current = cairo_font_options_create();
  cairo_get_font_options(cr, current);
  if (!cairo_font_options_equal(current, options)) cairo_set_font_options(cr, options);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    const Run& source = runAt(text, run->item->offset);
    PangoRectangle extents;
    pango_layout_iter_get_run_extents(iter, nullptr, &extents);
    double rx = extents.x / double(PANGO_SCALE), baseline = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE);
    cairo_move_to(cr, rx, baseline);
    cairo_set_source_rgba(cr, source.r, source.g, source.b, source.a);
    pango_cairo_show_glyph_item(cr, text.utf8.c_str(), run);
    if (d->recording) {
      std::string characters = text.utf8.substr(static_cast<size_t>(run->item->offset),
                                                static_cast<size_t>(run->item->length));
      char colour[96];
      snprintf(colour, sizeof colour, "rgba(%g,%g,%g,%g)", std::round(source.r * 10000) / 10000,
               std::round(source.g * 10000) / 10000, std::round(source.b * 10000) / 10000,
               std::round(source.a * 10000) / 10000);
      gw::record(d, "text \"" + characters + "\" font " + source.font->fullName()->UTF8String() + " at " +
                        gw::windowPoint(d, rx, baseline) + " " + colour + (source.underline ? " underline" : ""));
    }
    if (source.underline) {
      gw::FontMetrics* fm = gw::metricsOf(source.font);
      cairo_rectangle(cr, rx, baseline + fm->descent / 3, extents.width / double(PANGO_SCALE),
                      std::fmax(source.font->_size / 14.0, 1.0));
      cairo_fill(cr);
    }
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  cairo_restore(cr);
}

}  // namespace

namespace gw {

void drawAlignedString(KSString* string, KSRect rect, KSDictionary* attributes, int alignment) {
  if (!focused()) return;
  // Kept from one cell's string to the next, so drawing a table's cells
  // allocates no run list each: text is drawn on the application's thread only.
  static Text text;
  text.utf8.clear();
  text.runs.clear();
  addRun(text, string, attributes);
  PangoLayout* layout = lay(text, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  float width = static_cast<float>(logical.width / double(PANGO_SCALE));
  float height = static_cast<float>(logical.height / double(PANGO_SCALE));
  float x = rect.origin.x;
  if (alignment == 1) x += rect.size.width - width;  // right
  if (alignment == 2) x += (rect.size.width - width) / 2;  // centre
  float y = rect.origin.y + (rect.size.height - height) / 2;
  PSgsave();
  KSRectClip(rect);
  showLaid(layout, text, x, y, nullptr);
  PSgrestore();
}

PangoAlignment pangoAlignment(int alignment) {
  return alignment == 1 ? PANGO_ALIGN_RIGHT : alignment == 2 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT;
}

// The UTF-8 offset of UTF-16 index in text's characters.
int byteOf(KSAttributedString* text, uint32_t index) {
  if (index > text->length()) index = text->length();
  return static_cast<int>(strlen(text->string()->substringToIndex(index)->UTF8String()));
}

void drawText(KSAttributedString* text, KSRect rect, int alignment) {
  if (!focused()) return;
  Text t = attributedText(text);
  PangoLayout* layout = lay(t, rect.size.width, pangoAlignment(alignment));
  showLaid(layout, t, rect.origin.x, topOf(rect), &rect);
}

KSSize sizeOfText(KSAttributedString* text, float width, int alignment) {
  Text t = attributedText(text);
  PangoRectangle logical;
  pango_layout_get_extents(lay(t, width, pangoAlignment(alignment)), nullptr, &logical);
  return KSMakeSize(static_cast<float>(logical.width / double(PANGO_SCALE)),
                    static_cast<float>(logical.height / double(PANGO_SCALE)));
}

KSRect caretRectOfText(KSAttributedString* text, float width, int alignment, uint32_t index) {
  Text t = attributedText(text);
  PangoLayout* layout = lay(t, width, pangoAlignment(alignment));
  PangoRectangle pos;
  pango_layout_index_to_pos(layout, byteOf(text, index), &pos);
  return KSMakeRect(static_cast<float>(pos.x / double(PANGO_SCALE)), static_cast<float>(pos.y / double(PANGO_SCALE)), 1,
                    static_cast<float>(pos.height / double(PANGO_SCALE)));
}

uint32_t indexOfTextAtPoint(KSAttributedString* text, float width, int alignment, KSPoint p) {
  Text t = attributedText(text);
  PangoLayout* layout = lay(t, width, pangoAlignment(alignment));
  int byte = 0, trailing = 0;
  pango_layout_xy_to_index(layout, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE), &byte,
                           &trailing);
  // Past the middle of a character: after it.
  const char* at = t.utf8.c_str() + byte;
  for (; trailing > 0 && *at; trailing--) at = g_utf8_next_char(at);
  KSString* before = KSString::class_()->alloc()->initWithUTF8String(t.utf8.substr(0, static_cast<size_t>(at - t.utf8.c_str())).c_str());
  uint32_t index = before->length();
  KSRelease(before);
  return index;
}

}  // namespace gw

namespace {

KSSize sizeWithAttributes(KSString* self, SEL, KSDictionary* attributes) {
  return measure(plainText(self, attributes), -1);
}
void drawAtPoint(KSString* self, SEL, KSPoint p, KSDictionary* attributes) {
  show(plainText(self, attributes), -1, p.x, p.y, nullptr);
}
// The top of a rectangle in user space: its far y when y goes up.
double topOf(KSRect r) {
  gw::Drawing* d = gw::focused();
  if (!d) return r.origin.y;
  cairo_matrix_t m;
  cairo_get_matrix(d->cr, &m);
  return m.yy < 0 ? r.origin.y + r.size.height : r.origin.y;
}
void drawInRect(KSString* self, SEL, KSRect r, KSDictionary* attributes) {
  show(plainText(self, attributes), r.size.width, r.origin.x, topOf(r), &r);
}

KSSize attributedSize(KSAttributedString* self, SEL) { return measure(attributedText(self), -1); }
KSSize attributedSizeWithWidth(KSAttributedString* self, SEL, float width) {
  return measure(attributedText(self), width);
}
void attributedDrawAtPoint(KSAttributedString* self, SEL, KSPoint p) {
  show(attributedText(self), -1, p.x, p.y, nullptr);
}
void attributedDrawInRect(KSAttributedString* self, SEL, KSRect r) {
  show(attributedText(self), r.size.width, r.origin.x, topOf(r), &r);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, KSStringDrawing,
                     {
                         ks::method<sizeWithAttributes>("sizeWithAttributes:"),
                         ks::method<drawAtPoint>("drawAtPoint:withAttributes:"),
                         ks::method<drawInRect>("drawInRect:withAttributes:"),
                     });
KS_REGISTER_CATEGORY(KSAttributedString, KSStringDrawing,
                     {
                         ks::method<attributedSize>("size"),
                         ks::method<attributedSizeWithWidth>("sizeWithWidth:"),
                         ks::method<attributedDrawAtPoint>("drawAtPoint:"),
                         ks::method<attributedDrawInRect>("drawInRect:"),
                     });
