// The small services over the machine: Java system properties and beans
// instantiated by name through the shared bundle class loader. Each makes
// sure of a machine first and answers nil (or the default) without one.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSJavaSetup.h"
#include "keelson/os/KSJavaSetupPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;
namespace js = ks::javasetup;

// java.lang.System once a machine runs; nil (logged) otherwise.
id systemClass(const char* where) {
  if (!KSJavaSetupVirtualMachine()) return nullptr;
  Class cls = js::classNamed(str<"java/lang/System">());
  if (!cls) ks::log("%s: cannot locate class java/lang/System", where);
  return cls ? ks::classAsObject(cls) : nullptr;
}

}  // namespace

extern "C" {

void KSJavaSetSystemProperty(KSString* key, KSString* value) {
  id system = systemClass("KSJavaSetSystemProperty");
  if (!system || !key || !value) return;
  js::guarded("KSJavaSetSystemProperty", [&] {
    id properties = ks::send<id>(system, sel<"getProperties">());
    ks::send<id>(properties, sel<"put::">(), key, value);
    ks::send<void>(system, sel<"setProperties:">(), properties);
  });
}

KSString* KSJavaGetSystemPropertyOrUseDefault(KSString* key, KSString* defaultValue) {
  id system = systemClass("KSJavaGetSystemPropertyOrUseDefault");
  if (!system || !key) return defaultValue;
  KSString* value = defaultValue;
  js::guarded("KSJavaGetSystemPropertyOrUseDefault",
              [&] { value = ks::send<KSString*>(system, sel<"getProperty::">(), key, defaultValue); });
  return value;
}

KSString* KSJavaGetSystemProperty(KSString* key) { return KSJavaGetSystemPropertyOrUseDefault(key, nullptr); }

id KSJavaObjectNamedInPath(KSString* beanName, KSArray* paths) {
  if (!beanName) return nullptr;
  id loader = KSJavaClassLoaderForPath(paths, YES);
  if (!loader) return nullptr;
  Class beans = js::classNamed(str<"java/beans/Beans">());
  if (!beans) {
    ks::log("KSJavaObjectNamedInPath: cannot locate class java/beans/Beans");
    return nullptr;
  }
  id bean = nullptr;
  js::guarded("KSJavaObjectNamedInPath",
              [&] { bean = ks::send<id>(ks::classAsObject(beans), sel<"instantiate::">(), loader, beanName); });
  return bean;
}

}  // extern "C"
