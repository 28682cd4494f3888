// The component stand-in of the element and association tests.
#include "velora/pages/elements/tests/component_test_support.h"

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLContext.h"

namespace {

using ks::sel;
using Component = VLBindingsTestComponent;

KSString* componentName(Component* self, SEL) { return self->_name; }

id valueForBinding(Component* self, SEL, KSString* binding) { return self->_parentBindings->objectForKey(binding); }

void setValueForBinding(Component* self, SEL, id value, KSString* binding) {
  self->_parentBindings->setObject_forKey(value, binding);
}

id associationWithName(Component* self, SEL, KSString* binding) { return self->_parentBindings->objectForKey(binding); }

void validationFailed(Component* self, SEL, KSException* exception, id value, KSString* keyPath) {
  KSRelease(self->_failedException);
  KSRelease(self->_failedValue);
  KSRelease(self->_failedKeyPath);
  self->_failedException = KSRetain(exception);
  self->_failedValue = value ? ks::rootFace(value)->retain() : nil;
  self->_failedKeyPath = KSRetain(keyPath);
}

BOOL requiresVLF35(Component* self, SEL) { return self->_requiresVLF35; }

id validateAge(Component*, SEL, id value) {
  if (ks::rootFace(value)->isKindOfClass(KSNumber::class_()) && ks::as<KSNumber>(value)->intValue() < 0)
    return KSException::class_()->validationExceptionWithFormat(ks::str<"An age is never negative">());
  return nil;
}

id broken(Component*, SEL) { return nil; }
void setBroken(Component*, SEL, id) { ks::raise(KSGenericException, "broken on purpose"); }

id save(Component* self, SEL) {
  self->saves++;
  return self;
}

void componentDealloc(Component* self, SEL) {
  KSRelease(self->_name);
  KSRelease(self->_parentBindings);
  KSRelease(self->title);
  KSRelease(self->age);
  if (self->item) ks::rootFace(self->item)->release();
  KSRelease(self->_failedException);
  if (self->_failedValue) ks::rootFace(self->_failedValue)->release();
  KSRelease(self->_failedKeyPath);
  ks::sendSuper<void>(&Component::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(VLBindingsTestComponent, KSObject);
KS_REGISTER_CLASS(VLBindingsTestComponent,
                  {ks::method<componentName>("name"), ks::method<valueForBinding>("valueForBinding:"),
                   ks::method<setValueForBinding>("setValue:forBinding:"),
                   ks::method<associationWithName>("_associationWithName:"),
                   ks::method<validationFailed>("validationFailedWithException:value:keyPath:"),
                   ks::method<requiresVLF35>("requiresVLF35RequestHandling"), ks::method<validateAge>("validateAge:"),
                   ks::method<broken>("broken"), ks::method<setBroken>("setBroken:"), ks::method<save>("save"),
                   ks::method<componentDealloc>("dealloc")},
                  {},
                  {ks::ivar<&Component::title>("title"), ks::ivar<&Component::age>("age"),
                   ks::ivar<&Component::item>("item"), ks::ivar<&Component::saves>("saves")});

namespace vltest {

VLBindingsTestComponent* component(const char* name) {
  Component* made = Component::class_()->alloc()->init();
  made->_name = KSString::class_()->alloc()->initWithCString(name);
  made->_parentBindings = KSMutableDictionary::class_()->alloc()->initWithCapacity(4);
  return made->autorelease();
}

void setParentBinding(VLBindingsTestComponent* component, const char* binding, id value) {
  component->_parentBindings->setObject_forKey(value, KSString::class_()->stringWithCString(binding));
}

id parentBinding(VLBindingsTestComponent* component, const char* binding) {
  return component->_parentBindings->objectForKey(KSString::class_()->stringWithCString(binding));
}

VLContext* contextIn(VLBindingsTestComponent* component) {
  VLContext* context = VLContext::class_()->contextWithRequest(nil);
  ks::send<void>(context, sel<"_setCurrentComponent:">(), static_cast<id>(component));
  return context;
}

}  // namespace vltest
