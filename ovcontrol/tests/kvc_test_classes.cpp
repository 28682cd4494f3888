#include "kvc_test_classes.h"

#include <cstdlib>
#include <cstring>

#include "keelson/objects/KSObject.h"

namespace {

void probeWillChange(KVCProbe* self, SEL) { self->willChanges++; }
void probeDealloc(KVCProbe* self, SEL _cmd) {
  KSRelease(self->name);
  KSRelease(self->_name);
  ks::sendSuper<void>(&KVCProbe::_obrt_class, self, _cmd);
}

obrt_method_list* methodList(const std::vector<obrt_method>& methods) {
  if (methods.empty()) return nullptr;
  auto* list = static_cast<obrt_method_list*>(
      calloc(1, sizeof(obrt_method_list) + methods.size() * sizeof(obrt_method)));
  list->method_count = static_cast<int>(methods.size());
  for (size_t i = 0; i < methods.size(); i++) list->method_list[i] = methods[i];
  return list;
}

}  // namespace

Class makeClass(Class base, const std::string& name, const std::vector<obrt_method>& methods,
                const std::vector<obrt_method>& classMethods, const std::vector<obrt_ivar>& ivars) {
  const char* text = strdup(name.c_str());
  auto* meta = new obrt_class{nullptr, base->isa, text, 5, CLS_META, sizeof(obrt_class), nullptr, &_obrt_emptyCache,
                              nullptr, nullptr,  nullptr};
  auto* cls = new obrt_class{meta, base, text, 0, CLS_CLASS, base->instance_size, nullptr, &_obrt_emptyCache,
                             nullptr, nullptr, nullptr};
  if (!ivars.empty()) {
    auto* list = static_cast<obrt_ivar_list*>(calloc(1, sizeof(obrt_ivar_list) + ivars.size() * sizeof(obrt_ivar)));
    list->ivar_count = static_cast<int>(ivars.size());
    for (size_t i = 0; i < ivars.size(); i++) list->ivar_list[i] = ivars[i];
    cls->ivars = list;
  }
  ks::defineClass(cls, new Class(nullptr), {}, {}, {}, {}, true);
  if (obrt_method_list* list = methodList(methods)) class_addMethods(cls, list);
  if (obrt_method_list* list = methodList(classMethods)) class_addMethods(cls->isa, list);
  return cls;
}

void addMethod(Class cls, obrt_method method) { class_addMethods(cls, methodList({method})); }

KS_CLASS_DEFINITION(KVCProbe, KSObject);
KS_REGISTER_CLASS(KVCProbe, {ks::method<probeWillChange>("willChange"), ks::method<probeDealloc>("dealloc")});
