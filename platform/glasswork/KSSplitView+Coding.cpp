// Archiving of split views: the direction of the dividers and the delegate
// (conditional).
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSSplitView.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSSplitView::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::weak<&KSSplitView::_delegate>("delegate"),
    gw::coding::value<&KSSplitView::_vertical>("vertical"),
};

void encodeWithCoder(KSSplitView* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSSplitView* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSSplitView", kVersion, fields);
  if (!self) return nil;
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSSplitView, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
