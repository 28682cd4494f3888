// The demo windows: every control, and a scrolled table, at fixed places,
// so that a picture of a window can be checked pixel by pixel.
#include "platform/glasswork/demos/GWDemos.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSBox.h"
#include "platform/glasswork/KSButton.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSComboBox.h"
#include "platform/glasswork/KSForm.h"
#include "platform/glasswork/KSGraphics.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/KSImageView.h"
#include "platform/glasswork/KSMatrix.h"
#include "platform/glasswork/KSPopUpButton.h"
#include "platform/glasswork/KSScrollView.h"
#include "platform/glasswork/KSSplitView.h"
#include "platform/glasswork/KSTabView.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableView.h"
#include "platform/glasswork/KSTextField.h"
#include "platform/glasswork/KSWindow.h"

namespace {

KSString* text(const char* s) { return KSString::class_()->stringWithUTF8String(s); }

template <class T>
T* add(KSView* parent, KSRect frame) {
  T* v = ks::as<T>(T::class_()->alloc()->initWithFrame(frame));
  parent->addSubview(v);
  KSRelease(v);
  return v;
}

}  // namespace

// The table demo's rows, one source for the process (a table does not
// retain its data source).
struct GWDemoTableSource : KSObject {
  KS_CLASS_FACE(GWDemoTableSource)
};

namespace {

int numberOfRows(GWDemoTableSource*, SEL, KSTableView*) { return 40; }

id valueOf(GWDemoTableSource*, SEL, KSTableView*, KSTableColumn* column, int row) {
  return ks::format("%@ %d", column->identifier(), row + 1);
}

}  // namespace

KS_CLASS_DEFINITION(GWDemoTableSource, KSObject);
KS_REGISTER_CLASS(GWDemoTableSource, {ks::method<numberOfRows>("numberOfRowsInTableView:"),
                                      ks::method<valueOf>("tableView:objectValueForTableColumn:row:")});

namespace gw::demo {

// Frames in the window's coordinates.
KSWindow* controlsWindow() {
  KSWindow* w = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(100, 100, 360, 420), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  w->setTitle(ks::str<"Controls">());
  w->setBackgroundColor(KSColor::class_()->windowBackgroundColor());
  KSView* content = w->contentView();

  KSButton* push = add<KSButton>(content, KSMakeRect(20, 20, 100, 24));  // a push button
  push->setTitle(ks::str<"Push">());
  KSButton* check = add<KSButton>(content, KSMakeRect(140, 22, 100, 20));  // a checked box
  check->setButtonType(KSSwitchButton);
  check->setTitle(ks::str<"Checked">());
  check->setState(KSOnState);
  KSButton* toggle = add<KSButton>(content, KSMakeRect(250, 20, 90, 24));
  toggle->setButtonType(KSPushOnPushOffButton);
  toggle->setTitle(ks::str<"On">());
  toggle->setState(KSOnState);

  KSButtonCell* radio = ks::as<KSButtonCell>(KSButtonCell::class_()->alloc()->initTextCell(ks::str<"Radio">()));
  radio->setButtonType(KSRadioButton);
  KSMatrix* radios = ks::as<KSMatrix>(KSMatrix::class_()->alloc()->initWithFrame_mode_prototype_numberOfRows_numberOfColumns(
      KSMakeRect(20, 60, 200, 20), KSRadioModeMatrix, radio, 1, 3));
  KSRelease(radio);
  radios->setCellSize(KSMakeSize(64, 20));
  const char* names[] = {"One", "Two", "Three"};
  for (int i = 0; i < 3; i++) radios->cellAtRow_column(0, i)->setTitle(text(names[i]));
  radios->selectCellAtRow_column(0, 1);
  content->addSubview(radios);
  KSRelease(radios);

  KSTextField* field = add<KSTextField>(content, KSMakeRect(20, 100, 150, 22));  // a field
  field->setStringValue(ks::str<"Text field">());
  KSSecureTextField* secret = add<KSSecureTextField>(content, KSMakeRect(190, 100, 150, 22));
  secret->setStringValue(ks::str<"secret">());

  KSPopUpButton* popUp = add<KSPopUpButton>(content, KSMakeRect(20, 140, 150, 24));
  popUp->addItemsWithTitles(KSArray::class_()->arrayWithObjects(text("Pop-up"), text("Second")));
  KSComboBox* combo = add<KSComboBox>(content, KSMakeRect(190, 140, 150, 22));
  combo->addItemsWithObjectValues(KSArray::class_()->arrayWithObjects(text("Combo"), text("Box")));
  combo->selectItemAtIndex(0);

  KSForm* form = add<KSForm>(content, KSMakeRect(20, 180, 320, 100));
  form->addEntry(ks::str<"Name:">())->setStringValue(ks::str<"Glasswork">());
  form->addEntry(ks::str<"Version:">())->setStringValue(ks::str<"3">());
  form->sizeToCells();

  // Above the form: a box holding an image view, and a tab view over a split view.
  KSBox* box = add<KSBox>(content, KSMakeRect(20, 300, 150, 100));
  box->setTitle(ks::str<"Box">());
  KSImage* swatch = ks::as<KSImage>(KSImage::class_()->alloc()->initWithSize(KSMakeSize(24, 24)));
  swatch->lockFocus();
  KSColor::class_()->blueColor()->set();
  KSRectFill(KSMakeRect(0, 0, 24, 24));
  swatch->unlockFocus();
  KSImageView* image = add<KSImageView>(box->contentView(), KSMakeRect(10, 10, 40, 40));
  image->setImageFrameStyle(KSImageFramePhoto);
  image->setImage(swatch);
  KSRelease(swatch);
  KSTabView* tabs = add<KSTabView>(content, KSMakeRect(190, 300, 150, 100));
  for (const char* label : {"Tab", "Other"}) {
    KSTabViewItem* item = KSTabViewItem::class_()->alloc()->initWithIdentifier(text(label));
    item->setLabel(text(label));
    KSSplitView* split = ks::as<KSSplitView>(KSSplitView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 150, 76)));
    split->setVertical(YES);
    add<KSTextField>(split, KSMakeRect(0, 0, 0, 0))->setStringValue(ks::str<"Left">());
    add<KSTextField>(split, KSMakeRect(0, 0, 0, 0))->setStringValue(ks::str<"Right">());
    split->adjustSubviews();
    item->setView(split);
    KSRelease(split);
    tabs->addTabViewItem(item);
    KSRelease(item);
  }
  return w;
}

KSWindow* tableWindow() {
  static GWDemoTableSource* source = ks::as<GWDemoTableSource>(GWDemoTableSource::class_()->alloc()->init());
  KSWindow* w = KSWindow::class_()->alloc()->initWithContentRect_styleMask_backing_defer(
      KSMakeRect(120, 120, 360, 300), KSTitledWindowMask, KSBackingStoreBuffered, NO);
  w->setTitle(ks::str<"Table">());
  KSScrollView* scroll = add<KSScrollView>(w->contentView(), KSMakeRect(20, 20, 320, 260));
  scroll->setBorderType(KSBezelBorder);
  scroll->setHasVerticalScroller(YES);
  KSTableView* table = ks::as<KSTableView>(KSTableView::class_()->alloc()->initWithFrame(KSMakeRect(0, 0, 0, 0)));
  table->setRowHeight(17);
  table->setIntercellSpacing(KSMakeSize(3, 2));
  table->setDrawsGrid(YES);
  table->setAllowsMultipleSelection(YES);
  struct Column {
    const char* name;
    float width;
  } const columns[] = {{"Name", 120}, {"Kind", 90}, {"Size", 80}};
  for (const Column& c : columns) {
    KSTableColumn* column = KSTableColumn::class_()->alloc()->initWithIdentifier(text(c.name));
    column->setWidth(c.width);
    column->headerCell()->setStringValue(text(c.name));
    table->addTableColumn(column);
    KSRelease(column);
  }
  table->setDataSource(source);
  scroll->setDocumentView(table);
  KSRelease(table);
  table->selectRow_byExtendingSelection(2, NO);
  return w;
}

}  // namespace gw::demo
