// What the distant object's sources and the connection share.
#pragma once

#include <type_traits>
#include <unordered_map>

#include "keelson/objects/KSInvocation.h"
#include "keelson/os/KSDistantObject.h"

struct KSMethodSignature;

namespace ks::distant {

// What _knownSelectors points to.
using Signatures = std::unordered_map<SEL, KSMethodSignature*>;

// Whether proxy logging is on (the _enableLogging: counter is not 0).
bool logging();

// A signature the proxy was given or has asked for before, or nil.
KSMethodSignature* knownSignature(KSDistantObject* proxy, SEL selector);
void rememberSignature(KSDistantObject* proxy, SEL selector, KSMethodSignature* signature);

// Sends selector on to the peer's object as an invocation made with the
// signature the class signatures has for it, and answers the result: the
// peer is not asked for a signature it is known to have.
template <class R, class... A>
R sendOn(KSDistantObject* self, Class signatures, SEL selector, A... args) {
  KSInvocationBuilder* builder = KSInvocationBuilder::class_()->builderForClass(signatures);
  auto* invocation = ks::as<KSInvocation>(ks::send<id>(builder, selector, args...));
  invocation->setTarget(self);
  ks::send<void>(self, ks::sel<"forwardInvocation:">(), invocation);
  if constexpr (!std::is_void_v<R>) {
    R answer{};
    invocation->getReturnValue(&answer);
    return answer;
  }
}

}  // namespace ks::distant
