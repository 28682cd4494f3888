// Making a scripted class: copying the template's records and lists, and
// installing the script's methods and its variables' accessors as one
// method list of generic implementations.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSGenericImplementations.h"
#include "lexorin/LXSMethodLists.h"
#include "lexorin/LXSScriptedClass.h"
#include "lexorin/LXSScriptedClassSupport.h"
#include "runtime/obrt.h"

namespace {

// What a record starts with before its own lists are added: no list. The
// runtime replaces it with an array of its own at the first addition and
// never writes to it.
obrt_method_list* const kNoMethodLists[1] = {OBRT_END_OF_METHODS_LIST};

Class freshRecord(Class from, KSString* name) {
  auto* record = static_cast<Class>(std::calloc(1, sizeof(obrt_class)));
  std::memcpy(record, from, sizeof(obrt_class));
  record->name = strdup(name->UTF8String());
  record->cache = &_obrt_emptyCache;
  record->methodLists = const_cast<obrt_method_list**>(kNoMethodLists);
  record->spare = nullptr;
  // The copy starts as a class nobody has messaged: its superclass's
  // +initialize must still run before its first message.
  record->info &= CLS_CLASS | CLS_META;
  return record;
}

bool instancesRespond(Class cls, KSString* name) {
  SEL sel = name ? sel_lookupName(name->UTF8String()) : nullptr;
  return sel && class_respondsToMethod(cls, sel);
}

}  // namespace

extern "C" {

Class LXSCloneClass(KSString* templateName, KSString* className, KSString* superclassName) {
  Class templateClass = templateName ? KSClassFromString(templateName) : nullptr;
  Class superclass = superclassName ? KSClassFromString(superclassName) : nullptr;
  if (!templateClass || !className) return nullptr;
  if (!superclass)
    ks::raise(KSInvalidArgumentException,
              "Cannot add scripted class '%@' to runtime. Specified superclass ('%@') does not exist.", className,
              superclassName);
  Class meta = freshRecord(templateClass->isa, className);
  Class cls = freshRecord(templateClass, className);
  cls->isa = meta;
  copyMethodLists(cls, templateClass);
  copyMethodLists(meta, templateClass->isa);
  cls->instance_size = superclass->instance_size + sizeof(id);
  cls->super_class = superclass;
  meta->super_class = superclass->isa;
  obrt_addClass(cls);
  return KSClassFromString(className) == cls ? cls : nullptr;
}

void copyMethodLists(Class newClass, Class oldClass) {
  newClass->methodLists = const_cast<obrt_method_list**>(kNoMethodLists);
  std::vector<obrt_method_list*> copies;
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(oldClass, &iterator)) {
    if (list->method_count <= 0) continue;
    size_t bytes = offsetof(obrt_method_list, method_list) + list->method_count * sizeof(obrt_method);
    auto* copy = static_cast<obrt_method_list*>(std::malloc(bytes));
    std::memcpy(copy, list, bytes);
    copy->method_next = nullptr;
    copies.push_back(copy);
  }
  // The oldest first, so that the copies keep their order of search.
  for (size_t i = copies.size(); i-- > 0;) class_addMethods(newClass, copies[i]);
}

void addAllProperMethods(KSString* className, KSString* superclassName, KSString* listName, LXSScope* scope,
                         LXSDebugger* debugger, KSDictionary* methods, KSArray* variables) {
  KSArray* names = methods ? methods->allKeys() : nullptr;
  uint32_t methodCount = names ? names->count() : 0, variableCount = variables ? variables->count() : 0;
  size_t room = methodCount + 2 * variableCount;
  std::vector<KSString*> selectors;
  std::vector<const char*> types;
  std::vector<IMP> imps;
  std::vector<id> infos;
  selectors.reserve(room), types.reserve(room), imps.reserve(room), infos.reserve(room);
  auto add = [&](KSString* name, const char* type, lx::Generic kind, id info) {
    selectors.push_back(name);
    types.push_back(type);
    imps.push_back(lx::genericImplementation(kind, type));
    infos.push_back(info);
  };
  KSMutableDictionary* byName = KSMutableDictionary::class_()->dictionaryWithCapacity(variableCount);
  for (uint32_t i = 0; i < variableCount; i++) byName->setObject_forKey(variables->objectAtIndex(i), variables->objectAtIndex(i));
  Class superclass = superclassName ? KSClassFromString(superclassName) : nullptr;

  for (uint32_t i = 0; i < methodCount; i++) {
    auto* name = ks::as<KSString>(names->objectAtIndex(i));
    uint32_t n = LXSMethodArgumentCount(name);
    id info = LXSMethodInfo::class_()->methodInfoForMethodNamed_argumentsCount(name, static_cast<int>(n));
    if (n == 1 && LXSIsMethodSetter(name, byName))
      add(name, LXSTypeForVoidMethod(1), lx::Generic::voidMethod, info);
    else
      add(name, LXSTypeForObjectMethod(n), lx::Generic::method, info);
  }
  for (uint32_t i = variableCount; i-- > 0;) {
    auto* variable = ks::as<KSString>(variables->objectAtIndex(i));
    KSString* setter = LXSSetMethodForKey(variable);
    if (superclass && (instancesRespond(superclass, variable) || instancesRespond(superclass, setter)))
      ks::raise(KSGenericException,
                "Variable name: '%@' in scripted subclass: '%@' conflicts with instance method of the same name in "
                "superclass:'%@'.\nPlease, rename this variable.\n",
                variable, className, superclassName);
    if (!methods->objectForKey(variable)) add(variable, LXSTypeForObjectMethod(0), lx::Generic::getter, variable);
    if (setter && !methods->objectForKey(setter)) add(setter, LXSTypeForVoidMethod(1), lx::Generic::setter, variable);
  }
  LXSAddMethodsToMethodList(className, listName, static_cast<uint32_t>(selectors.size()), selectors.data(),
                            types.data(), imps.data(), infos.data(), scope, debugger);
}

}  // extern "C"
