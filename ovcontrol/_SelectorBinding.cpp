// The accessor-method bindings: the method's selector and implementation and
// the method reader or writer of the conversion table that calls it with
// its exact type. The implementation is called directly, with no send.
#include "ovcontrol/_OVKVCPBinding.h"

namespace {

_SelectorGetBinding* initWithFuncForImpSelector(_SelectorGetBinding* self, SEL, ov::MethodReader function, IMP imp,
                                                SEL sel) {
  self = ks::sendSuper<_SelectorGetBinding*>(&_SelectorGetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->get = function;
    self->getMethod = imp;
    self->getSel = sel;
  }
  return self;
}
id getValueFromObject(_SelectorGetBinding* self, SEL, id object) {
  return self->get(object, self->getSel, self->getMethod);
}

_SelectorSetBinding* initWithSetFuncForImpSelector(_SelectorSetBinding* self, SEL, ov::MethodWriter function,
                                                   IMP imp, SEL sel) {
  self = ks::sendSuper<_SelectorSetBinding*>(&_SelectorSetBinding::_obrt_class, self, ks::sel<"init">());
  if (self) {
    self->set = function;
    self->setMethod = imp;
    self->setSel = sel;
  }
  return self;
}
void putValueInObject(_SelectorSetBinding* self, SEL, id value, id object) {
  self->set(object, self->setSel, value, self->setMethod);
}
// An object setter takes the value as it is; any other goes through a
// conversion, which nil cannot feed.
BOOL isScalarProperty(_SelectorSetBinding* self, SEL) { return self->set != ov::idConversions.setWithMethod; }

}  // namespace

KS_CLASS_DEFINITION(_SelectorGetBinding, _OVKVCPGetBinding);
KS_REGISTER_CLASS(_SelectorGetBinding,
                  {ks::method<initWithFuncForImpSelector>("initWithFunc:forImp:selector:"),
                   ks::method<getValueFromObject>("getValueFromObject:")},
                  {},
                  {ks::ivar<&_SelectorGetBinding::getSel>("getSel"),
                   ks::ivar<&_SelectorGetBinding::getMethod>("getMethod"),
                   ks::ivar<&_SelectorGetBinding::get>("get")});
KS_CLASS_DEFINITION(_SelectorSetBinding, _OVKVCPSetBinding);
KS_REGISTER_CLASS(_SelectorSetBinding,
                  {ks::method<initWithSetFuncForImpSelector>("initWithSetFunc:forImp:selector:"),
                   ks::method<putValueInObject>("putValue:inObject:"),
                   ks::method<isScalarProperty>("isScalarProperty")},
                  {},
                  {ks::ivar<&_SelectorSetBinding::setSel>("setSel"),
                   ks::ivar<&_SelectorSetBinding::setMethod>("setMethod"),
                   ks::ivar<&_SelectorSetBinding::set>("set")});
