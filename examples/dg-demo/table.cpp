// The table picture: five people (mutable dictionaries, name and age) in a
// dictionary data source, fetched by a display group sorted by name and
// shown by a table of two columns, each bound to a key by a column
// association (the table gets its table association from the first);
// selecting rows 1 and 3 in the group selects them in the table at the
// end of the event.
#include "examples/dg-demo/pictures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDelayedObserverQueue.h"
#include "ovcontrol/OVSortOrdering.h"
#include "ovinterface/OVColumnAssociation.h"
#include "ovinterface/OVDictionaryDataSource.h"
#include "ovinterface/OVDisplayGroup.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSWindow.h"

namespace dgdemo {

namespace {

using ks::str;

id person(const char* name, int age) {
  KSMutableDictionary* p = KSMutableDictionary::class_()->dictionary();
  p->setObject_forKey(KSString::class_()->stringWithUTF8String(name), str<"name">());
  p->setObject_forKey(KSNumber::class_()->numberWithInt(age), str<"age">());
  return p;
}

void bindColumn(KSTableColumn* column, OVDisplayGroup* group, KSString* key) {
  auto* a = ks::as<OVColumnAssociation>(OVColumnAssociation::class_()->alloc()->initWithObject(column));
  a->bindAspect_displayGroup_key(str<"value">(), group, key);
  a->establishConnection();
  a->release();  // the registry keeps it while the column lives
}

}  // namespace

KSWindow* tableWindow(std::vector<id>& keep) {
  OVDictionaryDataSource* source = OVDictionaryDataSource::class_()->alloc()->init();
  source->setArray(KSArray::class_()->arrayWithObjects(person("Ann", 34), person("Bob", 27), person("Cid", 45),
                                                       person("Dee", 19), person("Eve", 52)));
  OVDisplayGroup* group = OVDisplayGroup::class_()->alloc()->init();
  group->setDataSource(source);
  group->setSortOrderings(KSArray::class_()->arrayWithObject(
      OVSortOrdering::class_()->sortOrderingWithKey_selector(str<"name">(), ks::sel<"compareAscending:">())));
  group->fetch();
  keep.push_back(group);
  keep.push_back(source);

  KSWindow* window = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, 300, 160), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  window->setTitle(str<"People">());
  auto* scroll = ks::as<KSScrollView>(KSScrollView::class_()->alloc()->initWithFrame(KSMakeRect(10, 10, 280, 140)));
  scroll->setBorderType(KSBezelBorder);
  scroll->setHasVerticalScroller(YES);
  window->contentView()->addSubview(scroll);
  KSRelease(scroll);
  auto* table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
  table->setRowHeight(17);
  table->setIntercellSpacing(KSMakeSize(3, 2));
  table->setAllowsMultipleSelection(YES);
  struct {
    const char* title;
    KSString* key;
    float width;
  } columns[] = {{"Name", str<"name">(), 160}, {"Age", str<"age">(), 90}};
  for (const auto& c : columns) {
    KSTableColumn* column = KSTableColumn::class_()->alloc()->initWithIdentifier(nil);
    column->setWidth(c.width);
    column->headerCell()->setStringValue(KSString::class_()->stringWithUTF8String(c.title));
    table->addTableColumn(column);
    KSRelease(column);
  }
  scroll->setDocumentView(table);
  KSRelease(table);
  for (uint32_t i = 0; i < 2; i++)
    bindColumn(ks::as<KSTableColumn>(table->tableColumns()->objectAtIndex(i)), group, columns[i].key);

  group->setSelectionIndexes(KSArray::class_()->arrayWithObjects(KSNumber::class_()->numberWithInt(1),
                                                                 KSNumber::class_()->numberWithInt(3)));
  // The end of the event: the table association copies the selection.
  OVDelayedObserverQueue::class_()->defaultObserverQueue()->notifyObserversUpToPriority(6);
  return window;
}

}  // namespace dgdemo
