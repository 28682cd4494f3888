// Archiving of table columns: identifier, widths, header and data cells and
// the two flags. The table that holds the column puts it in place when it
// is read; widths are checked to lie in order.
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSTableColumn.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSTableColumn::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSTableColumn::_identifier>("identifier"),
    gw::coding::value<&KSTableColumn::_width>("width"),
    gw::coding::value<&KSTableColumn::_minWidth>("minWidth"),
    gw::coding::value<&KSTableColumn::_maxWidth>("maxWidth"),
    gw::coding::object<&KSTableColumn::_headerCell>("headerCell", &KSCell::_classSlot),
    gw::coding::object<&KSTableColumn::_dataCell>("dataCell", &KSCell::_classSlot),
    gw::coding::value<&KSTableColumn::_editable>("editable"),
    gw::coding::value<&KSTableColumn::_resizable>("resizable"),
};

void encodeWithCoder(KSTableColumn* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSTableColumn* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSTableColumn", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSTableColumn", fields);
  if (!(self->_minWidth >= 0 && self->_minWidth <= self->_width && self->_width <= self->_maxWidth) ||
      !self->_headerCell || !self->_dataCell)
    gw::coding::inconsistent("KSTableColumn", "widths out of order or a missing header or data cell");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTableColumn, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
