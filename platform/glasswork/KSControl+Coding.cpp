// Archiving of controls: after the view's fields, the cell, the tool tip
// and the delegate (conditional). The decoded cell shows in the control.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSCell.h"
#include "platform/glasswork/KSControl.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSControl::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSControl::_cell>("cell", &KSCell::_classSlot),
    gw::coding::object<&KSControl::_toolTip>("toolTip", &KSString::_classSlot),
    gw::coding::weak<&KSControl::_delegate>("delegate"),
};

void encodeWithCoder(KSControl* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSControl* self, SEL cmd, KSCoder* coder) {
  // The cell initWithFrame: made lets go of the control before it goes.
  self = ks::sendSuper<KSControl*>(&KSControl::_obrt_class, self, cmd, coder);
  if (!self) return nil;
  if (self->_cell && self->_cell->_controlView == self) self->_cell->_controlView = nil;
  gw::coding::checkVersion(coder, "KSControl", kVersion);
  gw::coding::decodeFields(coder, self, "KSControl", fields);
  if (self->_cell) self->_cell->setControlView(self);
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSControl, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
