// The table tests' data source, delegate and fixture.
#include "platform/glasswork/tests/table_test_support.h"

#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSNotification.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSCell.h"

namespace {

using gwtest::hear;
using gwtest::utf8;

using gwtest::describe;
std::string idOf(KSTableColumn* c) { return describe(c->identifier()); }

int rowsOf(GWTableSource* self, SEL, KSTableView*) { return self->rows; }
id valueOf(GWTableSource* self, SEL, KSTableView*, KSTableColumn* c, int row) {
  self->asks++;
  if (self->answersNil) return nil;
  return KSString::class_()->stringWithFormat(ks::str<"%@%d">(), c->identifier(), row);
}
void setValue(GWTableSource*, SEL, KSTableView* t, id value, KSTableColumn* c, int row) {
  hear("set " + describe(value) + " column " + idOf(c) + " row " + std::to_string(row) + " while table value " +
       describe(t->objectValue()));
}

BOOL shouldSelect(GWTableWatcher* self, SEL, KSTableView*, int row) {
  hear("shouldSelectRow " + std::to_string(row));
  return row != self->refusedRow;
}
void selectionDidChange(GWTableWatcher*, SEL, KSNotification* n) {
  hear("selectionDidChange " + std::to_string(ks::as<KSTableView>(n->object())->numberOfSelectedRows()));
}
void columnDidMove(GWTableWatcher*, SEL, KSNotification* n) {
  KSDictionary* info = n->userInfo();
  hear("columnDidMove " + describe(info->objectForKey(ks::str<"KSOldColumn">())) + " to " +
       describe(info->objectForKey(ks::str<"KSNewColumn">())));
}
void columnDidResize(GWTableWatcher*, SEL, KSNotification* n) {
  KSTableColumn* c = ks::as<KSTableColumn>(n->userInfo()->objectForKey(ks::str<"KSTableColumn">()));
  hear("columnDidResize " + idOf(c) + " from " + describe(n->userInfo()->objectForKey(ks::str<"KSOldWidth">())));
}
void willDisplay(GWTableWatcher* self, SEL, KSTableView*, KSCell*, KSTableColumn*, int) { self->displayed++; }
BOOL shouldEdit(GWTableWatcher* self, SEL, KSTableView*, KSTableColumn* c, int row) {
  hear("shouldEdit " + idOf(c) + " " + std::to_string(row));
  return !self->refusesEdit;
}
BOOL tableWatcherShouldBegin(GWTableWatcher*, SEL, KSControl*, KSText*) {
  hear("textShouldBeginEditing");
  return YES;
}
BOOL tableWatcherFailed(GWTableWatcher* self, SEL, KSControl*, KSString* s, KSString* error) {
  hear("didFailToFormatString " + utf8(s) + " (" + utf8(error) + ")");
  return self->acceptsUnformatted;
}
BOOL tableWatcherIsValid(GWTableWatcher* self, SEL, KSControl* c, id value) {
  hear("isValidObject " + describe(value) + " while table value " + describe(c->objectValue()));
  return !self->refusesValue;
}

}  // namespace

KS_CLASS_DEFINITION(GWTableSource, KSObject);
KS_REGISTER_CLASS(GWTableSource, {
                                     ks::method<rowsOf>("numberOfRowsInTableView:"),
                                     ks::method<valueOf>("tableView:objectValueForTableColumn:row:"),
                                 });
KS_CLASS_DEFINITION(GWEditableTableSource, GWTableSource);
KS_REGISTER_CLASS(GWEditableTableSource, {
                                             ks::method<setValue>("tableView:setObjectValue:forTableColumn:row:"),
                                         });
KS_CLASS_DEFINITION(GWTableWatcher, KSObject);
KS_REGISTER_CLASS(GWTableWatcher, {
                                      ks::method<shouldSelect>("tableView:shouldSelectRow:"),
                                      ks::method<selectionDidChange>("tableViewSelectionDidChange:"),
                                      ks::method<columnDidMove>("tableViewColumnDidMove:"),
                                      ks::method<columnDidResize>("tableViewColumnDidResize:"),
                                      ks::method<shouldEdit>("tableView:shouldEditTableColumn:row:"),
                                      ks::method<willDisplay>("tableView:willDisplayCell:forTableColumn:row:"),
                                      ks::method<tableWatcherShouldBegin>("control:textShouldBeginEditing:"),
                                      ks::method<tableWatcherFailed>("control:didFailToFormatString:errorDescription:"),
                                      ks::method<tableWatcherIsValid>("control:isValidObject:"),
                                  });

namespace gwtest {

void TableTest::make(int rows, bool editable) {
  w->makeKeyAndOrderFront(nil);
  scroll = ks::as<KSScrollView>(view(KSScrollView::class_(), w->contentView(), KSMakeRect(10, 10, 216, 224), 7));
  scroll->setBorderType(KSBezelBorder);
  scroll->setHasVerticalScroller(YES);
  table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0))->autorelease());
  table->setRowHeight(17);
  table->setIntercellSpacing(KSMakeSize(3, 2));
  for (const char* name : {"a", "b", "c", "d"}) {
    KSTableColumn* c = KSTableColumn::class_()->alloc()->initWithIdentifier(KSString::class_()->stringWithUTF8String(name));
    c->setWidth(87);
    c->headerCell()->setStringValue(KSString::class_()->stringWithUTF8String(name));
    table->addTableColumn(c);
    KSRelease(c);
  }
  source = editable ? GWEditableTableSource::class_()->alloc()->init()->autorelease()
                    : GWTableSource::class_()->alloc()->init()->autorelease();
  source->rows = rows;
  watcher = GWTableWatcher::class_()->alloc()->init()->autorelease();
  watcher->refusedRow = -1;
  table->setDataSource(source);
  table->setDelegate(watcher);
  scroll->setDocumentView(table);
}

KSPoint TableTest::cellPoint(int column, int row) {
  KSRect f = table->frameOfCellAtColumn_row(column, row);
  return KSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
}

std::string TableTest::selection() {
  std::string s;
  KSEnumerator* e = table->selectedRowEnumerator();
  while (id n = e->nextObject()) s += (s.empty() ? "" : " ") + std::to_string(ks::as<KSNumber>(n)->intValue());
  return s;
}

}  // namespace gwtest
