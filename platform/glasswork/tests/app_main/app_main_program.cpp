// The program of Nib.ApplicationMainRunsThePrincipalClassOnItsMainFile:
// it makes the bundle named by its argument the main bundle and hands over
// to KSApplicationMain. Its principal class, named by the bundle's
// information, starts a script when the main file wakes it: a click on
// the file's Quit button, whose action is terminate:. It prints what it
// saw, for the test to read.
#include <cstdio>
#include <memory>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/GWScriptedDriver.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSApplicationMain.h"
#include "platform/glasswork/KSWindow.h"

struct GWMainTestApplication : KSApplication {
  KS_CLASS_FACE(GWMainTestApplication)
};

namespace {

std::unique_ptr<gw::ScriptedDriver> script;

void awakeFromNib(GWMainTestApplication* self, SEL) {
  std::printf("woke as %s\n", self->isa->name);
  script = std::make_unique<gw::ScriptedDriver>(self);
  script->click("Main", {gw::ViewKey::withTitle("Quit")});
}

}  // namespace

KS_CLASS_DEFINITION(GWMainTestApplication, KSApplication);
KS_REGISTER_CLASS(GWMainTestApplication, {ks::method<awakeFromNib>("awakeFromNib")});

int main(int argc, const char** argv) {
  if (argc != 2) return 2;
  {
    ks::AutoreleasePool pool;
    KSBundle* bundle = KSBundle::class_()->bundleWithPath(KSString::class_()->stringWithUTF8String(argv[1]));
    if (!bundle) return 3;
    _KSSetMainBundle(bundle);
  }
  int status = KSApplicationMain(argc, argv);
  std::printf("run ended with %d, script %s\n", status, script && script->empty() ? "spent" : "left");
  script.reset();
  return status;
}
