// The answer to one client call, written as its result and its raise text.
#include "ovjavaclient/OVServerReturnValue.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using Value = OVServerReturnValue;

Value* returnValue(Class cls, SEL, id result, KSString* raise) {
  Value* value = ks::as<Value>(ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"init">()));
  value->_result = KSRetain(result);
  value->_raise = ks::send<KSString*>(raise, sel<"copy">());
  return KSAutorelease(value);
}

void dealloc(Value* self, SEL) {
  KSRelease(self->_result);
  KSRelease(self->_raise);
  ks::sendSuper<void>(&Value::_obrt_class, self, sel<"dealloc">());
}

void setResult(Value* self, SEL, id result) {
  KSRetain(result);
  KSRelease(self->_result);
  self->_result = result;
}
void setRaise(Value* self, SEL, KSString* raise) {
  KSString* copy = ks::send<KSString*>(raise, sel<"copy">());
  KSRelease(self->_raise);
  self->_raise = copy;
}
id result(Value* self, SEL) { return self->_result; }
KSString* raiseText(Value* self, SEL) { return self->_raise; }

void encodeWithCoder(Value* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_result);
  coder->encodeObject(self->_raise);
}

id initWithCoderRefused(Value* self, SEL, KSCoder*) {
  (void)self;
  ks::raise(KSGenericException, "Decoding an OVServerReturnValue on the server is not allowed ");
}

}  // namespace

KS_CLASS_DEFINITION(OVServerReturnValue, KSObject);
KS_REGISTER_CLASS(OVServerReturnValue,
                  {ks::method<dealloc>("dealloc"), ks::method<setResult>("setResult:"),
                   ks::method<setRaise>("setRaise:"), ks::method<result>("result"), ks::method<raiseText>("raise"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoderRefused>("initWithCoder:")},
                  {ks::method<returnValue>("returnValueWithResult:raise:")});
