#include "ovinterface/tests/table_association_support.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSEvent.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

namespace {

using ks::sel;
using ks::str;

BOOL setValueAtIndex(TVRefusingGroup* self, SEL cmd, id value, uint32_t index, KSString* key) {
  if (value && ks::rootFace(value)->isEqual(str<"bad">())) return NO;
  return ks::sendSuper<BOOL>(&TVRefusingGroup::_obrt_class, self, cmd, value, index, key);
}

}  // namespace

KS_CLASS_DEFINITION(TVRefusingGroup, AssocAskingGroup);
KS_REGISTER_CLASS(TVRefusingGroup, {ks::method<setValueAtIndex>("setValue:forObjectAtIndex:key:")});

namespace ovitest {

void TableAssociationTest::SetUp() {
  DisplayGroupTest::SetUp();
  KSRelease(group);
  auto* refusing = TVRefusingGroup::class_()->alloc()->init();
  refusing->_recorder = &recorder;
  refusing->setDataSource(source);
  refusing->fetch();
  group = refusing;
  endOfEvent();
}

void TableAssociationTest::TearDown() {
  if (window) {
    window->orderOut(nil);
    KSRelease(window);
  }
  application->discardEventsMatchingMask_beforeEvent(KSAnyEventMask, nil);
  DisplayGroupTest::TearDown();
}

void TableAssociationTest::make(bool recording, bool bindColumns) {
  window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, 240, 140), KSTitledWindowMask, recording ? KSBackingStoreRecording : KSBackingStoreBuffered,
      NO);
  window->setTitle(S("People"));
  window->makeKeyAndOrderFront(nil);
  scroll = ks::as<KSScrollView>(KSScrollView::class_()->alloc()->initWithFrame(KSMakeRect(10, 10, 216, 119)));
  scroll->setBorderType(KSBezelBorder);
  scroll->setHasVerticalScroller(YES);
  ks::as<KSView>(scroll)->setTag(7);
  window->contentView()->addSubview(scroll);
  KSRelease(scroll);
  table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0))->autorelease());
  table->setRowHeight(17);
  table->setIntercellSpacing(KSMakeSize(3, 2));
  table->setAllowsMultipleSelection(YES);
  for (const char* title : {"Name", "Age"}) {
    KSTableColumn* c = KSTableColumn::class_()->alloc()->initWithIdentifier(nil);
    c->setWidth(87);
    c->setEditable(YES);
    c->headerCell()->setStringValue(S(title));
    table->addTableColumn(c);
    KSRelease(c);
  }
  scroll->setDocumentView(table);
  if (bindColumns) {
    bindColumn(0, "name");
    bindColumn(1, "age");
  }
}

OVColumnAssociation* TableAssociationTest::bindColumn(int index, const char* key) {
  auto* made = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column(index)));
  made->bindAspect_displayGroup_key(str<"value">(), group, S(key));
  made->establishConnection();
  made->release();
  return made;
}

KSTableColumn* TableAssociationTest::column(int index) {
  return ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(uint32_t(index)));
}

OVTableViewAssociation* TableAssociationTest::tableAssociation() {
  id source = table->dataSource();
  return ov::association::isInstanceOf(source, OVTableViewAssociation::class_()) ? ks::as<OVTableViewAssociation>(source)
                                                                                   : nullptr;
}

KSPoint TableAssociationTest::cellPoint(int c, int row) {
  KSRect f = table->frameOfCellAtColumn_row(c, row);
  return KSMakePoint(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2);
}

std::string TableAssociationTest::tableSelection() {
  std::string s;
  KSEnumerator* e = table->selectedRowEnumerator();
  while (id n = e->nextObject()) s += (s.empty() ? "" : " ") + std::to_string(ks::as<KSNumber>(n)->intValue());
  return s;
}

void TableAssociationTest::pump() {
  for (;;) {
    ks::AutoreleasePool inner;
    KSEvent* e = application->nextEventMatchingMask_untilDate_inMode_dequeue(
        KSAnyEventMask, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05), KSDefaultRunLoopMode, YES);
    if (!e) break;
    application->sendEvent(e);
  }
  endOfEvent();
}

}  // namespace ovitest
