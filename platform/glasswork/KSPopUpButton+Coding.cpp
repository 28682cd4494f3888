// Archiving of pop-up buttons: the menu of items, the selected index
// (checked against the items) and whether it pulls down.
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSPopUpButton.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSPopUpButton::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSPopUpButton::_menu>("menu", &KSMenu::_classSlot),
    gw::coding::value<&KSPopUpButton::_selectedIndex>("selectedIndex"),
    gw::coding::value<&KSPopUpButton::_pullsDown>("pullsDown"),
};

void encodeWithCoder(KSPopUpButton* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSPopUpButton* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSPopUpButton", kVersion, fields);
  if (!self) return nil;
  int count = self->_menu ? self->_menu->numberOfItems() : 0;
  if (!self->_menu || self->_selectedIndex < -1 || self->_selectedIndex >= count)
    gw::coding::inconsistent("KSPopUpButton", "a selected index outside the items");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSPopUpButton, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
