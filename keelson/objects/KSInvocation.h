// KSInvocation, one message as an object: a method signature, an argument
// frame laid out by it (target, selector, arguments at the signature's
// offsets) and a held return value. The frame lives inside the object when
// the invocation is made for forwarding or decoding, otherwise in a block
// of its own. Until retainArguments the frame holds plain copies; from then
// on every object (and C string) in it is owned, as a held object result is
// once retainedRet is set.
//
//   KSInvocation* i = KSInvocation::class_()->invocationWithMethodSignature(
//       target->methodSignatureForSelector(ks::sel<"addObject:">()));
//   i->setSelector(ks::sel<"addObject:">());
//   i->setArgument_atIndex(&object, 2);
//   i->invokeWithTarget(target);
#pragma once

#include "keelson/objects/KSMethodSignature.h"
#include "runtime/obrt_frame.h"

struct KSMutableArray;

// The held result: type is the normalized return code, value the scalar
// itself, or for a structure a buffer of the return size, for a pointer an
// owned copy of the pointed-to value, for a C string an owned copy.
struct _KSInvocationReturn {
  int32_t type;
  uint64_t value;
};

struct KSInvocation : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The frame inside the object; owned by the caller. nil for nil.
    Self* newInvocationWithMethodSignature(KSMethodSignature* signature) {
      return ks::send<Self*>(this, ks::sel<"newInvocationWithMethodSignature:">(), signature);
    }
    Self* invocationWithMethodSignature(KSMethodSignature* signature) {
      return ks::send<Self*>(this, ks::sel<"invocationWithMethodSignature:">(), signature);
    }
    // Decodes an invocation written by encodeWithCoder:; owned by the caller.
    Self* newInvocationWithCoder(KSCoder* coder) {
      return ks::send<Self*>(this, ks::sel<"newInvocationWithCoder:">(), coder);
    }
    // YES turns the invocation log texts on (counted: as many NO turn them off).
    void _enableLogging(BOOL enable) { ks::send<void>(this, ks::sel<"_enableLogging:">(), enable); }
  };
  KS_CLASS_FACE(KSInvocation)

  _KSInvocationReturn returnValue;
  void* argumentFrame;
  KSMethodSignature* signature;
  KSMutableArray* container;  // buffers of a decoded invocation's pointer arguments
  uint32_t flags;             // the k...Flag bits and the inline count in the top 24 bits
  void* reserved;

  static constexpr uint32_t kRetainedArgs = 1u << 0;
  static constexpr uint32_t kIsInvalid = 1u << 1;
  static constexpr uint32_t kSignatureValid = 1u << 2;
  static constexpr uint32_t kRetainedRet = 1u << 3;
  static constexpr uint32_t kExternalArgFrame = 1u << 4;
  static constexpr uint32_t kRefCountShift = 8;
  static constexpr uint32_t kRefCountMask = 0xFFFFFF;

  KSInvocation* initWithMethodSignature(KSMethodSignature* s) {
    return ks::send<KSInvocation*>(this, ks::sel<"initWithMethodSignature:">(), s);
  }
  KSMethodSignature* methodSignature() { return ks::send<KSMethodSignature*>(this, ks::sel<"methodSignature">()); }
  id target() { return ks::send<id>(this, ks::sel<"target">()); }
  void setTarget(id target) { ks::send<void>(this, ks::sel<"setTarget:">(), target); }
  SEL selector() { return ks::send<SEL>(this, ks::sel<"selector">()); }
  void setSelector(SEL sel) { ks::send<void>(this, ks::sel<"setSelector:">(), sel); }
  // index -1 is the return value.
  void getArgument_atIndex(void* buffer, int32_t index) {
    ks::send<void>(this, ks::sel<"getArgument:atIndex:">(), buffer, index);
  }
  void setArgument_atIndex(const void* value, int32_t index) {
    ks::send<void>(this, ks::sel<"setArgument:atIndex:">(), value, index);
  }
  void getReturnValue(void* buffer) { ks::send<void>(this, ks::sel<"getReturnValue:">(), buffer); }
  void setReturnValue(const void* value) { ks::send<void>(this, ks::sel<"setReturnValue:">(), value); }
  void retainArguments() { ks::send<void>(this, ks::sel<"retainArguments">()); }
  BOOL argumentsRetained() { return ks::send<BOOL>(this, ks::sel<"argumentsRetained">()); }
  void invoke() { ks::send<void>(this, ks::sel<"invoke">()); }
  void invokeWithTarget(id target) { ks::send<void>(this, ks::sel<"invokeWithTarget:">(), target); }
  void invalidate() { ks::send<void>(this, ks::sel<"invalidate">()); }
  _KSInvocationReturn _returnValue() { return ks::send<_KSInvocationReturn>(this, ks::sel<"_returnValue">()); }
  // Copies every argument of frame (laid out for the signature) in.
  void _setArgFrame(void* frame) { ks::send<void>(this, ks::sel<"_setArgFrame:">(), frame); }
  BOOL _signatureValid() { return ks::send<BOOL>(this, ks::sel<"_signatureValid">()); }

  // ---- Distributed messaging (KSInvocation+Coding.cpp).
  void encodeReturnValueWithCoder(KSCoder* coder) {
    ks::send<void>(this, ks::sel<"encodeReturnValueWithCoder:">(), coder);
  }
  void decodeReturnValueWithCoder(KSCoder* coder) {
    ks::send<void>(this, ks::sel<"decodeReturnValueWithCoder:">(), coder);
  }
};

KS_ENCODE_STRUCT(_KSInvocationReturn, "{_KSInvocationReturn=iQ}");

// KSInvocationBuilder records the first message sent to it: that message
// turns the builder, in place, into an autoreleased invocation of it, which
// the message answers. It is made from the memory of an invocation, so it
// has an invocation's size.
//
//   KSInvocationBuilder* b = KSInvocationBuilder::class_()->builderForObject(x);
//   auto* i = ks::as<KSInvocation>(ks::send<id>(b, ks::sel<"isKindOfClass:">(), cls));
struct KSInvocationBuilder : obrt_object {
  template <class Self>
  struct Meta : obrt_class {
    Self* builderForClass(Class cls) { return ks::send<Self*>(this, ks::sel<"builderForClass:">(), cls); }
    Self* builderForObject(id object) { return ks::send<Self*>(this, ks::sel<"builderForObject:">(), object); }
  };
  KS_CLASS_FACE(KSInvocationBuilder)

  Class targetClass;
  id target;
  void* reserved;
};

extern "C" {
// The process-wide logging counter; logging is on while it is nonzero.
int32_t _KSInvocationLoggingCount(void);
}
