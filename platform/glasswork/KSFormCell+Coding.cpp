// Archiving of form cells: the entry's title, its width and alignment.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSForm.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSFormCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::object<&KSFormCell::_formTitle>("title", &KSString::_classSlot),
    gw::coding::value<&KSFormCell::_titleWidth>("titleWidth"),
    gw::coding::value<&KSFormCell::_titleAlignment>("titleAlignment"),
};

void encodeWithCoder(KSFormCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSFormCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSFormCell", kVersion, fields);
  if (!self) return nil;
  if (!self->_formTitle) gw::coding::inconsistent("KSFormCell", "an entry without a title");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSFormCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
