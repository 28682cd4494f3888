// The instance-variable bindings: an offset into the object and a location
// reader or writer of the conversion table. Set once by the initialiser;
// no runtime call is made on an access.
#include "ovcontrol/_OVKVCPBinding.h"
#include "ovcontrol/_OVKeyBindings.h"

namespace {

char* location(id object, int offset) { return reinterpret_cast<char*>(object) + offset; }

_OVKVCPIvarGetBinding* initWithFuncIvarOffset(_OVKVCPIvarGetBinding* self, SEL, ov::LocationReader function,
                                              int offset) {
  self = ks::sendSuper<_OVKVCPIvarGetBinding*>(&_OVKVCPIvarGetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->get = function;
    self->offset = offset;
  }
  return self;
}
id getValueFromObject(_OVKVCPIvarGetBinding* self, SEL, id object) {
  return self->get(location(object, self->offset));
}

_OVKVCPIvarSetBinding* initWithSetFuncIvarOffset(_OVKVCPIvarSetBinding* self, SEL, ov::LocationWriter function,
                                                 int offset) {
  self = ks::sendSuper<_OVKVCPIvarSetBinding*>(&_OVKVCPIvarSetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->set = function;
    self->offset = offset;
  }
  return self;
}
// The object hears of the change before its variable changes.
void putValueInObject(_OVKVCPIvarSetBinding* self, SEL, id value, id object) {
  ks::send<void>(object, ks::sel<"willChange">());
  self->set(value, location(object, self->offset));
}
BOOL isScalarProperty(_OVKVCPIvarSetBinding* self, SEL) { return self->set != ov::idConversions.putInLocation; }

}  // namespace

bool ov::storesInVariable(_OVKVCPBinding* binding) {
  return binding->_funcP == reinterpret_cast<void*>(putValueInObject);
}
void ov::storeInVariable(_OVKVCPBinding* binding, id object, id value, IMP willChange) {
  auto* set = static_cast<_OVKVCPIvarSetBinding*>(binding);
  reinterpret_cast<void (*)(id, SEL)>(willChange)(object, ks::sel<"willChange">());
  set->set(value, location(object, set->offset));
}

KS_CLASS_DEFINITION(_OVKVCPIvarGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(_OVKVCPIvarGetBinding,
                  {ks::method<initWithFuncIvarOffset>("initWithFunc:ivarOffset:"),
                   ks::method<getValueFromObject>("getValueFromObject:")},
                  {},
                  {ks::ivar<&_OVKVCPIvarGetBinding::offset>("offset"),
                   ks::ivar<&_OVKVCPIvarGetBinding::get>("get")});
KS_CLASS_DEFINITION(_OVKVCPIvarSetBinding, _OVKVCPSetBinding);
KS_REGISTER_CLASS(_OVKVCPIvarSetBinding,
                  {ks::method<initWithSetFuncIvarOffset>("initWithSetFunc:ivarOffset:"),
                   ks::method<putValueInObject>("putValue:inObject:"),
                   ks::method<isScalarProperty>("isScalarProperty")},
                  {},
                  {ks::ivar<&_OVKVCPIvarSetBinding::offset>("offset"),
                   ks::ivar<&_OVKVCPIvarSetBinding::set>("set")});
