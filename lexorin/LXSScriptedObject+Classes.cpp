// The class side of LXSScriptedObject: making runtime classes from
// scripts, and the tables from a class to its module and its flavour.
// Making a class is not locked as a whole: callers serialise it (the web
// application and its scripted classes take their own locks).
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSBundle.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSScope.h"
#include "lexorin/LXSScriptFlavor.h"
#include "lexorin/LXSScriptedClass.h"
#include "lexorin/LXSScriptedObject.h"
#include "lexorin/LXSSource.h"
#include "lexorin/VLCategory.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;
using ks::str;

KSMutableDictionary* TheClassToModuleDictionary = nullptr;
KSMutableDictionary* TheClassToScriptFlavorDictionary = nullptr;
mutex_t TheScriptedObjectLock = nullptr;
std::atomic<bool> TablesMade{false};
std::atomic<uint32_t> ModulesGeneration{1};

struct ScriptedObjectLock {
  ScriptedObjectLock() { mutex_lock(TheScriptedObjectLock); }
  ~ScriptedObjectLock() { mutex_unlock(TheScriptedObjectLock); }
  ScriptedObjectLock(const ScriptedObjectLock&) = delete;
  ScriptedObjectLock& operator=(const ScriptedObjectLock&) = delete;
};

void initialize(Class self, SEL) {
  if (self != &LXSScriptedObject::_obrt_class) return;
  TheScriptedObjectLock = mutex_alloc();
  TheClassToModuleDictionary = KSMutableDictionary::class_()->alloc()->init();
  TheClassToScriptFlavorDictionary = KSMutableDictionary::class_()->alloc()->init();
  TablesMade.store(true, std::memory_order_release);
}

bool tablesMade() {
  if (!TablesMade.load(std::memory_order_acquire)) ks::send<id>(LXSScriptedObject::class_(), sel<"self">());
  return TablesMade.load(std::memory_order_acquire);
}

id objectForClass(KSMutableDictionary* table, Class cls) {
  if (!cls || !tablesMade()) return nullptr;
  id found;
  {
    ScriptedObjectLock held;
    found = KSRetain(table->objectForKey(ks::classAsObject(cls)));
  }
  return KSAutorelease(found);
}

void setObjectForClass(KSMutableDictionary* table, id value, Class cls) {
  if (!value || !cls || !tablesMade()) return;
  ScriptedObjectLock held;
  table->setObject_forKey(value, ks::classAsObject(cls));
}

// A clone works from its receiver's class, so below a second scripted
// level inherited script methods would find nothing and dealloc would call
// itself: a script may not name a scripted class, or a class below one,
// as its superclass.
void refuseScriptedSuperclass(KSString* className, KSString* superClassName) {
  for (Class c = superClassName ? KSClassFromString(superClassName) : nullptr; c; c = c->super_class)
    if (lx::isScriptedClone(c) || _classToModuleDictionaryObjectForKey(c))
      ks::raise(KSGenericException,
                "Scripted class '%@' cannot have '%@' as its superclass: '%s' is itself made from a script.", className,
                superClassName, class_getName(c));
}

Class classForString(Class, SEL, KSString* text, LXSScriptFlavor* flavor, KSString* className,
                     KSString* superClassName) {
  if (!flavor || !flavor->supportsScriptedClassRepresentation())
    ks::raise(KSGenericException,
              "Scripts of type '%@' cannot be automatically mapped to a Class object in the Velora application "
              "runtime. Such scripts must be compiled, first.",
              flavor);
  LXSScope* global = flavor->theGlobalScope();
  LXSSource* source =
      LXSStringSource::class_()->stringSourceWithString_syntacticUnit_scriptFlavor(text, str<"Module">(), flavor);
  auto* module = ks::as<LXSModule>(
      flavor->parseModuleForSource_inScope_useClassName_superClassName(source, global, className, superClassName));
  if (!module) ks::raise(KSGenericException, "No module in string: %@", text);
  KSString* name = module->className();
  KSString* superName = module->superClassName();
  Class cls = name ? KSClassFromString(name) : nullptr;
  if (cls) {
    KSObject::class_()->flushAllKeyBindings();
  } else {
    if (name) refuseScriptedSuperclass(name, superName);
    cls = name ? LXSCloneClass(str<"LXSScriptedClass">(), name, superName) : nullptr;
    if (!cls) ks::raise(KSGenericException, "Scripted class '%@' with superclass '%@'could not be created.", name, superName);
  }
  _classToModuleDictionarySetObjectForKey(module, cls);
  _classToScriptFlavorDictionarySetObjectForKey(flavor, cls);
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  addAllProperMethods(name, superName, str<"ScriptedMethods">(), global, debugger, module->methods(), module->allKeys());
  KSArray* categories = module->categories();
  for (uint32_t i = 0, n = categories ? categories->count() : 0; i < n; i++)
    ks::as<VLCategory>(categories->objectAtIndex(i))->executeInScope_debugger(global, debugger);
  return cls;
}

Class classForStringOnly(Class self, SEL, KSString* text, LXSScriptFlavor* flavor) {
  return ks::asClass<LXSScriptedObject>(self)->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
      text, flavor, nullptr, nullptr);
}

Class classForPath(Class self, SEL, KSString* path, KSStringEncoding encoding, KSString* className,
                   KSString* superClassName) {
  KSData* data = KSData::class_()->dataWithContentsOfFile(path);
  LXSScriptFlavor* flavor = LXSScriptFlavor::class_()->scriptFlavorForPath(path);
  if (!data) ks::raise(KSGenericException, "Cannot read file: %@", path);
  KSString* text = KSAutorelease(KSString::class_()->alloc()->initWithData_encoding(data, encoding));
  return ks::asClass<LXSScriptedObject>(self)->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
      text, flavor, className, superClassName);
}

Class classForPathOnly(Class self, SEL, KSString* path, KSStringEncoding encoding) {
  return ks::asClass<LXSScriptedObject>(self)->scriptedClassForPath_encoding_usingClassName_superClassName(
      path, encoding, nullptr, nullptr);
}

KSArray* classesForBundle(Class self, SEL, KSBundle* bundle, KSString* directory) {
  KSMutableArray* classes = KSMutableArray::class_()->array();
  KSArray* flavors = LXSScriptFlavor::class_()->allScriptFlavors();
  for (uint32_t f = flavors->count(); f-- > 0;) {
    KSArray* extensions = ks::as<LXSScriptFlavor>(flavors->objectAtIndex(f))->fileExtensions();
    for (uint32_t e = extensions->count(); e-- > 0;) {
      KSArray* paths = bundle->pathsForResourcesOfType_inDirectory(ks::as<KSString>(extensions->objectAtIndex(e)),
                                                                   directory);
      for (uint32_t p = paths ? paths->count() : 0; p-- > 0;) {
        Class made = ks::asClass<LXSScriptedObject>(self)->scriptedClassForPath_encoding(
            ks::as<KSString>(paths->objectAtIndex(p)), ks::defaultCStringEncoding());
        if (made) classes->addObject(ks::classAsObject(made));
      }
    }
  }
  return classes;
}

}  // namespace

uint32_t lx::classModulesGeneration() { return ModulesGeneration.load(std::memory_order_acquire); }

void lx::copyClassModuleAndFlavor(Class cls, LXSModule** module, LXSScriptFlavor** flavor) {
  *module = nullptr;
  *flavor = nullptr;
  if (!cls || !tablesMade()) return;
  id key = ks::classAsObject(cls);
  ScriptedObjectLock held;
  *module = ks::as<LXSModule>(KSRetain(TheClassToModuleDictionary->objectForKey(key)));
  *flavor = ks::as<LXSScriptFlavor>(KSRetain(TheClassToScriptFlavorDictionary->objectForKey(key)));
}

extern "C" {

LXSModule* _classToModuleDictionaryObjectForKey(Class cls) {
  return ks::as<LXSModule>(objectForClass(TheClassToModuleDictionary, cls));
}
LXSScriptFlavor* _classToScriptFlavorDictionaryObjectForKey(Class cls) {
  return ks::as<LXSScriptFlavor>(objectForClass(TheClassToScriptFlavorDictionary, cls));
}
void _classToModuleDictionarySetObjectForKey(LXSModule* module, Class cls) {
  setObjectForClass(TheClassToModuleDictionary, module, cls);
  ModulesGeneration.fetch_add(1, std::memory_order_release);
}
void _classToScriptFlavorDictionarySetObjectForKey(LXSScriptFlavor* flavor, Class cls) {
  setObjectForClass(TheClassToScriptFlavorDictionary, flavor, cls);
  ModulesGeneration.fetch_add(1, std::memory_order_release);
}

}  // extern "C"

KS_REGISTER_CATEGORY(LXSScriptedObject, Classes, {},
                     {ks::method<initialize>("initialize"),
                      ks::method<classForString>("scriptedClassForString:scriptFlavor:usingClassName:superClassName:"),
                      ks::method<classForStringOnly>("scriptedClassForString:scriptFlavor:"),
                      ks::method<classForPath>("scriptedClassForPath:encoding:usingClassName:superClassName:"),
                      ks::method<classForPathOnly>("scriptedClassForPath:encoding:"),
                      ks::method<classesForBundle>("scriptedClassesForBundle:inDirectory:")});
