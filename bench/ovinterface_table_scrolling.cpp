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
#include "table_scrolling_reference.h"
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

using namespace tablebench;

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
  scrollTable(state, table, w);
  w->orderOut(nil);
  KSRelease(table);
  KSRelease(scroll);
  KSRelease(w);
  group->setDataSource(nil);
  KSRelease(group);
  KSRelease(source);
}

void BM_CairoTableScrolling(benchmark::State& state) { cairoTableScrolling(state); }

}  // namespace

BENCHMARK(BM_AssociatedTableScrolling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoTableScrolling)->Unit(benchmark::kMillisecond);
TARVO_RATIO("BM_AssociatedTableScrolling", "BM_CairoTableScrolling");
