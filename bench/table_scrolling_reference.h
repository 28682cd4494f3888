// The table-scrolling benchmarks' common ground: their table (100,000
// rows of four columns of preformatted text, 10,000 distinct texts a
// column, scrolled by one screen 300 times) and the reference both
// measure against, the plain cairo and pango loop drawing the same cells;
// and the measured loop itself, the kit's table scrolled the same way.
#pragma once

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSGeometry.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

namespace tablebench {

constexpr int kRows = 100000;
constexpr int kColumns = 4;
constexpr int kStrings = 10000;  // distinct texts per column
constexpr int kScreens = 300;
constexpr float kWidth = 90, kPitch = 19, kCellHeight = 17;
constexpr float kClipWidth = 360, kClipHeight = 400;

inline const std::vector<std::string>& texts() {
  static const std::vector<std::string> made = [] {
    static const char* const words[] = {"alpha", "Beta", "gamma", "Delta", "epsilon", "Zeta", "eta", "Theta"};
    std::vector<std::string> all;
    for (int i = 0; i < kStrings * kColumns; i++) {
      char text[64];
      snprintf(text, sizeof text, "%s %d", words[i % 8], i * 7919 % 100003);
      all.push_back(text);
    }
    return all;
  }();
  return made;
}
inline const std::string& textAt(int row, int column) { return texts()[static_cast<size_t>((row % kStrings) * kColumns + column)]; }

inline KSArray* strings() {
  static KSArray* made = [] {
    KSMutableArray* all = KSMutableArray::class_()->alloc()->initWithCapacity(kStrings * kColumns);
    for (const std::string& t : texts()) {
      KSString* s = KSString::class_()->alloc()->initWithUTF8String(t.c_str());
      all->addObject(s);
      KSRelease(s);
    }
    return static_cast<KSArray*>(all);
  }();
  return made;
}

// The reference: each screen of the clip view's part of the window, below
// the header, painted and its visible cells drawn with one layout.
inline void cairoTableScrolling(benchmark::State& state) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kClipWidth), static_cast<int>(kClipHeight + 20));
  cairo_t* cr = cairo_create(surface);
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  pango_cairo_context_set_resolution(context, 72);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans");
  pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  for (auto _ : state) {
    for (int s = 1; s <= kScreens; s++) {
      float top = s * kClipHeight;
      // The clip view's part of the window, below the header.
      cairo_save(cr);
      cairo_rectangle(cr, 0, 20, kClipWidth, kClipHeight);
      cairo_clip(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_translate(cr, 0, 20 - top);
      int first = static_cast<int>(top / kPitch), last = static_cast<int>((top + kClipHeight) / kPitch);
      for (int r = first; r <= last && r < kRows; r++) {
        for (int c = 0; c < kColumns; c++) {
          const std::string& t = textAt(r, c);
          cairo_save(cr);
          cairo_rectangle(cr, c * kWidth + 1.5, r * kPitch + 1, kWidth - 3, kCellHeight);
          cairo_clip(cr);
          cairo_set_source_rgb(cr, 0, 0, 0);
          pango_layout_set_text(layout, t.c_str(), static_cast<int>(t.size()));
          cairo_move_to(cr, c * kWidth + 3.5, r * kPitch + 1);
          pango_cairo_show_layout(cr, layout);
          cairo_restore(cr);
        }
      }
      cairo_restore(cr);
    }
  }
  state.SetItemsProcessed(state.iterations() * kScreens);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// The measured loop: the table in its window scrolled down by one screen
// kScreens times and drawn each time, then back to the top.
inline void scrollTable(benchmark::State& state, KSTableView* table, KSWindow* window) {
  window->display();
  for (auto _ : state) {
    for (int s = 1; s <= kScreens; s++) {
      // As the application does, a pool for each event's drawing.
      ks::AutoreleasePool inner;
      table->scrollPoint(KSMakePoint(0, s * kClipHeight));
      window->displayIfNeeded();
    }
    table->scrollPoint(KSMakePoint(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kScreens);
}

}  // namespace tablebench
