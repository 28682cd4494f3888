// Archiving of boxes: title, title font, margins, title position and border
// type; the content view is one of the subviews, so it is written
// conditionally and must be one of them when read.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSFont.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSBox.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSBox::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSBox::_title>("title", &KSString::_classSlot),
    gw::coding::object<&KSBox::_titleFont>("titleFont", &KSFont::_classSlot),
    gw::coding::weak<&KSBox::_contentView>("contentView", &KSView::_classSlot),
    gw::coding::value<&KSBox::_margins>("contentViewMargins"),
    gw::coding::value<&KSBox::_titlePosition>("titlePosition"),
    gw::coding::value<&KSBox::_borderType>("borderType"),
};

void encodeWithCoder(KSBox* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSBox* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSBox", kVersion, fields);
  if (!self) return nil;
  if (!self->_title || (self->_contentView && self->_contentView->_superview != self) || self->_titlePosition < 0 ||
      self->_titlePosition > 6 || self->_borderType < 0 || self->_borderType > 3 || self->_margins.width < 0 ||
      self->_margins.height < 0)
    gw::coding::inconsistent("KSBox", "a title, content view, position, border or margins out of range");
  // A file compiled by gw-nibc holds the box not laid out yet.
  self->setContentViewMargins(self->_margins);
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSBox, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
