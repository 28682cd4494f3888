// Archiving of button cells: titles, alternate image, key equivalent and
// its modifiers, the button type and the image position.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSImage.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSButtonCell.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSButtonCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSButtonCell::_title>("title", &KSString::_classSlot),
    gw::coding::object<&KSButtonCell::_alternateTitle>("alternateTitle", &KSString::_classSlot),
    gw::coding::object<&KSButtonCell::_alternateImage>("alternateImage", &KSImage::_classSlot),
    gw::coding::object<&KSButtonCell::_keyEquivalent>("keyEquivalent", &KSString::_classSlot),
    gw::coding::value<&KSButtonCell::_keyEquivalentModifierMask>("keyEquivalentModifierMask"),
    gw::coding::value<&KSButtonCell::_buttonType>("buttonType"),
    gw::coding::value<&KSButtonCell::_imagePosition>("imagePosition"),
};

void encodeWithCoder(KSButtonCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSButtonCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSButtonCell", kVersion, fields);
  if (!self) return nil;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSButtonCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
