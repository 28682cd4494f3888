// The kit's string widths against pango alone in the same run: KSFont's
// widthOfString: over 10,000 different strings, against pango measuring the
// same UTF-8 strings on one reused layout of a context set up as the kit's
// (72 dots per inch, no hinting, positions not rounded). The kit adds the
// conversion to UTF-8, the message and the layout's reset per string.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSFont.h"

namespace {

constexpr int kStrings = 10000;

// Cell-like texts: a word, a number and a word, all different.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> made = [] {
    static const char* const words[] = {"alpha", "Beta", "gamma", "Delta", "epsilon", "Zeta", "eta", "Theta"};
    std::vector<std::string> all;
    for (int i = 0; i < kStrings; i++) {
      char text[64];
      snprintf(text, sizeof text, "%s %d %s", words[i % 8], i * 7919 % 100003, words[(i / 8) % 8]);
      all.push_back(text);
    }
    return all;
  }();
  return made;
}

KSArray* strings() {
  static KSArray* made = [] {
    KSMutableArray* all = KSMutableArray::class_()->alloc()->initWithCapacity(kStrings);
    for (const std::string& t : texts()) {
      KSString* string = KSString::class_()->alloc()->initWithUTF8String(t.c_str());
      all->addObject(string);
      KSRelease(string);
    }
    return static_cast<KSArray*>(all);
  }();
  return made;
}

void BM_KitStringWidths(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSFont* font = KSFont::class_()->fontWithName_size(ks::str<"DejaVuSans">(), 12)->retain();
  KSArray* all = strings();
  font->widthOfString(ks::str<"warm">());
  double total = 0;
  for (auto _ : state) {
    // As drawing a window does, inside one event's pool.
    ks::AutoreleasePool inner;
    for (uint32_t i = 0; i < kStrings; i++) total += font->widthOfString(ks::as<KSString>(all->objectAtIndex(i)));
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kStrings);
  KSRelease(font);
}

void BM_PangoStringWidths(benchmark::State& state) {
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
  const std::vector<std::string>& all = texts();
  double total = 0;
  for (auto _ : state) {
    for (const std::string& t : all) {
      pango_layout_set_text(layout, t.c_str(), static_cast<int>(t.size()));
      PangoRectangle logical;
      pango_layout_get_extents(layout, nullptr, &logical);
      total += logical.width / double(PANGO_SCALE);
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kStrings);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  g_object_unref(map);
}

}  // namespace

BENCHMARK(BM_KitStringWidths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoStringWidths)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_KitStringWidths", "BM_PangoStringWidths");
