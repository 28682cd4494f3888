// The runtime glue functions, and the hook that turns a call the runtime
// refuses (a super send from a root class) into a raise of
// KSInvalidArgumentException, installed with the library's registrations.
#include "keelson/objects/KSRuntimeGlue.h"

#include <cstring>

#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSSimpleCString.h"

extern "C" {

Class (*_KSAltClassNameFromString)(KSString*) = nullptr;

KSString* KSStringFromSelector(SEL sel) {
  if (!sel) ks::raise(KSInvalidArgumentException, "*** KSStringFromSelector(): 0 selector");
  const char* name = sel_getName(sel);
  return ks::stringFromText(std::string(name));
}

SEL KSSelectorFromString(KSString* name) { return name ? sel_getUid(name->cString()) : nullptr; }

Class KSClassFromString(KSString* name) {
  if (!name) return nil;
  Class cls = obrt_getClass(name->cString());
  if (!cls && _KSAltClassNameFromString) cls = _KSAltClassNameFromString(name);
  return cls;
}

KSString* KSStringFromClass(Class cls) { return cls ? ks::stringFromText(std::string(cls->name)) : nullptr; }

BOOL _KSClassConformsToProtocol(Class cls, Protocol* protocol) {
  for (Class c = cls; c; c = c->super_class)
    for (obrt_protocol_list* l = c->protocols; l; l = l->next)
      for (int i = 0; i < l->count; i++)
        if (ks::send<BOOL>(l->list[i], ks::sel<"conformsTo:">(), protocol)) return YES;
  return NO;
}

IMP _KSIMPForSelector(Class cls, SEL sel) { return class_lookupMethod(cls, sel); }

IMP _KSIMPForObjectAndSelector(id object, SEL sel) {
  IMP imp = class_lookupMethod(object->isa, sel);
  return imp == _obrt_msgForward ? obrt_msgSend : imp;
}

IMP _KSImplementationForObjectAndSelector(id object, const char* name) {
  IMP imp = class_lookupMethod(object->isa, sel_registerName(name));
  return imp == _obrt_msgForward ? nullptr : imp;
}

obrt_method_description* _KSMethodDescriptionForSelector(Class cls, SEL sel) {
  bool meta = (obrt_classInfo(cls) & CLS_META) != 0;
  SEL ask = meta ? ks::sel<"descriptionForClassMethod:">() : ks::sel<"descriptionForInstanceMethod:">();
  for (Class c = cls; c; c = c->super_class) {
    // Only classes compiled to carry protocol descriptions (metaclass
    // version above 2; above 4 for more than one list) are asked.
    int metaVersion = c->isa ? c->isa->version : 0;
    if (metaVersion <= 2) continue;
    for (obrt_protocol_list* l = c->protocols; l; l = metaVersion > 4 ? l->next : nullptr) {
      for (int i = 0; i < l->count; i++)
        if (auto* d = ks::send<obrt_method_description*>(l->list[i], ask, sel)) return d;
    }
  }
  for (Class c = cls; c; c = c->super_class) {
    void* iterator = nullptr;
    while (obrt_method_list* l = class_nextMethodList(c, &iterator))
      for (int i = 0; i < l->method_count; i++)
        if (l->method_list[i].method_name == sel)
          // A method record begins with the selector and types of a description.
          return reinterpret_cast<obrt_method_description*>(&l->method_list[i]);
  }
  return nullptr;
}

}  // extern "C"

namespace {

struct InstallRefusalHook {
  InstallRefusalHook() {
    _obrt_refusalHook = [](const char* reason) { ks::raise(KSInvalidArgumentException, "%s", reason); };
  }
};
InstallRefusalHook installRefusalHook __attribute__((init_priority(101)));

}  // namespace
