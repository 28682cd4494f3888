// Archiving of text field cells: text and background colours and whether
// the background is drawn.
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/KSColor.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSTextFieldCell.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSTextFieldCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSTextFieldCell::_textColor>("textColor", &KSColor::_classSlot),
    gw::coding::object<&KSTextFieldCell::_backgroundColor>("backgroundColor", &KSColor::_classSlot),
    gw::coding::value<&KSTextFieldCell::_drawsBackground>("drawsBackground"),
};

void encodeWithCoder(KSTextFieldCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSTextFieldCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSTextFieldCell", kVersion, fields);
  if (!self) return nil;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSTextFieldCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
