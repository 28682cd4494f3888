// Archiving of menu items: title, key equivalent and modifiers, tag,
// state, action by name, target (conditional), represented object,
// submenu and the enabled flag. The menu that holds the item puts it in
// place when it is read.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSMenu.h"
#include "platform/glasswork/KSMenuItem.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSMenuItem::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSMenuItem::_title>("title", &KSString::_classSlot),
    gw::coding::object<&KSMenuItem::_keyEquivalent>("keyEquivalent", &KSString::_classSlot),
    gw::coding::value<&KSMenuItem::_keyEquivalentModifierMask>("keyEquivalentModifierMask"),
    gw::coding::value<&KSMenuItem::_tag>("tag"),
    gw::coding::value<&KSMenuItem::_state>("state"),
    gw::coding::value<&KSMenuItem::_action>("action"),
    gw::coding::weak<&KSMenuItem::_target>("target"),
    gw::coding::object<&KSMenuItem::_representedObject>("representedObject"),
    gw::coding::object<&KSMenuItem::_submenu>("submenu", &KSMenu::_classSlot),
    gw::coding::value<&KSMenuItem::_enabled>("enabled"),
};

void encodeWithCoder(KSMenuItem* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSMenuItem* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSMenuItem", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSMenuItem", fields);
  if (!self->_title || !self->_keyEquivalent) gw::coding::inconsistent("KSMenuItem", "an item without a title or key");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSMenuItem, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
