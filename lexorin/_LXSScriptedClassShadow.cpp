// What the generic implementations of a scripted class do: a method finds
// its script method's name in the method context of the receiver's class
// (or a superclass) and selector and evaluates it in the receiver's scope
// with the module recorded for the class; an accessor reads or writes its
// variable there. Arguments and results are objects, passed as they come.
// A compiled class a script reused (its name was taken) has no scope slot:
// its methods run under the flavour's global scope, where the activation
// declares "self" itself.
#include <cstdint>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSEval.h"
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

LXSScope* scopeFor(id receiver, bool clone) {
  // A clone is no subclass of the template: it is sent _scope by name,
  // which the template's own method answers with the scope once it is made.
  if (clone) {
    if (LXSScope* made = lx::existingScope(receiver)) return made;
    return ks::send<LXSScope*>(receiver, ks::sel<"_scope">());
  }
  for (Class c = receiver->isa; c; c = c->super_class)
    if (LXSScriptFlavor* flavor = _classToScriptFlavorDictionaryObjectForKey(c)) return flavor->theGlobalScope();
  return nullptr;
}

// What a generic implementation found for a class and selector: the
// method context, for a method the module recorded for the class, the
// method node and the class its super sends start above. Each thread keeps
// what it found last, valid while neither table has changed since; an
// entry holds its context and module, which a re-run (on this thread or
// another) may release from the tables meanwhile.
struct Resolved {
  Class cls = nullptr;
  SEL sel = nullptr;
  uint32_t contexts = 0, modules = 0;
  id context = nullptr;          // retained
  LXSModule* module = nullptr;   // retained; nil for an accessor
  VLStatement* method = nullptr; // the module's; nil: evaluated by name
  Class definingClass = nullptr;
  // Whether the class is a clone running the template's _scope, as found
  // at the dispatch generation dispatch less one (0: not yet asked).
  uint32_t dispatch = 0;
  bool clone = false;
};

// Plain thread-local data: the record needs no initialisation, and its
// first entry arms the release of what it holds
// when the thread ends.
struct ResolvedCache {
  static constexpr uint32_t kEntries = 32;  // the index takes the top 5 bits of a product
  Resolved entries[kEntries];
  bool armed;
  Resolved& entryFor(Class cls, SEL sel) {
    uint64_t mixed = ks::pointerBits(cls) ^ ks::pointerBits(sel);
    return entries[(mixed * 0x9E3779B97F4A7C15ull) >> 59];
  }
};

thread_local constinit ResolvedCache resolvedCache = {};

struct ResolvedCacheEnd {
  ~ResolvedCacheEnd() {
    for (Resolved& entry : resolvedCache.entries) {
      KSRelease(entry.context);
      KSRelease(entry.module);
      entry = Resolved{};
    }
  }
};

void armResolvedCacheEnd() {
  thread_local ResolvedCacheEnd end;
  (void)end;
  resolvedCache.armed = true;
}

// The entry's answer to lx::isScriptedClone, asked again whenever the
// runtime's methods have changed.
bool isClone(Resolved& entry) {
  uint32_t now = __atomic_load_n(&_obrt_dispatchGeneration, __ATOMIC_ACQUIRE);
  if (entry.dispatch != now + 1) {
    entry.clone = lx::isScriptedClone(entry.cls);
    entry.dispatch = now + 1;
  }
  return entry.clone;
}

Resolved* resolve(id receiver, SEL sel, bool method) {
  // Read before the tables: a change after this makes the entry stale.
  uint32_t contexts = lx::methodContextsGeneration(), modules = lx::classModulesGeneration();
  Class cls = receiver->isa;
  Resolved& entry = resolvedCache.entryFor(cls, sel);
  if (entry.context && entry.cls == cls && entry.sel == sel && entry.contexts == contexts && entry.modules == modules &&
      (entry.module != nullptr) == method)
    return &entry;
  id context = LXSMethodContextForClassAndSel(cls, sel);
  LXSModule* module = context && method ? moduleFor(cls) : nullptr;
  if (!context || (method && !module)) return nullptr;
  if (!resolvedCache.armed) armResolvedCacheEnd();
  KSRetain(context);
  KSRetain(module);
  // The entry may be all that holds the module whose nodes a frame further
  // up still runs (a recursive send after a re-run replaced it in the
  // table): the pool lets it go once that frame is done.
  KSAutorelease(entry.context);
  KSAutorelease(entry.module);
  entry = Resolved{cls, sel, contexts, modules, context, module, nullptr, nullptr};
  if (module && ks::rootFace(module)->isKindOfClass(VLModule::class_())) {
    auto* info = ks::as<LXSMethodInfo>(context);
    entry.method = ks::as<VLStatement>(ks::as<VLModule>(module)->nameToMethod->objectForKey(info->methodName_));
    entry.definingClass = module->className_ ? KSClassFromString(module->className_) : nullptr;
  }
  return &entry;
}

// The variable an accessor reaches, nil when the receiver's class has
// none, and whether the class is a clone.
KSString* variableFor(id receiver, SEL sel, bool* clone) {
  Resolved* found = resolve(receiver, sel, false);
  if (!found) return nullptr;
  *clone = isClone(*found);
  return ks::as<KSString>(found->context);
}

LXSScope* nilScope(id, SEL) { return nullptr; }
id genericVararg(id self, SEL cmd, id argument) { return lx::runScriptedMethod(self, cmd, &argument, 1); }
void genericVarargReturningVoid(id self, SEL cmd, id argument) { lx::runScriptedMethod(self, cmd, &argument, 1); }
id genericGetter(id self, SEL cmd) { return lx::getScriptVariable(self, cmd); }
void genericSetter(id self, SEL cmd, id value) { lx::setScriptVariable(self, cmd, value); }

}  // namespace

id lx::runScriptedMethod(id receiver, SEL sel, id* arguments, uint32_t count) {
  Resolved* found = resolve(receiver, sel, true);
  if (!found) return nullptr;
  LXSScope* scope = scopeFor(receiver, isClone(*found));
  auto* info = ks::as<LXSMethodInfo>(found->context);
  uint32_t n = static_cast<uint32_t>(info->argumentsCount_);
  if (n > count) n = count;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  // As the module's own entry runs it, without finding it by name again.
  if (found->method) return lx::activate(found->method, scope, debugger, receiver, arguments, n, found->definingClass);
  return found->module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(
      info->methodName_, receiver, n, n ? arguments : nullptr, scope, debugger);
}

id lx::getScriptVariable(id receiver, SEL sel) {
  bool clone = false;
  KSString* variable = variableFor(receiver, sel, &clone);
  LXSScope* scope = variable ? scopeFor(receiver, clone) : nullptr;
  return scope ? scope->valueForKey(variable) : nullptr;
}

void lx::setScriptVariable(id receiver, SEL sel, id value) {
  bool clone = false;
  KSString* variable = variableFor(receiver, sel, &clone);
  if (!variable) return;
  ks::rootFace(receiver)->willChange();
  if (LXSScope* scope = scopeFor(receiver, clone)) scope->takeValue_forKey(value, variable);
}

KS_CLASS_DEFINITION(_LXSScriptedClassShadow, KSObject);
KS_REGISTER_CLASS(_LXSScriptedClassShadow,
                  {ks::method<nilScope>("_scope"), ks::method<genericVarargReturningVoid>("_genericVarargReturningVoid:"),
                   ks::method<genericVararg>("_genericVararg:"), ks::method<genericGetter>("_genericGetter"),
                   ks::method<genericSetter>("_genericSetter:")},
                  {});
