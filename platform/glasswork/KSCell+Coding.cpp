// Archiving of cells: kind, state, value, formatter, font, image,
// represented object, alignment and the flags. The highlight is a moment
// of tracking and the control view is set by whoever holds the cell, so
// neither is written. Decoding starts from the class's own init.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSFormatter.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/KSImage.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSCell::_type>("type"),
    gw::coding::value<&KSCell::_state>("state"),
    gw::coding::object<&KSCell::_objectValue>("objectValue"),
    gw::coding::object<&KSCell::_formatter>("formatter", &KSFormatter::_classSlot),
    gw::coding::object<&KSCell::_font>("font", &KSFont::_classSlot),
    gw::coding::object<&KSCell::_image>("image", &KSImage::_classSlot),
    gw::coding::object<&KSCell::_representedObject>("representedObject"),
    gw::coding::value<&KSCell::_alignment>("alignment"),
    gw::coding::value<&KSCell::_enabled>("enabled"),
    gw::coding::value<&KSCell::_editable>("editable"),
    gw::coding::value<&KSCell::_selectable>("selectable"),
    gw::coding::value<&KSCell::_scrollable>("scrollable"),
    gw::coding::value<&KSCell::_bordered>("bordered"),
    gw::coding::value<&KSCell::_bezeled>("bezeled"),
    gw::coding::value<&KSCell::_continuous>("continuous"),
    gw::coding::value<&KSCell::_allowsMixedState>("allowsMixedState"),
};

void encodeWithCoder(KSCell* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSCell* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSCell", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSCell", fields);
  if (self->_type < KSNullCellType || self->_type > KSImageCellType)
    gw::coding::inconsistent("KSCell", "a cell type outside 0 to 2");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
