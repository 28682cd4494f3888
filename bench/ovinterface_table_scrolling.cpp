// The kit table benchmark's scroll (100,000 rows, four columns of text,
// scrolled by one screen 300 times into a window's image) with the rows
// coming from a display group of 100,000 dictionaries through a table view
// association and four column associations, against the same plain cairo
// and pango loop drawing the same cells. Over the kit table's own cost the
// associations add, per cell, a key-value read of the row's object and
// the per-row appearance question.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 4;
constexpr int kStrings = 10000;  // distinct texts per column
constexpr int kScreens = 300;
constexpr float kWidth = 90, kPitch = 19, kCellHeight = 17;
constexpr float kClipWidth = 360, kClipHeight = 400;

const std::vector<std::string>& texts() {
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
const std::string& textAt(int row, int column) { return texts()[static_cast<size_t>((row % kStrings) * kColumns + column)]; }

KSArray* strings() {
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

// Row r: a dictionary whose "c0" to "c3" are the preformatted strings
// (r mod 10,000, c), the strings shared.
KSArray* rowObjects() {
  KSMutableArray* rows = KSMutableArray::class_()->array();
  KSString* keys[kColumns];
  for (int c = 0; c < kColumns; c++) keys[c] = KSString::class_()->stringWithUTF8String(("c" + std::to_string(c)).c_str());
  for (int r = 0; r < kRows; r++) {
    KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
    for (int c = 0; c < kColumns; c++)
      row->setObject_forKey(strings()->objectAtIndex(static_cast<uint32_t>((r % kStrings) * kColumns + c)), keys[c]);
    rows->addObject(row);
  }
  return rows;
}

void BM_AssociatedTableScrolling(benchmark::State& state) {
  ks::AutoreleasePool pool;
  KSApplication::class_()->sharedApplication();
  KSWindow* w = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(0, 0, kClipWidth, kClipHeight + 20), 0, KSBackingStoreBuffered, NO);
  KSScrollView* scroll =
      ks::as<KSScrollView>(KSScrollView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, kClipWidth, kClipHeight + 20)));
  w->contentView()->addSubview(scroll);
  KSTableView* table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
  table->setRowHeight(kCellHeight);
  table->setIntercellSpacing(KSMakeSize(3, 2));
  OVDictionaryDataSource* source = OVDictionaryDataSource::class_()->alloc()->init();
  {
    ks::AutoreleasePool made;
    source->setArray(rowObjects());
  }
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init();
  group->setDataSource(source);
  group->fetch();
  scroll->setDocumentView(table);
  // The first column association gives the table its table association.
  for (int c = 0; c < kColumns; c++) {
    KSTableColumn* column = KSTableColumn::class_()->alloc()->initWithIdentifier(nil);
    column->setWidth(kWidth - 3);
    table->addTableColumn(column);
    auto* a = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column));
    a->bindAspect_displayGroup_key(ks::str<"value">(), group,
                                   KSString::class_()->stringWithUTF8String(("c" + std::to_string(c)).c_str()));
    a->establishConnection();
    a->release();
    KSRelease(column);
  }
  if (table->numberOfRows() != kRows) state.SkipWithError("the table does not show the group's rows");
  w->display();
  for (auto _ : state) {
    for (int s = 1; s <= kScreens; s++) {
      // As the application does, a pool for each event's drawing.
      ks::AutoreleasePool inner;
      table->scrollPoint(KSMakePoint(0, s * kClipHeight));
      w->displayIfNeeded();
    }
    table->scrollPoint(KSMakePoint(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kScreens);
  w->orderOut(nil);
  KSRelease(table);
  KSRelease(scroll);
  KSRelease(w);
  group->setDataSource(nil);
  KSRelease(group);
  KSRelease(source);
}

void BM_CairoTableScrolling(benchmark::State& state) {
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

}  // namespace

BENCHMARK(BM_AssociatedTableScrolling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoTableScrolling)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_AssociatedTableScrolling", "BM_CairoTableScrolling");
