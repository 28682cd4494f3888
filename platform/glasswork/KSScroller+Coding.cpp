// Archiving of scrollers: the value and knob proportion (clamped to 0...1),
// the scroller's own target (conditional) and action.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWCoding.h"
#include "platform/glasswork/KSScroller.h"

namespace {

using gw::coding::Field;

constexpr uint32_t kVersion = 1;
[[maybe_unused]] const bool versioned = gw::coding::setVersion(&KSScroller::_obrt_class, kVersion);

const Field fields[] = {
    gw::coding::value<&KSScroller::_value>("floatValue"),
    gw::coding::value<&KSScroller::_proportion>("knobProportion"),
    gw::coding::weak<&KSScroller::_scrollerTarget>("target"),
    gw::coding::value<&KSScroller::_scrollerAction>("action"),
};

void encodeWithCoder(KSScroller* self, SEL cmd, KSCoder* coder) { gw::coding::encodeAfterSuper(self, cmd, coder, fields); }

id initWithCoder(KSScroller* self, SEL cmd, KSCoder* coder) {
  self = gw::coding::decodeAfterSuper(self, cmd, coder, "KSScroller", kVersion, fields);
  if (!self) return nil;
  for (float* v : {&self->_value, &self->_proportion}) *v = *v >= 0 ? (*v <= 1 ? *v : 1) : 0;  // NaN reads as 0
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(KSScroller, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
