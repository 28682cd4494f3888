// The base bindings of key-value coding. init of the get and set bindings
// takes _funcP from the receiver's own class, so a subclass made elsewhere
// that overrides the access operation is called directly through it.
#include "ovcontrol/_OVKVCPBinding.h"

#include "keelson/text/KSString.h"

namespace {

void dealloc(_OVKVCPBinding* self, SEL _cmd) {
  KSRelease(self->_key);
  ks::sendSuper<void>(&_OVKVCPBinding::_obrt_class, self, _cmd);
}

_OVKVCPGetBinding* initGet(_OVKVCPGetBinding* self, SEL _cmd) {
  self = ks::sendSuper<_OVKVCPGetBinding*>(&_OVKVCPGetBinding::_obrt_class, self, _cmd);
  if (self) self->_funcP = reinterpret_cast<void*>(class_lookupMethod(self->isa, ks::sel<"getValueFromObject:">()));
  return self;
}
id getNothing(_OVKVCPGetBinding*, SEL, id) { return nil; }

_OVKVCPSetBinding* initSet(_OVKVCPSetBinding* self, SEL _cmd) {
  self = ks::sendSuper<_OVKVCPSetBinding*>(&_OVKVCPSetBinding::_obrt_class, self, _cmd);
  if (self) self->_funcP = reinterpret_cast<void*>(class_lookupMethod(self->isa, ks::sel<"putValue:inObject:">()));
  return self;
}
void putNothing(_OVKVCPSetBinding*, SEL, id, id) {}
BOOL notScalar(_OVKVCPSetBinding*, SEL) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(_OVKVCPBinding, KSObject);
KS_REGISTER_CLASS(_OVKVCPBinding, {ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&_OVKVCPBinding::_class>("_class"), ks::ivar<&_OVKVCPBinding::_key>("_key"),
                   ks::ivar<&_OVKVCPBinding::_funcP>("_funcP")});
KS_CLASS_DEFINITION(_OVKVCPGetBinding, _OVKVCPBinding);
KS_REGISTER_CLASS(_OVKVCPGetBinding,
                  {ks::method<initGet>("init"), ks::method<getNothing>("getValueFromObject:")});
KS_CLASS_DEFINITION(_OVKVCPSetBinding, _OVKVCPBinding);
KS_REGISTER_CLASS(_OVKVCPSetBinding, {ks::method<initSet>("init"), ks::method<putNothing>("putValue:inObject:"),
                                      ks::method<notScalar>("isScalarProperty")});
