// The script method a scripted class's generic method evaluates.
#include "keelson/text/KSString.h"
#include "lexorin/LXSScriptedClass.h"

namespace {

using ks::sel;

LXSMethodInfo* infoFor(Class self, SEL, KSString* name, int count) {
  return KSAutorelease(ks::asClass<LXSMethodInfo>(self)->alloc()->initWithName_argumentsCount(name, count));
}

LXSMethodInfo* initInfo(LXSMethodInfo* self, SEL, KSString* name, int count) {
  self = ks::sendSuper<LXSMethodInfo*>(&LXSMethodInfo::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->methodName_ = ks::as<KSString>(name->copy());
  self->argumentsCount_ = count;
  return self;
}

void infoDealloc(LXSMethodInfo* self, SEL) {
  KSRelease(self->methodName_);
  ks::sendSuper<void>(&LXSMethodInfo::_obrt_class, self, sel<"dealloc">());
}

KSString* methodName(LXSMethodInfo* self, SEL) { return self->methodName_; }
int argumentsCount(LXSMethodInfo* self, SEL) { return self->argumentsCount_; }

}  // namespace

KS_CLASS_DEFINITION(LXSMethodInfo, KSObject);
KS_REGISTER_CLASS(LXSMethodInfo,
                  {ks::method<initInfo>("initWithName:argumentsCount:"), ks::method<infoDealloc>("dealloc"),
                   ks::method<methodName>("methodName"), ks::method<argumentsCount>("argumentsCount")},
                  {ks::method<infoFor>("methodInfoForMethodNamed:argumentsCount:")});
