// What the generic implementations of a scripted class do: a method finds
// its script method's name in the method context of the receiver's class
// (or a superclass) and selector and evaluates it in the receiver's scope
// with the module recorded for the class; an accessor reads or writes its
// variable there. Arguments and results are objects, passed as they come.
// A compiled class a script reused (its name was taken) has no scope slot:
// its methods run under the flavour's global scope, where the activation
// declares "self" itself.
#include <cstdint>

#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSScriptedClass.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/VLModule.h"

namespace {

// The nearest class of the chain that has a module recorded.
LXSModule* moduleFor(Class cls) {
  for (Class c = cls; c; c = c->super_class)
    if (LXSModule* module = _classToModuleDictionaryObjectForKey(c)) return module;
  return nullptr;
}

LXSScope* scopeFor(id receiver) {
  // A clone is no subclass of the template: it is sent _scope by name.
  if (lx::isScriptedClone(receiver->isa)) return ks::send<LXSScope*>(receiver, ks::sel<"_scope">());
  for (Class c = receiver->isa; c; c = c->super_class)
    if (LXSScriptFlavor* flavor = _classToScriptFlavorDictionaryObjectForKey(c)) return flavor->theGlobalScope();
  return nullptr;
}

KSString* variableFor(id receiver, SEL sel) { return ks::as<KSString>(LXSMethodContextForClassAndSel(receiver->isa, sel)); }

LXSScope* nilScope(id, SEL) { return nullptr; }
id genericVararg(id self, SEL cmd, id argument) { return lx::runScriptedMethod(self, cmd, &argument, 1); }
void genericVarargReturningVoid(id self, SEL cmd, id argument) { lx::runScriptedMethod(self, cmd, &argument, 1); }
id genericGetter(id self, SEL cmd) { return lx::getScriptVariable(self, cmd); }
void genericSetter(id self, SEL cmd, id value) { lx::setScriptVariable(self, cmd, value); }

}  // namespace

id lx::runScriptedMethod(id receiver, SEL sel, id* arguments, uint32_t count) {
  LXSScope* scope = scopeFor(receiver);
  auto* info = ks::as<LXSMethodInfo>(LXSMethodContextForClassAndSel(receiver->isa, sel));
  LXSModule* module = info ? moduleFor(receiver->isa) : nullptr;
  if (!module) return nullptr;
  uint32_t n = static_cast<uint32_t>(info->argumentsCount_);
  return ks::as<VLModule>(module)->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
      info->methodName_, receiver, n < count ? n : count, n ? arguments : nullptr, scope,
      LXSDebugger::class_()->defaultDebugger());
}

id lx::getScriptVariable(id receiver, SEL sel) {
  KSString* variable = variableFor(receiver, sel);
  LXSScope* scope = variable ? scopeFor(receiver) : nullptr;
  return scope ? scope->valueForKey(variable) : nullptr;
}

void lx::setScriptVariable(id receiver, SEL sel, id value) {
  KSString* variable = variableFor(receiver, sel);
  if (!variable) return;
  ks::rootFace(receiver)->willChange();
  if (LXSScope* scope = scopeFor(receiver)) scope->takeValue_forKey(value, variable);
}

KS_CLASS_DEFINITION(_LXSScriptedClassShadow, KSObject);
KS_REGISTER_CLASS(_LXSScriptedClassShadow,
                  {ks::method<nilScope>("_scope"), ks::method<genericVarargReturningVoid>("_genericVarargReturningVoid:"),
                   ks::method<genericVararg>("_genericVararg:"), ks::method<genericGetter>("_genericGetter"),
                   ks::method<genericSetter>("_genericSetter:")},
                  {});
