// A table of 100,000 rows and four columns of text scrolled by one screen
// 300 times into a window's image, through KSTableView and a data source
// answering preformatted strings, against a plain cairo and pango loop
// drawing the same cells: the same strings, the same clip and fill for
// the clip view and each cell, the same font and one reused layout. The
// kit adds the scroll view's bookkeeping, the display of the clip view
// and table, the data source's messages and the cells' drawing.
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "table_scrolling_reference.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSClipView.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

// Answers row r of column c as the preformatted string (r mod 10,000, c).
struct GWBenchRows : KSObject {
  KS_CLASS_FACE(GWBenchRows)
};

namespace {

using namespace tablebench;

int rowsOf(GWBenchRows*, SEL, KSTableView*) { return kRows; }
id valueOf(GWBenchRows*, SEL, KSTableView*, KSTableColumn* c, int row) {
  int column = ks::as<KSNumber>(c->identifier())->intValue();
  return strings()->objectAtIndex(static_cast<uint32_t>((row % kStrings) * kColumns + column));
}

}  // namespace

KS_CLASS_DEFINITION(GWBenchRows, KSObject);
KS_REGISTER_CLASS(GWBenchRows, {
                                   ks::method<rowsOf>("numberOfRowsInTableView:"),
                                   ks::method<valueOf>("tableView:objectValueForTableColumn:row:"),
                               });

namespace {

void BM_KitTableScrolling(benchmark::State& state) {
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
  for (int c = 0; c < kColumns; c++) {
    KSTableColumn* column = KSTableColumn::class_()->alloc()->initWithIdentifier(KSNumber::class_()->numberWithInt(c));
    column->setWidth(kWidth - 3);
    table->addTableColumn(column);
    KSRelease(column);
  }
  GWBenchRows* rows = GWBenchRows::class_()->alloc()->init();
  table->setDataSource(rows);
  scroll->setDocumentView(table);
  scrollTable(state, table, w);
  w->orderOut(nil);
  KSRelease(table);
  KSRelease(scroll);
  KSRelease(rows);
  KSRelease(w);
}

void BM_CairoTableScrolling(benchmark::State& state) { cairoTableScrolling(state); }

}  // namespace

BENCHMARK(BM_KitTableScrolling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoTableScrolling)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_KitTableScrolling", "BM_CairoTableScrolling");
