// A window is archived as its template (KSWindowTemplate), which becomes a
// window again when an interface file is loaded.
#include "keelson/objects/KSArchiver.h"
#include "platform/glasswork/KSWindow.h"
#include "platform/glasswork/KSWindowTemplate.h"

namespace {

id replacementObjectForCoder(KSWindow* self, SEL, KSCoder*) {
  return KSWindowTemplate::class_()->alloc()->initWithWindow(self)->autorelease();
}

}  // namespace

KS_REGISTER_CATEGORY(KSWindow, Coding, {ks::method<replacementObjectForCoder>("replacementObjectForCoder:")});
