// Archiving of colours: the components and whether the colour is grey,
// clamped to 0...1 when read as when made.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSColor.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSColor::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSColor::_red>("red"),
    gw::coding::value<&KSColor::_green>("green"),
    gw::coding::value<&KSColor::_blue>("blue"),
    gw::coding::value<&KSColor::_alpha>("alpha"),
    gw::coding::value<&KSColor::_isGray>("isGray"),
};

void encodeWithCoder(KSColor* self, SEL, KSCoder* coder) { gw::coding::encodeFields(coder, self, fields); }

id initWithCoder(KSColor* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSColor", kVersion);
  self = self->init();
  if (!self) return nil;
  gw::coding::decodeFields(coder, self, "KSColor", fields);
  for (float* c : {&self->_red, &self->_green, &self->_blue, &self->_alpha})
    *c = *c >= 0 ? (*c <= 1 ? *c : 1) : 0;  // NaN reads as 0
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSColor, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
