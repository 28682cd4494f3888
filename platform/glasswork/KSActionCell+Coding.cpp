// Archiving of action cells: the target (conditional: a cell does not keep
// what it is not given), the action by name and the tag.
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSCell.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSActionCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::weak<&KSActionCell::_target>("target"),
    gw::coding::value<&KSActionCell::_action>("action"),
    gw::coding::value<&KSActionCell::_tag>("tag"),
};

void encodeWithCoder(KSActionCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSActionCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSActionCell", kVersion, fields);
  if (!self) return nil;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSActionCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
