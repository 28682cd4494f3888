// The template's methods, copied into every clone: the scope slot, its
// release, dealloc, description, the variables' names, archiving and the
// key-value bindings of variables. Each works from the receiver's class:
// its module and flavour are the ones recorded for that class, and the
// implementations it overrides are the class's superclass's.
//
// The scope holds the object in its "self" variable; so that the pair is
// not a cycle, the object gives up one reference when its scope is made
// and takes it back in _dealloc.
#include "lexorin/LXSScriptedClass.h"

#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSScriptedClassSupport.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/_LXSKVCPBinding.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;
using ks::str;

std::atomic_ref<id> slotOf(id object) { return std::atomic_ref<id>(*lx::scopeSlot(object)); }

// The module and flavour recorded for a class, as a thread read them
// last: a page's scripted object is made, and its scope with it, on every
// request, and the tables are read under their lock. An entry is valid
// while neither table has changed since, and holds both, which a re-run
// (on this thread or another) may release from the tables meanwhile.
struct KeptTables {
  Class cls;
  uint32_t generation;
  LXSModule* module;       // retained
  LXSScriptFlavor* flavor; // retained
};

struct KeptTablesCache {
  static constexpr uint32_t kEntries = 8;  // the index takes the top 3 bits of a product
  KeptTables entries[kEntries];
  bool armed;
};

thread_local constinit KeptTablesCache keptTables = {};

struct KeptTablesEnd {
  ~KeptTablesEnd() {
    for (KeptTables& entry : keptTables.entries) {
      KSRelease(entry.module);
      KSRelease(entry.flavor);
      entry = KeptTables{};
    }
  }
};

void armKeptTablesEnd() {
  thread_local KeptTablesEnd end;
  (void)end;
  keptTables.armed = true;
}

// The class's module and flavour, each retained for the caller.
void copyKeptModuleAndFlavor(Class cls, LXSModule** module, LXSScriptFlavor** flavor) {
  // Read before the tables: a change after this makes the entry stale.
  uint32_t generation = lx::classModulesGeneration();
  KeptTables& entry = keptTables.entries[(ks::pointerBits(cls) * 0x9E3779B97F4A7C15ull) >> 61];
  if (entry.cls != cls || entry.generation != generation || !entry.module) {
    LXSModule* foundModule;
    LXSScriptFlavor* foundFlavor;
    lx::copyClassModuleAndFlavor(cls, &foundModule, &foundFlavor);
    if (!foundModule) {
      KSRelease(foundFlavor);
      *module = nullptr;
      *flavor = nullptr;
      return;
    }
    if (!keptTables.armed) armKeptTablesEnd();
    // A frame further up may still run what the entry held: the pool lets it go.
    KSAutorelease(entry.module);
    KSAutorelease(entry.flavor);
    entry = KeptTables{cls, generation, foundModule, foundFlavor};
  }
  *module = ks::as<LXSModule>(KSRetain(entry.module));
  *flavor = ks::as<LXSScriptFlavor>(KSRetain(entry.flavor));
}

LXSScope* scope(LXSScriptedClass* self, SEL) {
  if (LXSScope* kept = lx::existingScope(self)) return kept;
  LXSModule* module;
  LXSScriptFlavor* flavor;
  copyKeptModuleAndFlavor(self->isa, &module, &flavor);
  lx::OwnedHold heldModule(module), heldFlavor(flavor);
  if (!module) return nullptr;
  auto* made = ks::as<LXSScope>(module->scopeForAwakeningSelf_inParentScope_debugger(
      self, flavor ? flavor->theGlobalScope() : nullptr, LXSDebugger::class_()->defaultDebugger()));
  KSRetain(made);
  id expected = nullptr;
  // Another thread may have made the object's scope meanwhile: the first one stays.
  if (slotOf(self).compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    self->release();
    return made;
  }
  made->undeclareKey(str<"self">());
  KSRelease(made);
  return ks::as<LXSScope>(expected);
}

void privateDealloc(LXSScriptedClass* self, SEL) {
  id held = slotOf(self).exchange(nullptr, std::memory_order_acq_rel);
  if (!held) return;
  self->retain();
  auto* kept = ks::as<LXSScope>(held);
  kept->undeclareKey(str<"self">());
  KSRelease(kept);
}

void dealloc(LXSScriptedClass* self, SEL cmd) {
  self->_dealloc();
  ks::sendSuper<void>(self->isa, self, cmd);
}

KSString* description(LXSScriptedClass* self, SEL cmd) {
  KSMutableString* text =
      KSMutableString::class_()->stringWithFormat(str<"<%@">(), ks::sendSuper<KSString*>(self->isa, self, cmd));
  LXSScope* kept = lx::existingScope(self);
  id null = _LXSScopeNullValue::class_()->null();
  KSArray* keys = self->_allKeys();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    auto* key = ks::as<KSString>(keys->objectAtIndex(i));
    id value = kept && kept->_mdict ? kept->_mdict->objectForKey(key) : nullptr;
    if (value == null) value = nullptr;
    text->appendFormat(str<" %@ = <%@ 0x%x>">(), key, value ? ks::classAsObject(value->isa) : nullptr, value);
  }
  text->appendString(str<">">());
  return text;
}

KSArray* allKeys(LXSScriptedClass* self, SEL) {
  LXSModule* module = _classToModuleDictionaryObjectForKey(self->isa);
  return module ? module->allKeys() : nullptr;
}

// A superclass without archiving of its own (KSObject) has nothing to
// write or read.
bool superclassArchives(id self, SEL cmd) { return class_respondsToMethod(self->isa->super_class, cmd); }

void encodeWithCoder(LXSScriptedClass* self, SEL cmd, KSCoder* coder) {
  if (superclassArchives(self, cmd)) ks::sendSuper<void>(self->isa, self, cmd, coder);
  KSArray* keys = self->_allKeys();
  LXSScope* own = self->_scope();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++)
    coder->encodeObject(own->valueForKey(ks::as<KSString>(keys->objectAtIndex(i))));
}

id initWithCoder(LXSScriptedClass* self, SEL cmd, KSCoder* coder) {
  auto* decoded = superclassArchives(self, cmd) ? ks::sendSuper<LXSScriptedClass*>(self->isa, self, cmd, coder) : self;
  if (!decoded) return decoded;
  KSArray* keys = decoded->_allKeys();
  LXSScope* own = decoded->_scope();
  for (uint32_t i = 0, n = keys ? keys->count() : 0; i < n; i++) {
    id value = coder->decodeObject();
    decoded->willChange();
    own->takeValue_forKey(value, ks::as<KSString>(keys->objectAtIndex(i)));
  }
  return decoded;
}

// The variable's slot index when the key's accessor is the generic one of
// kind and the object's scope is an object scope over a key set that has
// the key; KSNotFound otherwise.
uint32_t variableIndex(LXSScriptedClass* self, KSString* key, SEL accessor, lx::Generic kind,
                       _OVMKKDInitializer** keys) {
  if (!accessor || !lx::isGenericImplementation(class_lookupMethod(self->isa, accessor), kind)) return KSNotFound;
  LXSScope* own = self->_scope();
  if (!own || !ks::rootFace(own)->isKindOfClass(LXSObjectScope::class_())) return KSNotFound;
  _OVMutableKnownKeyDictionary* table = ks::as<LXSObjectScope>(own)->stateDictionary();
  *keys = table ? table->ovMKKDInitializer() : nullptr;
  return *keys ? (*keys)->indexForKey(key) : KSNotFound;
}

// The builder of any object, the root class's, for keys that are no script variables.
template <class R>
R rootBuilder(LXSScriptedClass* self, SEL cmd, KSString* key, BOOL stored) {
  return ks::callIMP<R>(class_lookupMethod(KSObject::class_(), cmd), self, cmd, key, stored);
}

id getBinding(LXSScriptedClass* self, SEL cmd, KSString* key, BOOL stored) {
  _OVMKKDInitializer* keys = nullptr;
  uint32_t index = variableIndex(self, key, key ? sel_lookupName(key->UTF8String()) : nullptr, lx::Generic::getter, &keys);
  if (index == KSNotFound) return rootBuilder<id>(self, cmd, key, stored);
  return KSAutorelease(_LXSKVCPGetBinding::class_()->alloc()->initWithMKKDInitializer_index(keys, index));
}

id setBinding(LXSScriptedClass* self, SEL cmd, KSString* key, BOOL stored) {
  KSString* setter = LXSSetMethodForKey(key);
  _OVMKKDInitializer* keys = nullptr;
  uint32_t index =
      variableIndex(self, key, setter ? sel_lookupName(setter->UTF8String()) : nullptr, lx::Generic::setter, &keys);
  if (index == KSNotFound) return rootBuilder<id>(self, cmd, key, stored);
  return KSAutorelease(_LXSKVCPSetBinding::class_()->alloc()->initWithMKKDInitializer_index(keys, index));
}

void initialize(Class, SEL) {}

}  // namespace

bool lx::isScriptedClone(Class cls) {
  static IMP own = class_lookupMethod(LXSScriptedClass::class_(), sel<"_scope">());
  return cls && class_lookupMethod(cls, sel<"_scope">()) == own;
}


KS_CLASS_DEFINITION(LXSScriptedClass, KSObject);
KS_REGISTER_CLASS(LXSScriptedClass,
                  {ks::method<scope>("_scope"), ks::method<privateDealloc>("_dealloc"), ks::method<dealloc>("dealloc"),
                   ks::method<description>("description"), ks::method<allKeys>("_allKeys"),
                   ks::method<initWithCoder>("initWithCoder:"), ks::method<encodeWithCoder>("encodeWithCoder:"),
                   ks::method<getBinding>("_ovkvcGetBindingForKey:useStoredAccessor:"),
                   ks::method<setBinding>("_ovkvcSetBindingForKey:useStoredAccessor:")},
                  {ks::method<initialize>("initialize")});
