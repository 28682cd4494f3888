// Archiving of image cells: the frame style (checked: 0 to 4).
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSImageView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSImageCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSImageCell::_frameStyle>("imageFrameStyle"),
};

void encodeWithCoder(KSImageCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSImageCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSImageCell", kVersion, fields);
  if (!self) return nil;
  if (self->_frameStyle < 0 || self->_frameStyle > 4) gw::coding::inconsistent("KSImageCell", "a frame style outside 0 to 4");
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSImageCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
