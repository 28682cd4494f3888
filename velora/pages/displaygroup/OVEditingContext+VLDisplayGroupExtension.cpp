// The category VLDisplayGroupExtension of OVEditingContext: a save whose
// failure comes back as an answer, for actions that show it on the page.
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "ovcontrol/OVEditingContext.h"

namespace {

// The save's exception, answered instead of raised; nil when it saved.
KSException* tryToSaveChanges(OVEditingContext* self, SEL) {
  KSException* failure = nullptr;
  KS_DURING
    self->saveChanges();
  KS_HANDLER
    failure = KSRetain(localException);
  KS_ENDHANDLER
  return KSAutorelease(failure);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, VLDisplayGroupExtension, {ks::method<tryToSaveChanges>("tryToSaveChanges")});
