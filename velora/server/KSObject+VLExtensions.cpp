// The category VLExtensions of KSObject: class-chain and method-list
// questions, the raisers of missing implementations, and the default
// answers of the property-list tree walks (mutability, deep copy).
#include <cstring>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "runtime/obrt.h"
#include "velora/server/VLKeelsonExtensions.h"

extern "C" BOOL method_list_containsMethod(obrt_method_list* list, SEL sel) {
  if (!list) return NO;
  const char* name = sel_getName(sel);
  for (int i = 0; i < list->method_count; i++) {
    SEL candidate = list->method_list[i].method_name;
    if (candidate == sel || (candidate && name && strcmp(sel_getName(candidate), name) == 0)) return YES;
  }
  return NO;
}

extern "C" BOOL class_implementsInstanceMethod(Class cls, SEL sel) {
  if (!cls) return NO;
  void* iterator = nullptr;
  while (obrt_method_list* list = class_nextMethodList(cls, &iterator))
    if (method_list_containsMethod(list, sel)) return YES;
  return NO;
}

namespace {

using ks::str;

BOOL inheritsFrom(Class self, SEL, Class cls) {
  for (Class above = class_getSuperclass(self); above; above = class_getSuperclass(above))
    if (above == cls) return YES;
  return NO;
}

Class classFromString(Class, SEL, KSString* name) { return name ? obrt_getClass(name->cString()) : nil; }

BOOL implementsInstanceMethod(Class self, SEL, SEL sel) { return class_implementsInstanceMethod(self, sel); }
BOOL implementsClassMethod(Class self, SEL, SEL sel) { return class_implementsInstanceMethod(self->isa, sel); }

void raiseMissing(KSObject* self, KSString* name, SEL sel) {
  KSException::class_()->raise_format(name, str<"%@ should have implemented method %s">(),
                                      self->getClass(), sel_getName(sel));
}
void subclassResponsibility(KSObject* self, SEL, SEL sel) {
  raiseMissing(self, str<"SubclassResponsibility">(), sel);
}
void notImplemented(KSObject* self, SEL, SEL sel) { raiseMissing(self, str<"Not Implemented">(), sel); }

BOOL objectIsMutable(KSObject* self, SEL) {
  KSLog(str<"%@: should override _vlIsMutable">(), self->getClass());
  return YES;
}

id objectDeepCopy(KSObject* self, SEL) { return self->copy(); }

BOOL valueIsMutable(KSObject*, SEL) { return NO; }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, VLExtensions,
                     {ks::method<subclassResponsibility>("_subclassResponsibility:"),
                      ks::method<notImplemented>("_notImplemented:"),
                      ks::method<objectIsMutable>("_vlIsMutable"), ks::method<objectDeepCopy>("_vlDeepCopy")},
                     {ks::method<inheritsFrom>("_inheritsFrom:"), ks::method<classFromString>("_classFromString:"),
                      ks::method<implementsInstanceMethod>("_implementsInstanceMethod:"),
                      ks::method<implementsClassMethod>("_implementsClassMethod:")});

// Numbers and dates never change once made.
KS_REGISTER_CATEGORY(KSNumber, VLExtensions, {ks::method<valueIsMutable>("_vlIsMutable")});
KS_REGISTER_CATEGORY(KSCalendarDate, VLExtensions, {ks::method<valueIsMutable>("_vlIsMutable")});
