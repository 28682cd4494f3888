// The methods of VLBindingNameAssociation: "^name" goes through the
// binding the component's own parent gave it under name (evaluated in the
// parent), "^name.rest" on to the key path rest of that binding's value.
// Copies are the association itself: it holds nothing a copy could change.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"

namespace {

using ks::sel;
using Binding = VLBindingNameAssociation;

id bindingValue(Binding* self, id component) {
  return ks::send<id>(component, sel<"valueForBinding:">(), self->_parentBindingName);
}

Binding* initWithKeyPath(Binding* self, SEL, KSString* keyPath) {
  self = ks::sendSuper<Binding*>(&Binding::_obrt_class, self, sel<"init">());
  if (!self) return self;
  KSString* path = keyPath->hasPrefix(ks::str<"^">()) ? keyPath->substringFromIndex(1) : keyPath;
  KSArray* components = path->componentsSeparatedByString(ks::str<".">());
  self->_parentBindingName = ks::as<KSString>(components->objectAtIndex(0))->copyWithZone(self->zone());
  if (components->count() > 1) {
    KSArray* rest = components->subarrayWithRange(KSMakeRange(1, components->count() - 1));
    self->keyPath_ = rest->componentsJoinedByString(ks::str<".">())->_fastDotPathString()->retain();
  }
  return self;
}

void dealloc(Binding* self, SEL) {
  KSRelease(self->_parentBindingName);
  KSRelease(self->keyPath_);
  ks::sendSuper<void>(&Binding::_obrt_class, self, sel<"dealloc">());
}

id copyWithZone(Binding* self, SEL, KSZone*) { return self->retain(); }

id valueInComponent(Binding* self, SEL, id component) {
  id value = bindingValue(self, component);
  if (self->keyPath_) value = ks::rootFace(value)->valueForKeyPath(self->keyPath_);
  if (self->_debugEnabled) self->_logPullValue_inComponent(value, component);
  return value;
}

void setValueInComponent(Binding* self, SEL, id value, id component) {
  if (self->_debugEnabled) self->_logPushValue_inComponent(value, component);
  if (!self->keyPath_) {
    ks::send<void>(component, sel<"setValue:forBinding:">(), value, self->_parentBindingName);
    return;
  }
  velora::takeValidatedValue(self, value, bindingValue(self, component), self->keyPath_);
}

BOOL yes(Binding*, SEL) { return YES; }
BOOL no(Binding*, SEL) { return NO; }

BOOL implementedForComponent(Binding* self, SEL, id component) {
  return ks::send<id>(component, sel<"_associationWithName:">(), self->_parentBindingName) != nil;
}

KSString* description(Binding* self, SEL) {
  if (self->keyPath_)
    return ks::format("<%@: 0x%x keyPath=^%@.%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                      self->_parentBindingName, self->keyPath_);
  return ks::format("<%@: 0x%x keyPath=^%@>", KSStringFromClass(self->isa), static_cast<const void*>(self),
                    self->_parentBindingName);
}

}  // namespace

KS_CLASS_DEFINITION(VLBindingNameAssociation, VLAssociation);
KS_REGISTER_CLASS(VLBindingNameAssociation,
                  {ks::method<initWithKeyPath>("initWithKeyPath:"), ks::method<dealloc>("dealloc"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<valueInComponent>("valueInComponent:"),
                   ks::method<setValueInComponent>("setValue:inComponent:"), ks::method<yes>("isValueSettable"),
                   ks::method<no>("isValueConstant"),
                   ks::method<implementedForComponent>("_isImplementedForComponent:"),
                   ks::method<description>("description")},
                  {});
