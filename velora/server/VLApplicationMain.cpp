// VLApplicationMain, the entry point a web application's main calls, and
// the C functions of its start-up: the class chosen for the main program's
// name, the program's base name and the project frameworks of the default
// application. The compiled class is stored once, by VLApplicationClass.
#include <dlfcn.h>
#include <strings.h>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSProcessInfo.h"
#include "keelson/files/KSFileManager.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationPrivate.h"

namespace {

using ks::sel;
using ks::str;

Class compiledClass = nullptr;

KSString* programPath() {
  KSArray* arguments = KSProcessInfo::class_()->processInfo()->arguments();
  return arguments->count() ? ks::as<KSString>(arguments->objectAtIndex(0)) : str<"">();
}

// Bundles with Java code get the fast set-up when that is not decided yet.
void chooseFastJavaBundleSetup() {
  auto bundle = KSBundle::class_();
  if (bundle->respondsToSelector(sel<"_usesFastJavaBundleSetup">()) &&
      ks::send<int>(bundle, sel<"_usesFastJavaBundleSetup">()) < 0 &&
      bundle->respondsToSelector(sel<"_setUsesFastJavaBundleSetup:">()))
    ks::send<void>(bundle, sel<"_setUsesFastJavaBundleSetup:">(), BOOL(YES));
}

// The resource manager's loader of the frameworks the defaults name; skipped while absent.
void dynamicLoadFrameworks(KSArray* frameworks) {
  using Loader = void (*)(KSArray*);
  if (void* symbol = dlsym(RTLD_DEFAULT, "_VLDynamicLoadFrameworks"))
    reinterpret_cast<Loader>(symbol)(frameworks);  // a C function of that signature, found by name
}

}  // namespace

namespace velora {
Class compiledApplicationClass() { return compiledClass; }
}  // namespace velora

extern "C" {

BOOL VLDefaultAppIsRunning(void) { return strcasestr(programPath()->cString(), "VLDefaultApp") ? YES : NO; }

KSString* _executableBaseName(void) { return programPath()->lastPathComponent()->stringByDeletingPathExtension(); }

void VLLoadReferencedFrameworksInProjectDirectory(void) {
  if (!VLDefaultAppIsRunning()) return;
  Class project = velora::classNamed("OVDevProject");
  if (!project) return;
  KSString* directory = KSFileManager::class_()->defaultManager()->currentDirectoryPath();
  id dev = ks::send<id>(project, sel<"devProjectForDirectory:">(), directory);
  KSArray* bundles = ks::send<KSArray*>(dev, sel<"frameworkBundles">());
  for (uint32_t i = bundles->count(); i > 0; i--) ks::send<Class>(bundles->objectAtIndex(i - 1), sel<"principalClass">());
}

Class VLApplicationClass(KSString* className) {
  compiledClass = className ? KSClassFromString(className) : nullptr;
  Class cls = compiledClass ? compiledClass : VLApplication::class_();
  if (cls == VLApplication::class_())
    if (Class generated = velora::classNamed("brisen.vl.pgw.server.PGWApplication")) cls = generated;
  return cls;
}

int VLApplicationMain(const char* applicationClassName, int, char**) {
  VLApplication* app = nil;
  bool created = false;
  {
    ks::AutoreleasePool pool;
    KS_DURING
      chooseFastJavaBundleSetup();
      KSBundle::class_()->mainBundle();
      VLLoadReferencedFrameworksInProjectDirectory();
      Class cls = VLApplicationClass(applicationClassName ? KSString::class_()->stringWithCString(applicationClassName) : nil);
      app = ks::as<VLApplication>(ks::send<id>(ks::send<id>(cls, sel<"alloc">()), sel<"init">()));
      dynamicLoadFrameworks(ks::asClass<VLApplication>(cls)->loadFrameworks());
      created = true;
    KS_HANDLER
      KSLog(str<"*** <VLApplicationMain>: Cannot initialize because:\n%@">(), localException->description());
    KS_ENDHANDLER
  }
  if (!created) return 1;
  velora::installRefusalSignal();
  int status = 0;
  {
    ks::AutoreleasePool pool;
    KS_DURING
      app->run();
    KS_HANDLER
      KSLog(str<"*** <VLApplicationMain>: Exception during run:\n%@">(), localException->description());
      // A run that raised did not end as asked: the caller sees a failure.
      status = 1;
    KS_ENDHANDLER
  }
  return status;
}

}  // extern "C"
