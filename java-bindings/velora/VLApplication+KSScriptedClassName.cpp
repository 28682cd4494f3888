// The category KSScriptedClassName of VLApplication: the name of the class
// the application makes from a script file, for Java, which cannot hold a
// runtime class. Nil when the loader answers no class; the loader's
// exceptions pass on unchanged.
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "velora/server/VLApplication.h"

namespace {

using ks::sel;

KSString* nameOf(Class cls) { return cls ? KSStringFromClass(cls) : nil; }

KSString* scriptedClassNameWithPath(VLApplication* self, SEL, KSString* path) {
  return nameOf(ks::send<Class>(self, sel<"scriptedClassWithPath:">(), path));
}

KSString* scriptedClassNameWithPathEncoding(VLApplication* self, SEL, KSString* path, KSStringEncoding encoding) {
  return nameOf(ks::send<Class>(self, sel<"scriptedClassWithPath:encoding:">(), path, encoding));
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, KSScriptedClassName,
                     {ks::method<scriptedClassNameWithPath>("scriptedClassNameWithPath:"),
                      ks::method<scriptedClassNameWithPathEncoding>("scriptedClassNameWithPath:encoding:")},
                     {});
