// KSApplicationMain. The principal class is looked up among the loaded
// classes (the main bundle's own library is loaded by the bundle when it
// has one); a name that is not an application class is refused rather
// than run as something else.
#include "platform/glasswork/KSApplicationMain.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "platform/glasswork/KSApplication.h"
#include "platform/glasswork/KSNibLoading.h"

int KSApplicationMain(int, const char**) {
  ks::AutoreleasePool pool;
  KSBundle* main = KSBundle::class_()->mainBundle();
  KSDictionary* info = main ? main->infoDictionary() : nil;
  Class cls = &KSApplication::_obrt_class;
  if (KSString* name = info ? ks::asIfInstance<KSString>(info->objectForKey(ks::str<"KSPrincipalClass">())) : nil) {
    Class named = main->classNamed(name);
    if (!named) named = obrt_getClass(name->cString());
    Class c = named;
    while (c && c != &KSApplication::_obrt_class) c = c->super_class;
    if (!c) {
      KSLog(ks::str<"KSApplicationMain: principal class %@ is not a loaded application class">(), name);
      return 1;
    }
    cls = named;
  }
  KSApplication* app = ks::asClass<KSApplication>(cls)->sharedApplication();
  if (KSString* file = info ? ks::asIfInstance<KSString>(info->objectForKey(ks::str<"KSMainNibFile">())) : nil)
    if (!gw::loadNibNamed(file, app)) return 1;
  app->run();
  return 0;
}
