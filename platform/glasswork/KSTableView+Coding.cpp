// Archiving of table views: after the control's fields, the columns, the
// data source (conditional), the header view, row height, spacing,
// colours, flags and the double action. The selection and the row count
// belong to the data shown, so they start empty and unknown. Each column
// read is put in this table; one already in another is refused.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/KSTableColumn.h"
#include "platform/glasswork/KSTableHeaderView.h"
#include "platform/glasswork/KSTableView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSTableView::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSTableView::_tableColumns>("tableColumns", &KSMutableArray::_classSlot),
    gw::coding::weak<&KSTableView::_dataSource>("dataSource"),
    gw::coding::object<&KSTableView::_headerView>("headerView", &KSTableHeaderView::_classSlot),
    gw::coding::value<&KSTableView::_rowHeight>("rowHeight"),
    gw::coding::value<&KSTableView::_intercellSpacing>("intercellSpacing"),
    gw::coding::object<&KSTableView::_gridColor>("gridColor", &KSColor::_classSlot),
    gw::coding::object<&KSTableView::_backgroundColor>("backgroundColor", &KSColor::_classSlot),
    gw::coding::value<&KSTableView::_drawsGrid>("drawsGrid"),
    gw::coding::value<&KSTableView::_allowsMultipleSelection>("allowsMultipleSelection"),
    gw::coding::value<&KSTableView::_allowsEmptySelection>("allowsEmptySelection"),
    gw::coding::value<&KSTableView::_allowsColumnReordering>("allowsColumnReordering"),
    gw::coding::value<&KSTableView::_allowsColumnResizing>("allowsColumnResizing"),
    gw::coding::value<&KSTableView::_doubleAction>("doubleAction"),
};

void encodeWithCoder(KSTableView* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSTableView* self, SEL cmd, KSCoder* coder) {
  self = ks::sendSuper<KSTableView*>(&KSTableView::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  // The columns and header view initWithFrame: made let go of the table.
  if (self->_headerView) self->_headerView->setTableView(nil);
  gw::coding::UndoOnRaise undo([self] {
    KSRelease(self->_tableColumns);
    self->_tableColumns = KSMutableArray::class_()->alloc()->init();
    if (self->_headerView) self->_headerView->setTableView(nil);
  });
  gw::coding::checkVersion(coder, "KSTableView", kVersion);
  gw::coding::decodeFields(coder, self, "KSTableView", fields);
  if (!self->_tableColumns || !(self->_rowHeight > 0) || !(self->_intercellSpacing.width >= 0) ||
      !(self->_intercellSpacing.height >= 0))
    gw::coding::inconsistent("KSTableView", "no columns, or a row height or spacing out of range");
  uint32_t n = self->_tableColumns->count();
  for (uint32_t i = 0; i < n; i++) {
    KSTableColumn* column = ks::asIfInstance<KSTableColumn>(self->_tableColumns->objectAtIndex(i));
    if (!column) gw::coding::inconsistent("KSTableView", "a column that is not a table column");
    if (column->_tableView || self->_tableColumns->indexOfObjectIdenticalTo(column) != i)
      gw::coding::inconsistent("KSTableView", "a column of two tables");
  }
  undo.dismiss();
  for (uint32_t i = 0; i < n; i++) ks::as<KSTableColumn>(self->_tableColumns->objectAtIndex(i))->setTableView(self);
  if (self->_headerView) self->_headerView->setTableView(self);
  self->_numberOfRows = -1;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTableView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
