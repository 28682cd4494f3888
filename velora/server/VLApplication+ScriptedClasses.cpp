// The category ScriptedClasses of VLApplication: classes made from script
// files by path (under the application's lock, which an exception releases
// before it passes on), the class of a scripted name (the session class, or
// a component's), and the hook that lets KSClassFromString find scripted
// classes by name. The hook keeps the one it replaced and asks it first; a
// second YES keeps the first one's saved hook, so the hook never saves
// itself and recurses.
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptedObject.h"
#include "velora/pages/elements/VLComponentDefinition.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLApplicationPrivate.h"
#include "velora/server/VLBundle.h"

namespace {

using ks::sel;
using App = VLApplication;

Class (*previousHook)(KSString*) = nullptr;
bool hookInstalled = false;

Class scriptedClassWithPathEncoding(App* self, SEL, KSString* path, KSStringEncoding encoding) {
  Class cls = nullptr;
  self->lock();
  KS_DURING
    cls = LXSScriptedObject::class_()->scriptedClassForPath_encoding(path, encoding);
  KS_HANDLER
    self->unlock();
    localException->raise();
  KS_ENDHANDLER
  self->unlock();
  return cls;
}

Class scriptedClassWithPath(App* self, SEL, KSString* path) {
  return ks::send<Class>(self, sel<"scriptedClassWithPath:encoding:">(), path, ks::defaultCStringEncoding());
}

Class classWithScriptedClassName(App* self, SEL, KSString* name, KSArray* languages) {
  VLBundle* bundle = ks::as<VLBundle>(velora::applicationBundle());
  KSString* script = bundle && name ? bundle->scriptPathNameFromScriptedClassName(name) : nil;
  if (!script) return nullptr;
  if (script->isEqualToString(ks::str<"Session">())) return self->_sessionClass();
  id definition = self->_componentDefinitionWithName_languages(script, languages);
  return definition ? ks::as<VLComponentDefinition>(definition)->componentClass() : nullptr;
}

void setClassFromNameResolutionEnabled(App*, SEL, BOOL flag);

}  // namespace

extern "C" Class _VLClassNameFromString(KSString* name) {
  if (previousHook)
    if (Class found = previousHook(name)) return found;
  id app = VLApp;
  if (!app) return nullptr;
  // Off while the application looks: finding the component may ask
  // KSClassFromString again.
  ks::send<void>(app, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(NO));
  Class found = nullptr;
  KS_DURING
    found = ks::send<Class>(app, sel<"_classWithScriptedClassName:languages:">(), name, static_cast<KSArray*>(nil));
  KS_HANDLER
    found = nullptr;
  KS_ENDHANDLER
  ks::send<void>(app, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(YES));
  return found;
}

namespace {

void setClassFromNameResolutionEnabled(App*, SEL, BOOL flag) {
  if (flag) {
    if (hookInstalled) return;
    previousHook = _KSAltClassNameFromString;
    _KSAltClassNameFromString = _VLClassNameFromString;
    hookInstalled = true;
    return;
  }
  if (!hookInstalled) return;
  _KSAltClassNameFromString = previousHook;
  previousHook = nullptr;
  hookInstalled = false;
}

}  // namespace

KS_REGISTER_CATEGORY(VLApplication, ScriptedClasses,
                     {
                         ks::method<scriptedClassWithPath>("scriptedClassWithPath:"),
                         ks::method<scriptedClassWithPathEncoding>("scriptedClassWithPath:encoding:"),
                         ks::method<classWithScriptedClassName>("_classWithScriptedClassName:languages:"),
                         ks::method<setClassFromNameResolutionEnabled>("_setClassFromNameResolutionEnabled:"),
                     },
                     {});
