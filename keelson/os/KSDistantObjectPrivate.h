// What the distant object's sources and the connection share.
#pragma once

#include <unordered_map>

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

}  // namespace ks::distant
