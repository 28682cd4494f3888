// Performing a client call: the receiver (found through the distribution
// context's key-path rule, or by global ID), the selector (looked up
// without registering the client's text; a name without colons gets one
// per argument), the argument frame (exactly the signature's count; an
// object slot takes the object, a scalar number slot a number converted
// to it, anything else is refused), the context's permission, the call,
// and the result boxed by the return type.
#include "ovjavaclient/OVServerInvocation.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovjavaclient/OVServerReturnValue.h"
#include "ovjavaclient/_OVBoxedValue.h"

namespace {

using ks::sel;
using Invocation = OVServerInvocation;

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

Invocation* initWithCoder(Invocation* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<Invocation*>(&Invocation::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_pathToTarget = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  self->_method = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  self->_arguments = static_cast<KSArray*>(KSRetain(coder->decodeObject()));
  if ((self->_pathToTarget && !isKind(self->_pathToTarget, KSString::class_())) ||
      !isKind(self->_method, KSString::class_()) || (self->_arguments && !isKind(self->_arguments, KSArray::class_())))
    ks::raise(KSGenericException, "*** OVServerInvocation: a target path, a method name and an argument array expected");
  return self;
}

OVServerOVInvocation* initOVWithCoder(OVServerOVInvocation* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<OVServerOVInvocation*>(&OVServerOVInvocation::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_gid = static_cast<OVGlobalID*>(KSRetain(coder->decodeObject()));
  self->_method = static_cast<KSString*>(KSRetain(coder->decodeObject()));
  self->_arguments = static_cast<KSArray*>(KSRetain(coder->decodeObject()));
  if ((self->_gid && !isKind(self->_gid, OVGlobalID::class_())) || !isKind(self->_method, KSString::class_()) ||
      (self->_arguments && !isKind(self->_arguments, KSArray::class_())))
    ks::raise(KSGenericException, "*** OVServerOVInvocation: a global ID, a method name and an argument array expected");
  return self;
}

void dealloc(Invocation* self, SEL) {
  KSRelease(self->_pathToTarget);
  KSRelease(self->_method);
  KSRelease(self->_arguments);
  ks::sendSuper<void>(&Invocation::_obrt_class, self, sel<"dealloc">());
}

void deallocOV(OVServerOVInvocation* self, SEL) {
  KSRelease(self->_gid);
  ks::sendSuper<void>(&OVServerOVInvocation::_obrt_class, self, sel<"dealloc">());
}

void encodeRefused(Invocation*, SEL, KSCoder*) {
  ks::raise(KSGenericException, "Encoding an OVServerInvocation on the server is not allowed ");
}
void encodeOVRefused(Invocation*, SEL, KSCoder*) {
  ks::raise(KSGenericException, "Encoding an OVServerOVInvocation on the server is not allowed ");
}

KSString* method(Invocation* self, SEL) { return self->_method; }
KSArray* arguments(Invocation* self, SEL) { return self->_arguments; }
KSString* pathToTarget(Invocation* self, SEL) { return self->_pathToTarget; }

id realTarget(Invocation* self, SEL, id context) {
  if (!self->_pathToTarget) return context;
  if (!ks::send<BOOL>(context, sel<"_shouldFollowKeyPath:">(), self->_pathToTarget))
    ks::raise(KSGenericException,
              "Security exception: this client attempted to follow the keypath %@. This keypath is not an "
              "authorized one.",
              self->_pathToTarget);
  id target = ks::send<id>(context, sel<"invocationTarget">());
  if (!self->_pathToTarget->length()) return target;
  return target ? ks::send<id>(target, sel<"valueForKeyPath:">(), self->_pathToTarget) : nil;
}

id realOVTarget(OVServerOVInvocation* self, SEL, id context) {
  if (!self->_gid) return context;
  ks::send<id>(context, sel<"_globalIDFromClient:">(), self->_gid);
  OVEditingContext* ec = ks::send<OVEditingContext*>(context, sel<"editingContext">());
  return ec->faultForGlobalID_editingContext(self->_gid, ec);
}

using ov::javaclient::typeCode;

// Stores argument into the frame slot of type at index, or raises.
void setArgument(KSInvocation* invocation, uint32_t index, const char* type, id argument, KSString* method) {
  char code = typeCode(type);
  if (code == '@') {
    invocation->setArgument_atIndex(&argument, int32_t(index));
    return;
  }
  KSNumber* number = isKind(argument, KSNumber::class_()) ? static_cast<KSNumber*>(argument) : nil;
  if (!number || std::string("cCsSiIlLqQfdB").find(code) == std::string::npos)
    ks::raise(KSInvalidArgumentException, "*** %@: argument %u of type %s cannot take %@", method, index - 1, type,
              argument);
  switch (code) {
    case 'c': { char v = number->charValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'B': { bool v = number->boolValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'C': { unsigned char v = number->unsignedCharValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 's': { short v = number->shortValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'S': { unsigned short v = number->unsignedShortValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'i': case 'l': { int32_t v = number->intValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'I': case 'L': { uint32_t v = number->unsignedIntValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'q': { long long v = number->longLongValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'Q': { unsigned long long v = number->unsignedLongLongValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'f': { float v = number->floatValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    case 'd': { double v = number->doubleValue(); invocation->setArgument_atIndex(&v, int32_t(index)); return; }
    default:
      ks::raise(KSInvalidArgumentException, "*** %@: argument %u of type %s cannot take %@", method, index - 1, type,
                argument);
  }
}

// The result as an object, by the return type's first character; no
// result for any other type (void included).
id boxedResult(KSInvocation* invocation, KSMethodSignature* signature) {
  const char* type = signature->methodReturnType();
  if (!std::strchr("@BcCsSiIlLqQfd", typeCode(type)) || !typeCode(type)) return nil;
  uint64_t bytes[2] = {0, 0};
  invocation->getReturnValue(bytes);
  return ov::javaclient::boxedValue(type, bytes);
}

OVServerReturnValue* doInvokeWithTarget(Invocation* self, SEL, id context) {
  id receiver = ks::send<id>(self, sel<"_getRealTarget:">(), context);
  uint32_t count = self->_arguments ? self->_arguments->count() : 0;
  std::string name = self->_method->UTF8String();
  // Looked up, never registered: the client's text does not grow the table.
  SEL selector = sel_lookupName(name.c_str());
  if (!selector && name.find(':') == std::string::npos) {
    std::string completed = name + std::string(count, ':');
    if ((selector = sel_lookupName(completed.c_str()))) {
      KSString* old = self->_method;
      self->_method = KSRetain(KSString::class_()->stringWithUTF8String(completed.c_str()));
      KSRelease(old);
    }
  }
  KSMethodSignature* signature =
      selector && receiver ? ks::send<KSMethodSignature*>(receiver, sel<"methodSignatureForSelector:">(), selector) : nil;
  if (!signature)
    ks::raise(KSInvalidArgumentException, "*** -[%s %@]: selector not recognized",
              receiver ? class_getName(receiver->isa) : "nil", self->_method);
  if (signature->numberOfArguments() != count + 2)
    ks::raise(KSInvalidArgumentException, "*** %@ takes %u arguments, %u given", self->_method,
              signature->numberOfArguments() - 2, count);
  KSInvocation* invocation = KSInvocation::class_()->invocationWithMethodSignature(signature);
  invocation->setTarget(receiver);
  invocation->setSelector(selector);
  for (uint32_t i = 0; i < count; i++)
    setArgument(invocation, i + 2, signature->getArgumentTypeAtIndex(i + 2), self->_arguments->objectAtIndex(i),
                self->_method);
  invocation->retainArguments();
  if (!ks::send<BOOL>(context, sel<"_shouldAllowInvocation:">(), invocation))
    ks::raise(KSGenericException,
              "Security exception: this client attempted to execute the method %@ on the object %@. This invocation "
              "is not authorized.",
              self->_method, receiver);
  invocation->invoke();
  return OVServerReturnValue::class_()->returnValueWithResult_raise(
      boxedResult(invocation, signature), nil);
}

}  // namespace

KS_CLASS_DEFINITION(OVServerInvocation, KSObject);
KS_REGISTER_CLASS(OVServerInvocation,
                  {ks::method<initWithCoder>("initWithCoder:"), ks::method<dealloc>("dealloc"),
                   ks::method<encodeRefused>("encodeWithCoder:"), ks::method<method>("method"),
                   ks::method<arguments>("arguments"), ks::method<pathToTarget>("pathToTarget"),
                   ks::method<realTarget>("_getRealTarget:"), ks::method<doInvokeWithTarget>("doInvokeWithTarget:")});
KS_CLASS_DEFINITION(OVServerOVInvocation, OVServerInvocation);
KS_REGISTER_CLASS(OVServerOVInvocation,
                  {ks::method<initOVWithCoder>("initWithCoder:"), ks::method<deallocOV>("dealloc"),
                   ks::method<encodeOVRefused>("encodeWithCoder:"), ks::method<realOVTarget>("_getRealTarget:")});
