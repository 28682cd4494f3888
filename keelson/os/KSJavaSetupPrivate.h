// What the files of the Java set-up share: the fast set-up switch, the
// Java classes found by name and the guard around every call into Java,
// which turns an exception from the bridge into a log line and a failure.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

namespace ks::javasetup {

// Whether the fast set-up is in force (the switch is positive).
bool fastSetup();

// The runtime class standing for the class of that name (the bridge
// answers Java names through the class-name hook); nil without it.
Class classNamed(KSString* name);

// Runs body; an exception it raises is logged as "<where>: <exception>"
// and answers false.
bool guarded(const char* where, void (*body)(void*), void* context);
template <class F>
bool guarded(const char* where, F&& body) {
  return guarded(where, [](void* f) { (*static_cast<F*>(f))(); }, &body);
}

}  // namespace ks::javasetup
