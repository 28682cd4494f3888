// Archiving of browser cells: whether the cell is a leaf and loaded.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSBrowserCell.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSBrowserCell::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSBrowserCell::_leaf>("leaf"),
    gw::coding::value<&KSBrowserCell::_loaded>("loaded"),
};

void encodeWithCoder(KSBrowserCell* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSBrowserCell* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSBrowserCell", kVersion, fields);
  if (!self) return nil;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSBrowserCell, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
