// Archiving of fonts by name and size: a font read back is the kit's face
// of that name at that size; a name the kit does not know is refused.
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSFont.h"

namespace {

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSFont::_obrt_class, kVersion);

void encodeWithCoder(KSFont* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->fontName());
  float size = self->pointSize();
  coder->encodeValueOfObrtType_at("f", &size);
}

id initWithCoder(KSFont* self, SEL, KSCoder* coder) {
  gw::coding::checkVersion(coder, "KSFont", kVersion);
  auto* name = ks::as<KSString>(gw::coding::decodeChecked(coder, KSString::class_(), "KSFont", "name"));
  float size = 0;
  coder->decodeValueOfObrtType_at("f", &size);
  if (!(size > 0 && size <= 16384)) gw::coding::inconsistent("KSFont", "a size outside 0 to 16384");
  KSFont* face = name ? KSFont::class_()->fontWithName_size(name, size) : nil;
  if (!face) gw::coding::inconsistent("KSFont", "a font name the kit does not know");
  self = ks::sendSuper<KSFont*>(&KSFont::_obrt_class, self, ks::sel<"init">());
  if (!self) return nil;
  self->_face = face->_face;
  self->_size = face->_size;
  self->_metrics = nullptr;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSFont, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
