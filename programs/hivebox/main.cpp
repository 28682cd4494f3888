// Hivebox's main program: it names the registration classes of the
// libraries the application needs, so that they are loaded and set up
// before main runs, and hands control to the web framework.
#include "ovaccess/model/KSFramework_OVAccess.h"
#include "ovcontrol/KSFramework_OVControl.h"
#include "velora/extensions/KSFramework_VLExtensions.h"
#include "velora/server/KSFramework_Velora.h"
#include "velora/server/VLApplication.h"

namespace {

void referFrameworks() {
  ks::send<Class>(KSFramework_OVControl::class_(), ks::sel<"class">());
  ks::send<Class>(KSFramework_OVAccess::class_(), ks::sel<"class">());
  ks::send<Class>(KSFramework_VLExtensions::class_(), ks::sel<"class">());
  ks::send<Class>(KSFramework_Velora::class_(), ks::sel<"class">());
}

}  // namespace

int main(int argc, char** argv) {
  referFrameworks();
  return VLApplicationMain("Application", argc, argv);
}
