// Registration of classes, categories and protocols written in C++.
#include "runtime/ks_runtime.h"

#include <cstdlib>
#include <cstring>

#include "runtime/obrt_private.h"

namespace ks {

obrt_method_list* makeMethodList(std::initializer_list<obrt_method> methods) {
  if (methods.size() == 0) return nullptr;
  size_t bytes = sizeof(obrt_method_list) + (methods.size() - 1) * sizeof(obrt_method);
  auto* list = static_cast<obrt_method_list*>(calloc(1, bytes));
  list->method_count = static_cast<int>(methods.size());
  int i = 0;
  for (const obrt_method& m : methods) list->method_list[i++] = m;
  return list;
}

obrt_ivar_list* makeIvarList(std::initializer_list<obrt_ivar> ivars) {
  if (ivars.size() == 0) return nullptr;
  size_t bytes = sizeof(obrt_ivar_list) + (ivars.size() - 1) * sizeof(obrt_ivar);
  auto* list = static_cast<obrt_ivar_list*>(calloc(1, bytes));
  list->ivar_count = static_cast<int>(ivars.size());
  int i = 0;
  for (const obrt_ivar& v : ivars) list->ivar_list[i++] = v;
  return list;
}

obrt_protocol_list* makeProtocolList(std::initializer_list<Protocol*> protocols) {
  if (protocols.size() == 0) return nullptr;
  size_t bytes = sizeof(obrt_protocol_list) + (protocols.size() - 1) * sizeof(Protocol*);
  auto* list = static_cast<obrt_protocol_list*>(calloc(1, bytes));
  list->count = static_cast<int>(protocols.size());
  int i = 0;
  for (Protocol* p : protocols) list->list[i++] = p;
  return list;
}

void defineClass(Class cls, Class* slot, std::initializer_list<obrt_method> instanceMethods,
                 std::initializer_list<obrt_method> classMethods, std::initializer_list<obrt_ivar> ivars,
                 std::initializer_list<Protocol*> protocols, bool runLoads) {
  {
    std::lock_guard<std::recursive_mutex> g(_obrt_runtimeLock());
    if (obrt_method_list* l = makeMethodList(instanceMethods)) _obrt_addMethodListLocked(cls, l);
    if (obrt_method_list* l = makeMethodList(classMethods)) _obrt_addMethodListLocked(cls->isa, l);
    if (obrt_ivar_list* l = makeIvarList(ivars)) cls->ivars = l;
    if (obrt_protocol_list* l = makeProtocolList(protocols)) {
      l->next = cls->protocols;
      cls->protocols = l;
    }
    // The class may have been messaged already (static initialisers of
    // other files): what it cached before its methods arrived is stale.
    _obrt_flushClassLocked(cls);
  }
  _obrt_setClassSlot(cls, slot);
  Class classes[1] = {cls};
  obrt_module module{cls->name, classes, 1, nullptr, 0, nullptr, 0, nullptr};
  _obrt_registerModule(&module, runLoads);
}

CategoryRegistration::CategoryRegistration(const char* className, const char* categoryName,
                                           std::initializer_list<obrt_method> instanceMethods,
                                           std::initializer_list<obrt_method> classMethods)
    : CategoryRegistration(DeferLoads{}, className, categoryName, instanceMethods, classMethods) {
  _obrt_runPendingLoads();
}

CategoryRegistration::CategoryRegistration(DeferLoads, const char* className, const char* categoryName,
                                           std::initializer_list<obrt_method> instanceMethods,
                                           std::initializer_list<obrt_method> classMethods) {
  auto* cat = static_cast<obrt_category*>(calloc(1, sizeof(obrt_category)));
  cat->category_name = categoryName;
  cat->class_name = className;
  cat->instance_methods = makeMethodList(instanceMethods);
  cat->class_methods = makeMethodList(classMethods);
  obrt_category* cats[1] = {cat};
  obrt_module module{categoryName, nullptr, 0, cats, 1, nullptr, 0, nullptr};
  _obrt_registerModule(&module, false);
}

Protocol* defineProtocol(const char* name, std::initializer_list<Protocol*> adopted,
                         std::initializer_list<obrt_method_description> instanceMethods,
                         std::initializer_list<obrt_method_description> classMethods) {
  auto descriptions = [](std::initializer_list<obrt_method_description> list) -> obrt_method_description_list* {
    if (list.size() == 0) return nullptr;
    size_t bytes = sizeof(obrt_method_description_list) + (list.size() - 1) * sizeof(obrt_method_description);
    auto* l = static_cast<obrt_method_description_list*>(calloc(1, bytes));
    l->count = static_cast<int>(list.size());
    int i = 0;
    for (const obrt_method_description& d : list)
      l->list[i++] = {sel_registerName(sel_getName(d.name)), d.types};
    return l;
  };
  auto* p = static_cast<obrt_protocol*>(calloc(1, sizeof(obrt_protocol)));
  p->protocol_name = name;
  p->protocol_list = makeProtocolList(adopted);
  p->instance_methods = descriptions(instanceMethods);
  p->class_methods = descriptions(classMethods);
  Protocol* registered = obrt_registerProtocol(p);
  if (registered != p) {
    free(p->protocol_list);
    free(p->instance_methods);
    free(p->class_methods);
    free(p);
  }
  return registered;
}

}  // namespace ks
