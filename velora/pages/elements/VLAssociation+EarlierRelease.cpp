// The category EarlierRelease of VLAssociation: value and setValue: in the
// current context's component.
#include <atomic>

#include "velora/pages/elements/VLAssociation.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLContext.h"

namespace {

id currentComponent() {
  VLContext* context = velora::earlierReleaseContext();
  return context ? reinterpret_cast<id>(context->component()) : nil;
}

id value(VLAssociation* self, SEL) {
  VL_EARLIER_RELEASE_USE("value", "-valueInComponent: instead");
  return ks::send<id>(self, ks::sel<"valueInComponent:">(), currentComponent());
}

void setValue(VLAssociation* self, SEL, id value) {
  VL_EARLIER_RELEASE_USE("setValue:", "-setValue:inComponent: instead");
  ks::send<void>(self, ks::sel<"setValue:inComponent:">(), value, currentComponent());
}

}  // namespace

KS_REGISTER_CATEGORY(VLAssociation, EarlierRelease,
                     {ks::method<value>("value"), ks::method<setValue>("setValue:")});
