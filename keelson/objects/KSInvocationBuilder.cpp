// KSInvocationBuilder: a root class whose instances take the memory of an
// invocation and record the first message sent to them by turning into an
// invocation of it. While it is a builder, the word that will be the
// invocation's frame pointer stays null.
#include "keelson/objects/KSInvocation.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "runtime/ks_frame.h"

namespace ks::invocation {
[[noreturn]] void noSelectorInFrame(SEL s, const void* frame, uint32_t length);
}

namespace {

using ks::sel;

static_assert(sizeof(KSInvocationBuilder) <= sizeof(KSInvocation));

void nothing(Class, SEL) {}

KSInvocationBuilder* builderForClass(Class self, SEL, Class cls) {
  id memory = KSInvocation::class_()->allocWithZone(nullptr);
  auto* builder = reinterpret_cast<KSInvocationBuilder*>(memory);  // an invocation's memory, re-classed
  builder->isa = self;
  builder->targetClass = cls;
  return builder;
}

KSInvocationBuilder* builderForObject(Class self, SEL, id object) {
  KSInvocationBuilder* builder = ks::asClass<KSInvocationBuilder>(self)->builderForClass(object ? object->isa : nil);
  builder->target = object;
  return builder;
}

obrt_retval forward(KSInvocationBuilder* self, SEL, SEL s, void* frame) {
  obrt_method_description* description = _KSMethodDescriptionForSelector(self->targetClass, s);
  if (!description) {
    KSDeallocateObject(self);  // nobody else holds a builder
    ks::raise(KSInvalidArgumentException, "target does not implement method");
  }
  id target = self->target;
  self->targetClass = nil;
  self->target = nil;
  self->reserved = nullptr;
  KSMethodSignature* signature = KSMethodSignature::class_()->signatureWithObrtTypes(description->types);
  if (!signature) {
    KSDeallocateObject(self);
    ks::raise(KSInvalidArgumentException, "target does not implement method");
  }
  self->isa = KSInvocation::class_();
  auto* invocation = reinterpret_cast<KSInvocation*>(self);  // the same memory, an invocation again
  invocation = invocation->initWithMethodSignature(signature);
  invocation->autorelease();
  invocation->_setArgFrame(frame);
  // The frame holds exactly its length: nothing past it is shown.
  if (!invocation->selector()) ks::invocation::noSelectorInFrame(s, frame, signature->_sizeofParams);
  invocation->setTarget(target);
  return ks::retval(invocation);
}

}  // namespace

KS_ROOT_CLASS_DEFINITION(KSInvocationBuilder);
KS_REGISTER_CLASS(KSInvocationBuilder, {ks::method<forward>("forward::")},
                  {ks::method<nothing>("initialize"), ks::method<builderForClass>("builderForClass:"),
                   ks::method<builderForObject>("builderForObject:")});
